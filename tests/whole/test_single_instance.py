# SPDX-License-Identifier: GPL-3.0-or-later
"""One reader per settings file: a book named on the command line opens; a second launch hands its
book to the running reader and ends without a window of its own; a running reader that does not
answer is reported instead of joined; --version needs no display."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

from xsession import MAIN_WINDOW, wait_for_file, XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


def ini_text(x):
    with open(os.path.join(x.config_home, "Lexora.ini"), encoding="utf-8") as f:
        return f.read()


class CommandLineTest(unittest.TestCase):
    def test_version_and_help_need_no_display(self):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        version = subprocess.run([PROGRAM, "--version"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^Lexora Reader \d+(\.\d+)+\n$")
        usage = subprocess.run([PROGRAM, "--help"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(usage.returncode, 0, usage.stderr)
        self.assertIn("[BOOK]", usage.stdout)
        self.assertIn("--version", usage.stdout)


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        self.x = XSession(PROGRAM)
        # Bookmark files are written beside the books, so the books go into folders of the test's own.
        self.first = os.path.join(self.x.tmp.name, "alice.txt")
        self.shelf = os.path.join(self.x.tmp.name, "shelf")
        os.makedirs(self.shelf)
        self.second = os.path.join(self.shelf, "wonderland.txt")
        for book in (self.first, self.second):
            shutil.copyfile(os.path.join(BOOKS, "alice.txt"), book)

    def tearDown(self):
        if self.x.app and self.x.app.poll() is None:
            os.kill(self.x.app.pid, signal.SIGCONT)
        self.x.close()

    def main_windows(self):
        return self.x.xdotool("search", "--onlyvisible", "--name", MAIN_WINDOW, check=False).split()

    def launch_again(self, *args, timeout=30):
        """Starts a second LexoraReader from the shelf folder and watches for windows while it runs.
        Returns (exit code, stderr, seconds taken, most main windows seen at once)."""
        started = time.time()
        second = subprocess.Popen([self.x.program, *args], env=self.x.env, cwd=self.shelf,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        most = 0
        while second.poll() is None and time.time() - started < timeout:
            most = max(most, len(self.main_windows()))
            time.sleep(0.05)
        if second.poll() is None:
            second.kill()
        _, err = second.communicate()
        most = max(most, len(self.main_windows()))
        return second.returncode, err.decode(errors="replace"), time.time() - started, most

    def test_a_second_launch_hands_its_book_to_the_running_reader(self):
        x = self.x
        # A relative name is taken against the folder the reader was started in.
        main = x.start("alice.txt")
        self.assertTrue(wait_for_file(os.path.join(x.tmp.name, "alice.bmk")),
                        "the book named on the command line was not opened")

        code, err, took, most = self.launch_again()
        self.assertEqual(code, 0, err)
        self.assertEqual(most, 1, "a second main window appeared")

        # Named relative to the second launch's own folder, which the running reader does not share.
        code, err, took, most = self.launch_again("wonderland.txt")
        self.assertEqual(code, 0, err)
        self.assertLess(took, 5, "the second launch took long to end")
        self.assertEqual(most, 1, "a second main window appeared")
        self.assertTrue(wait_for_file(os.path.join(self.shelf, "wonderland.bmk")),
                        "the running reader did not open the handed-over book")
        self.assertIsNone(x.app.poll(), "the running reader ended")

        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())
        ini = ini_text(x)
        self.assertRegex(ini, "(?m)^FileName=" + re.escape(self.second) + "$")
        # The first book's place was kept when the second replaced it.
        self.assertRegex(ini, "(?m)^" + re.escape(self.first) + r"=\d+$")

    def test_a_reader_that_does_not_answer_is_not_joined(self):
        x = self.x
        main = x.start()
        os.kill(x.app.pid, signal.SIGSTOP)
        try:
            code, err, took, most = self.launch_again("wonderland.txt")
        finally:
            os.kill(x.app.pid, signal.SIGCONT)
        self.assertNotEqual(code, 0, "a second reader started beside the one that does not answer")
        self.assertIn("does not answer", err)
        self.assertEqual(most, 1, "a second main window appeared")
        self.assertLess(took, 20)

        # Answering again, the reader never heard of the book and closes as usual.
        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())
        self.assertFalse(os.path.exists(os.path.join(self.shelf, "wonderland.bmk")))
        self.assertNotIn(self.second, ini_text(x))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
