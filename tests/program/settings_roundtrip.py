#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-program test: the real program in Xvfb with a fresh configuration folder remembers its
window, font, book, reading position and contents tree across starts, byte for byte.

Usage: settings_roundtrip.py LEXORA_READER BOOKS_FOLDER
Always runs itself under its own xvfb-run (never on the desktop the tests were started from); exits
77 (skipped) when a tool is missing. With openbox installed, a last pass runs under that window
manager, where the window has a real frame.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def need(tool):
    if shutil.which(tool) is None:
        print(f"skipped: {tool} is not installed")
        sys.exit(SKIP)


def expected_chapters(book_bytes):
    """The contents a chapter scan gives, worked out here independently of the program."""
    try:
        text = book_bytes.decode("utf-8")
    except UnicodeDecodeError:
        text = book_bytes.decode("cp1252", errors="replace")
    text = text.replace("\r\n", "\r").replace("\n", "\r")
    a = text.lower().find("*end*", 1)
    assert a > 0, "book without a header marker"
    text = text[0] + text[a + 1:]
    for _ in range(2):
        br = text.find("\r")
        text = "" if br < 0 else text[br + 1:]
    out, n, start, lower = b"", 1, 1, text.lower()
    while True:
        p = lower.find("chapter", start)
        if p < 0:
            break
        if text[p:p + 7] in ("CHAPTER", "Chapter"):
            out += b"CHAPTER %d\r\n%d\r\n" % (n, p)
            n, start = n + 1, p + 2
        else:
            start = p + 1
    return out


def run_program(program, config, with_wm):
    """Starts the program, waits for its window and leaves through File > Exit."""
    env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) if with_wm else None
    try:
        if wm:
            time.sleep(1)
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = ""
        for _ in range(100):
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lexora Reader$"],
                               capture_output=True, text=True)
            window = r.stdout.split()[0] if r.stdout.split() else ""
            if window:
                break
            time.sleep(0.1)
        assert window, "the main window did not appear"
        time.sleep(1)  # let the window manager frame it and the start-up settle
        subprocess.run(["xdotool", "windowactivate" if wm else "windowfocus", "--sync", window],
                       stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--window", window, "alt+f"])
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "x"])
        try:
            code = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise AssertionError("the program did not end after File > Exit")
        assert code == 0, f"the program ended with {code}"
    finally:
        if wm:
            wm.terminate()
            wm.wait()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def check(what, actual, expected):
    if actual != expected:
        print(f"FAIL: {what}\n  expected: {expected!r}\n  actual:   {actual!r}")
        sys.exit(1)
    print(f"ok: {what}")


def main():
    program, books = os.path.abspath(sys.argv[1]), sys.argv[2]
    source = os.path.join(books, "alice.txt")
    if not os.path.isfile(source):
        print("skipped: the shared books are not there")
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        config = os.path.join(tmp, "config")
        folder = os.path.join(tmp, "books")
        os.makedirs(folder)
        book = os.path.join(folder, "alice.txt")
        shutil.copyfile(source, book)
        bmk = os.path.join(folder, "alice.bmk")
        ini = os.path.join(config, "Lexora.ini")
        fixed = (b"FontHeight=-13\nFontName=Courier New\nLeftPanelWidth=385\nFileName=%s\nHeight=550\nPuppet=\n"
                 b"Left=41\nWidth=812\nTop=69\n" % book.encode())
        foreign = b"\n[Elsewhere]\nLeft=3\n"

        # A fresh folder, a settings file naming the book, no position yet and no bookmark file.
        os.makedirs(config)
        write(ini, b"[Main]\n" + fixed + foreign)
        run_program(program, config, with_wm=False)
        check("settings after the first run: position 1 added, nothing else changed",
              read(ini), b"[Main]\n" + fixed + book.encode() + b"=1\n" + foreign)
        check("bookmark file from the chapter scan", read(bmk), expected_chapters(read(book)))

        # A reading position further on comes back, and a second run changes nothing.
        remembered = b"[Main]\n" + fixed + book.encode() + b"=5000\n" + foreign
        write(ini, remembered)
        scanned = read(bmk)
        run_program(program, config, with_wm=False)
        check("settings unchanged by a start and exit, caret back at 5000", read(ini), remembered)
        check("bookmark file unchanged", read(bmk), scanned)

        # A tree with nested bookmarks and edited captions is read and written back as it was.
        tree = ("Opening, renamed\r\n176\r\n\tÉté — a mark\r\n300\r\n\t\tDeeper\r\n310\r\n"
                "CHAPTER 2\r\n11912\r\n\tLast\r\n12000\r\n").encode("utf-8")
        write(bmk, tree)
        run_program(program, config, with_wm=False)
        check("nested tree written back byte for byte", read(bmk), tree)
        check("settings still unchanged", read(ini), remembered)

        if shutil.which("openbox"):
            run_program(program, config, with_wm=True)
            check("settings unchanged under a window manager (outer geometry)", read(ini), remembered)
            check("tree unchanged under a window manager", read(bmk), tree)
        else:
            print("note: openbox not installed, the window-manager pass was left out")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    need("xdotool")
    if os.environ.get("LEXORA_IN_XVFB") != "1":
        need("xvfb-run")
        env = dict(os.environ, LEXORA_IN_XVFB="1")
        sys.exit(subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv,
                                 env=env))
    sys.exit(main())
