# SPDX-License-Identifier: GPL-3.0-or-later
"""A private X server (Xvfb) with the real LexoraReader in it, driven with xdotool as a user would."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time


def read(path):
    """The whole of a file, as bytes."""
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def position_of(ini, book):
    """The reading position a settings file's bytes keep for book, or None."""
    found = re.search(b"^" + re.escape(book.encode()) + rb"=(-?\d+)$", ini, re.M)
    return int(found.group(1)) if found else None


def wait_for_file(path, timeout=20):
    """True once path exists, False if it did not within timeout seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.1)
    return False


def held_text(book_bytes):
    """The book as the reader holds it: one CR per line break, the header cut through the line
    after its marker."""
    text = book_bytes.decode("utf-8").replace("\r\n", "\r").replace("\n", "\r")
    a = text.lower().find("*end*", 1)
    assert a > 0, "book without a header marker"
    text = text[0] + text[a + 1:]
    for _ in range(2):
        text = text[text.index("\r") + 1:]
    return text


def ini_values(path):
    """Section and key to value, as the settings file holds them."""
    values, section = {}, ""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif "=" in line:
                key, value = line.split("=", 1)
                values[(section, key)] = value
    return values


# The program's windows: the main window's title names the book shown ("alice.txt — Lexora
# Reader"), its boxes are titled with the program's name alone.
MAIN_WINDOW = "^(.* )?Lexora Reader$"


class XSession:
    def __init__(self, program, workdir=None, config_home=None, screen="1280x1024x24", framebuffer=False):
        self.program = program
        self.tmp = tempfile.TemporaryDirectory(prefix="lexora-whole-")
        self.workdir = workdir or self.tmp.name
        self.config_home = config_home or os.path.join(self.tmp.name, "config")
        os.makedirs(self.config_home, exist_ok=True)
        r, w = os.pipe()
        # -displayfd picks a free display number, so tests can run side by side.
        # With framebuffer, Xvfb keeps the screen in a file (XWD), which screen() reads: a screenshot
        # without any tool.
        self.fbdir = os.path.join(self.tmp.name, "fb") if framebuffer else None
        extra = []
        if self.fbdir:
            os.makedirs(self.fbdir)
            extra = ["-fbdir", self.fbdir]
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp",
                                      *extra], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        # A runtime folder of the session's own (private, as a login gives one): the reader's lock and
        # socket go there, never into the user's.
        self.runtime_dir = os.path.join(self.tmp.name, "run")
        os.makedirs(self.runtime_dir, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=self.config_home,
                        XDG_RUNTIME_DIR=self.runtime_dir, QT_QPA_PLATFORM="xcb")
        self.env.pop("QT_QPA_PLATFORM_PLUGIN_PATH", None)
        self.app = None

    def start(self, *args):
        self.app = subprocess.Popen([self.program, *args], cwd=self.workdir, env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return self.wait_window(MAIN_WINDOW)

    def xdotool(self, *args, check=True):
        out = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and out.returncode != 0:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), out.stderr))
        return out.stdout.strip()

    def wait_window(self, name_regex, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.app is not None and self.app.poll() is not None:
                raise RuntimeError("the program ended early:\n" + self.output())
            ids = self.xdotool("search", "--onlyvisible", "--name", name_regex, check=False).split()
            if ids:
                return ids[-1]
            time.sleep(0.1)
        raise TimeoutError("no window named %r appeared" % name_regex)

    def window_gone(self, name_regex, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.xdotool("search", "--onlyvisible", "--name", name_regex, check=False):
                return True
            time.sleep(0.1)
        return False

    def keys(self, window, *keys):
        # Without a window manager nothing hands out the focus, so give it before typing.
        self.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.15)

    def type(self, window, text):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("type", "--delay", "5", text)

    def windows(self, name_regex=MAIN_WINDOW):
        return self.xdotool("search", "--onlyvisible", "--name", name_regex, check=False).split()

    def area(self, window):
        out = self.xdotool("getwindowgeometry", window, check=False)
        size = re.search(r"Geometry: (\d+)x(\d+)", out)
        return int(size.group(1)) * int(size.group(2)) if size else 0

    def answer_box(self, *keys, timeout=20):
        """Answers the box over the main window (the smaller of two windows with the program's
        caption) with keys and waits until it is gone. Returns the main window."""
        deadline = time.time() + timeout
        found = self.windows()
        while len(found) < 2 and time.time() < deadline:
            if self.app is not None and self.app.poll() is not None:
                raise RuntimeError("the program ended early:\n" + self.output())
            time.sleep(0.1)
            found = self.windows()
        if len(found) < 2:
            raise TimeoutError("no box over the main window")
        found.sort(key=self.area)
        self.keys(found[0], *keys)
        deadline = time.time() + 10
        while len(self.windows()) > 1 and time.time() < deadline:
            time.sleep(0.1)
        return found[-1]

    def add_bookmark(self, main, name):
        """File > Add BookMark, named name."""
        self.keys(main, "alt+f", "a")
        box = self.wait_window("^Dialog$")
        # OK has the focus first; the name field is the one before it.
        self.keys(box, "shift+Tab")
        self.type(box, name)
        self.keys(box, "Return")
        if not self.window_gone("^Dialog$"):
            raise RuntimeError("the bookmark name box stayed open")

    def open_book(self, main, path):
        """File > Open Book, typing path into the file dialog."""
        self.keys(main, "alt+f", "b")
        dialog = self.wait_window("^Open$")
        self.keys(dialog, "ctrl+a")
        self.type(dialog, path)
        self.keys(dialog, "Return")
        if not self.window_gone("^Open$"):
            raise RuntimeError("the file dialog stayed open")

    def wait_exit(self, timeout=15):
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        if self.app and self.app.stdout and self.app.poll() is not None:
            return self.app.stdout.read().decode(errors="replace")
        return ""

    def screenshot(self, path):
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path], env=self.env, check=False)

    def screen(self):
        """The screen as it is now (needs framebuffer=True)."""
        return Screen(read(os.path.join(self.fbdir, "Xvfb_screen0")))

    def geometry(self, window):
        """The window's left, top, width and height on the screen."""
        out = self.xdotool("getwindowgeometry", window)
        place = re.search(r"Position: (-?\d+),(-?\d+)", out)
        size = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(place.group(1)), int(place.group(2)), int(size.group(1)), int(size.group(2)))

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        self.tmp.cleanup()


class Screen:
    """A screenshot from Xvfb's XWD framebuffer file: 24-bit colour in 32-bit pixels."""

    def __init__(self, xwd):
        fields = struct.unpack(">25I", xwd[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
        if bits_per_pixel != 32:
            raise RuntimeError("a screen of %d bits a pixel" % bits_per_pixel)
        self.width, self.height, self.stride = width, height, bytes_per_line
        self.little = byte_order == 0
        start = header_size + 12 * colours
        self.pixels = xwd[start:start + bytes_per_line * height]

    def pixel(self, x, y):
        """The colour at x, y as 0xRRGGBB."""
        word = self.pixels[y * self.stride + 4 * x:y * self.stride + 4 * x + 4]
        return int.from_bytes(word, "little" if self.little else "big") & 0xFFFFFF
