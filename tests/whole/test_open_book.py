# SPDX-License-Identifier: GPL-3.0-or-later
"""A user starts the reader, opens a real book through File > Open Book, exits with Alt+F, X, and
starts it again: the book comes back with its chapters and the reading position is kept."""
import os
import re
import shutil
import sys
import unittest

from xsession import XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


class OpenBookTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        self.x = XSession(PROGRAM)
        # The bookmark file is written beside the book, so the book goes into a folder of the test's own.
        self.book = os.path.join(self.x.tmp.name, "alice.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), self.book)

    def tearDown(self):
        self.x.close()

    def test_open_exit_and_come_back(self):
        x = self.x
        main = x.start()
        x.keys(main, "alt+f", "b")
        dialog = x.wait_window("^Open$")
        x.keys(dialog, "ctrl+a")
        x.type(dialog, self.book)
        x.keys(dialog, "Return")
        self.assertTrue(x.window_gone("^Open$"), "the file dialog stayed open")
        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())

        bmk = os.path.join(x.tmp.name, "alice.bmk")
        with open(bmk, "rb") as f:
            entries = f.read().split(b"\r\n")
        captions = [e for e in entries[0::2] if e]
        self.assertEqual(captions, [b"CHAPTER %d" % n for n in range(1, 13)])

        with open(os.path.join(x.config_home, "Lexora.ini"), encoding="utf-8") as f:
            ini = f.read()
        self.assertIn("FileName=" + self.book, ini)
        position = re.search("^" + re.escape(self.book) + r"=(\d+)$", ini, re.M)
        self.assertIsNotNone(position, ini)

        # Started again, the reader reopens the book and closes cleanly once more.
        main = x.start()
        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())
        with open(os.path.join(x.config_home, "Lexora.ini"), encoding="utf-8") as f:
            self.assertIn("%s=%s" % (self.book, position.group(1)), f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
