# SPDX-License-Identifier: GPL-3.0-or-later
"""The reading place follows the page: the wheel scrolls the book, and the place stored at exit is
on the page that was shown. A mistyped option is refused without a display, and a book that is not
there is not handed to the running reader: the launch says so and fails."""
import os
import shutil
import subprocess
import time
import unittest

from xsession import held_text, position_of, read, wait_for_file, XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


class CommandLineTest(unittest.TestCase):
    def test_an_unknown_option_is_refused_without_a_display(self):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        run = subprocess.run([PROGRAM, "--bogus"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("Unknown option 'bogus'.", run.stderr)


class PlaceTest(unittest.TestCase):
    def setUp(self):
        self.source = os.path.join(BOOKS, "alice.txt")
        if not os.path.isfile(self.source):
            self.skipTest("the shared books are not here")
        self.x = XSession(PROGRAM)
        self.book = os.path.join(self.x.tmp.name, "alice.txt")
        shutil.copyfile(self.source, self.book)

    def tearDown(self):
        self.x.close()

    def test_the_wheel_takes_the_place_along(self):
        x = self.x
        main = x.start(self.book)
        # The book opens once the window is up; its bookmark file is written when it is in place.
        self.assertTrue(wait_for_file(os.path.join(x.tmp.name, "alice.bmk"), timeout=30),
                        "the book named on the command line was not opened")
        time.sleep(0.5)
        x.xdotool("windowfocus", "--sync", main)
        # The pointer over the text, near the window's top left; sixty notches down.
        x.xdotool("mousemove", "--window", main, "60", "120")
        x.xdotool("click", "--repeat", "60", "--delay", "20", "5")
        time.sleep(0.5)
        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())
        place = position_of(read(os.path.join(x.config_home, "Lexora.ini")), self.book)
        self.assertIsNotNone(place)
        text = held_text(read(self.source))
        # Sixty notches of three lines are 180 screen lines: fewer lines of the book when some wrap,
        # and the place is the start of the first of them shown.
        lines_before = text[:place].count("\r")
        self.assertGreater(lines_before, 60, place)
        self.assertLessEqual(lines_before, 180, place)

    def test_a_book_that_is_not_there_is_not_handed_over(self):
        x = self.x
        x.start(self.book)
        missing = os.path.join(x.tmp.name, "no such book.txt")
        second = subprocess.run([PROGRAM, missing], env=x.env, cwd=x.tmp.name, capture_output=True,
                                text=True, timeout=30)
        self.assertNotEqual(second.returncode, 0)
        self.assertIn(missing, second.stderr)
        self.assertIn("does not exist", second.stderr)
        self.assertIsNone(x.app.poll(), "the running reader ended")


if __name__ == "__main__":
    unittest.main()
