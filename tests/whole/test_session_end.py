# SPDX-License-Identifier: GPL-3.0-or-later
"""The session ends without File > Exit: the reader is sent SIGTERM or SIGHUP (a logout, a shutdown,
a closed terminal), or the display goes away. It saves what Exit saves and ends with exit code 0."""
import os
import re
import shutil
import signal
import sys
import time
import unittest

from xsession import XSession, read, position_of

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


class SessionEndTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        x = self.x = XSession(PROGRAM)
        self.book = os.path.join(x.tmp.name, "alice.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), self.book)
        self.bmk = os.path.join(x.tmp.name, "alice.bmk")
        self.ini = os.path.join(x.config_home, "Lexora.ini")
        with open(self.ini, "wb") as f:
            f.write(b"[Main]\nFileName=%s\n%s=20000\n" % (self.book.encode(), self.book.encode()))

    def tearDown(self):
        self.x.close()

    def read_on(self):
        """Starts the reader at its remembered place, moves the caret on and adds a bookmark there."""
        main = self.x.start()
        time.sleep(1)
        self.x.keys(main, "Down", "Down", "Down")
        self.x.add_bookmark(main, "mine")
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.bmk), "the bookmark file was written before the end")

    def assert_saved(self):
        settings = read(self.ini)
        tree = read(self.bmk)
        mark = re.search(rb"\tmine\r\n(\d+)\r\n", tree)
        self.assertIsNotNone(mark, tree)
        # The caret moved on from the remembered place, and its new place is stored.
        self.assertNotEqual(position_of(settings, self.book), 20000)
        self.assertEqual(position_of(settings, self.book), int(mark.group(1)))
        # The settings Exit writes are there too.
        self.assertIn(b"\nFileName=%s\n" % self.book.encode(), settings)
        self.assertIn(b"\nLeftPanelWidth=", settings)

    def end_with(self, signal_number):
        self.read_on()
        self.x.app.send_signal(signal_number)
        self.assertEqual(self.x.wait_exit(), 0, self.x.output())
        self.assert_saved()

    def test_sigterm_saves_and_ends_cleanly(self):
        self.end_with(signal.SIGTERM)

    def test_sighup_saves_and_ends_cleanly(self):
        self.end_with(signal.SIGHUP)

    def test_sigterm_while_a_box_is_open_saves_without_waiting(self):
        self.read_on()
        # The bookmark name box is modal: it waits for a user who is gone.
        main = self.x.windows()[0]
        self.x.keys(main, "alt+f", "a")
        self.x.wait_window("^Dialog$")
        self.x.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.x.wait_exit(), 0, self.x.output())
        self.assert_saved()

    def test_the_display_going_away_saves_and_ends_cleanly(self):
        self.read_on()
        self.x.xvfb.terminate()
        self.x.xvfb.wait()
        self.assertEqual(self.x.wait_exit(), 0, self.x.output())
        self.assert_saved()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
