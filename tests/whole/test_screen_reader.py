# SPDX-License-Identifier: GPL-3.0-or-later
"""A screen reader's view of the reader over the AT-SPI bus: the book view keeps the focus while the
contents follow the caret, the controls have names, one key press is one caret event and no
selection news, a character's extents are its glyph's, and the tree's nodes say what they are.

The session has a bus of its own with the accessibility bus launcher on it, as a desktop session
has, so nothing here reaches the user's desktop or its screen reader."""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

from xsession import XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def missing_tools():
    if not shutil.which("dbus-daemon") or not os.access(LAUNCHER, os.X_OK):
        return "the AT-SPI bus (at-spi2-core) is not installed"
    try:
        import gi  # noqa: F401
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        return "python3-pyatspi is not installed"
    return None


class AccessibilityBus:
    """A private session bus and, through the launcher on it, the accessibility bus of the X display."""

    def __init__(self, env):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                       start_new_session=True)
        self.address = self.daemon.stdout.readline().decode().strip()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        # The launcher starts the accessibility bus's own daemon and the registry beside it; all
        # share its process group, which goes as a whole at the end.
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        # Asked for its address only once it owns its name: asking before would have the session bus
        # start a second launcher of its own.
        deadline = time.time() + 20
        while time.time() < deadline:
            owned = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.a11y.Bus"], env=env, capture_output=True, text=True)
            if "boolean true" in owned.stdout:
                break
            time.sleep(0.1)
        asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True)
        if asked.returncode != 0 or "unix:" not in asked.stdout:
            raise TimeoutError("the accessibility bus did not come up")

    def close(self):
        for process in (self.launcher, self.daemon):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()


class ScreenReaderTest(unittest.TestCase):
    def setUp(self):
        reason = missing_tools()
        if reason:
            self.skipTest(reason)
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        self.x = XSession(PROGRAM)
        self.bus = None
        try:
            self.bus = AccessibilityBus(self.x.env)
        except BaseException:
            self.x.close()
            raise
        self.x.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.x.env["QT_ACCESSIBILITY"] = "1"
        self.book = os.path.join(self.x.tmp.name, "alice.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), self.book)
        # The client side reads the bus addresses from its environment when it starts.
        os.environ["DISPLAY"] = self.x.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        self.Atspi = Atspi
        self.GLib = GLib
        Atspi.init()
        self.events = []
        self.listener = Atspi.EventListener.new(self.note)
        for kind in ("focus:", "object:state-changed:focused", "object:text-caret-moved",
                     "object:text-selection-changed"):
            self.listener.register(kind)

    def tearDown(self):
        if self.bus:
            for kind in ("focus:", "object:state-changed:focused", "object:text-caret-moved",
                         "object:text-selection-changed"):
                self.listener.deregister(kind)
            self.x.close()
            self.bus.close()

    def note(self, event):
        try:
            source = event.source
            parent = source.get_parent()
            self.events.append((event.type, source.get_role(), source.get_name(),
                                parent.get_name() if parent else "", event.detail1))
        except Exception as e:  # an object gone by the time the event is read
            self.events.append((event.type, None, str(e), "", event.detail1))

    def pump(self, seconds):
        context = self.GLib.MainContext.default()
        deadline = time.time() + seconds
        while time.time() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def application(self):
        desktop = self.Atspi.get_desktop(0)
        deadline = time.time() + 20
        while time.time() < deadline:
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == self.x.app.pid:
                    return app
            self.pump(0.2)
        self.fail("the reader did not appear on the accessibility bus")

    def find(self, root, role, name, depth=12):
        """The first object under root with role and name, leaving the tree's rows unvisited."""
        if root is None or depth < 0:
            return None
        if root.get_role() == role and root.get_name() == name:
            return root
        if root.get_role() in (self.Atspi.Role.TREE, self.Atspi.Role.TREE_TABLE, self.Atspi.Role.TEXT):
            return None
        for i in range(root.get_child_count()):
            found = self.find(root.get_child_at_index(i), role, name, depth - 1)
            if found is not None:
                return found
        return None

    def focus_events_in(self, tree_name):
        return [e for e in self.events
                if e[0].startswith(("focus", "object:state-changed:focused")) and e[4] == 1
                and (e[2] == tree_name or e[3] == tree_name)]

    def caret_events_of(self, name):
        return [e for e in self.events if e[0] == "object:text-caret-moved" and e[2] == name]

    def test_the_book_keeps_the_screen_reader(self):
        Atspi = self.Atspi
        x = self.x
        main = x.start(self.book)
        app = self.application()
        # The book is read on a worker; its text is in place once the view counts its characters.
        deadline = time.time() + 30
        book = tree = None
        while time.time() < deadline:
            book = book or self.find(app, Atspi.Role.TEXT, "Book")
            tree = tree or self.find(app, Atspi.Role.TREE, "Contents") \
                or self.find(app, Atspi.Role.TREE_TABLE, "Contents")
            if book is not None and tree is not None and Atspi.Text.get_character_count(book) > 1000:
                break
            self.pump(0.2)
        self.assertIsNotNone(book, "no text named Book")
        self.assertIsNotNone(tree, "no tree named Contents")
        text = Atspi.Text
        length = text.get_character_count(book)
        self.assertGreater(length, 100000)
        x.xdotool("windowfocus", "--sync", main)
        self.pump(1.5)
        self.assertTrue(book.get_state_set().contains(Atspi.StateType.FOCUSED))
        self.assertEqual(self.focus_events_in("Contents"), [], self.events)

        # Ctrl+End crosses every chapter; the tree follows, the focus stays.
        self.events.clear()
        x.keys(main, "ctrl+End")
        self.pump(1.5)
        self.assertEqual(text.get_caret_offset(book), length)
        self.assertTrue(self.caret_events_of("Book"), self.events)
        self.assertEqual(self.focus_events_in("Contents"), [], self.events)
        self.assertTrue(book.get_state_set().contains(Atspi.StateType.FOCUSED))

        # One key, one caret event, and no selection news with nothing selected.
        x.keys(main, "ctrl+Home")
        self.pump(1.0)
        self.events.clear()
        x.keys(main, "Down")
        self.pump(1.0)
        self.assertEqual(len(self.caret_events_of("Book")), 1, self.events)
        self.assertEqual([e for e in self.events if e[0] == "object:text-selection-changed"], [])

        # The first character's extents are its glyph's box, not a caret line.
        box = text.get_character_extents(book, 0, Atspi.CoordType.SCREEN)
        self.assertGreater(box.width, 2)
        self.assertGreater(box.height, 5)

        # The tree's nodes say they are chapters, on the first level.
        self.assertGreater(tree.get_child_count(), 0)
        cells = [tree.get_child_at_index(i) for i in range(tree.get_child_count())]
        descriptions = [c.get_description() for c in cells if c.get_name().startswith("CHAPTER")]
        self.assertTrue(descriptions)
        self.assertEqual(set(descriptions), {"Chapter, level 1"})

        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())


if __name__ == "__main__":
    # Debian's AT-SPI bindings are built for its own Python; another interpreter first in the PATH
    # hands the test over to that one.
    SYSTEM_PYTHON = "/usr/bin/python3"
    if missing_tools() and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) \
            and os.access(SYSTEM_PYTHON, os.X_OK):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
