# SPDX-License-Identifier: GPL-3.0-or-later
"""Nothing lost, nothing frozen: the reader on a disk that fills up while it runs, a reader who
switches books and types into the text, and a FIFO named as the book."""
import errno
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from xsession import MAIN_WINDOW, XSession, read, write, position_of

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


class NothingLostTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        self.mounted = None

    def tearDown(self):
        x = getattr(self, "x", None)
        # The program lets go of the small file system before it is taken away.
        if x and x.app and x.app.poll() is None:
            x.app.kill()
            x.app.wait()
        if self.mounted:
            subprocess.run(["umount", "-l", self.mounted], check=False)
        if x:
            x.close()

    def windows(self, name=MAIN_WINDOW):
        return self.x.xdotool("search", "--onlyvisible", "--name", name, check=False).split()

    def wait_for_windows(self, count, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.windows()
            if len(found) >= count:
                return found
            time.sleep(0.1)
        self.fail("expected %d windows named Lexora Reader, saw %d\n%s" % (count, len(self.windows()),
                                                                          self.x.output()))

    def area(self, window):
        out = self.x.xdotool("getwindowgeometry", window, check=False)
        size = re.search(r"Geometry: (\d+)x(\d+)", out)
        return int(size.group(1)) * int(size.group(2)) if size else 0

    def dismiss_error_box(self):
        """The error box is the smaller of the two windows with the program's caption; OK closes it.
        Returns the main window."""
        found = sorted(self.wait_for_windows(2), key=self.area)
        self.x.keys(found[0], "Return")
        deadline = time.time() + 10
        while len(self.windows()) > 1 and time.time() < deadline:
            time.sleep(0.1)
        return found[-1]

    def test_a_full_disk_keeps_the_bookmarks_and_the_settings(self):
        self.x = XSession(PROGRAM)
        disk = os.path.join(self.x.tmp.name, "disk")
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("mounting a small file system is not allowed here")
        self.mounted = disk
        config = os.path.join(disk, "config")
        os.makedirs(config)
        self.x.config_home = config
        self.x.env["XDG_CONFIG_HOME"] = config
        book = os.path.join(disk, "alice.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), book)
        bmk = os.path.join(disk, "alice.bmk")
        ini = os.path.join(config, "Lexora.ini")
        tree = b"CHAPTER 1\r\n176\r\n\tMy own mark\r\n300\r\nCHAPTER 2\r\n11912\r\n"
        others = b"".join(b"/books/other%02d.txt=%d\n" % (n, 1000 + n) for n in range(20))
        settings = (b"[Main]\n" + others + b"FontHeight=-13\nFontName=Courier New\nLeftPanelWidth=385\n"
                    b"FileName=%s\nHeight=550\nPuppet=\nLeft=41\nWidth=812\nTop=69\n%s=5000\n"
                    % (book.encode(), book.encode()))
        write(bmk, tree)
        write(ini, settings)

        main = self.x.start()
        time.sleep(1)
        # Another program fills the disk while the reader runs.
        filler = os.path.join(disk, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError as e:
            self.assertEqual(e.errno, errno.ENOSPC)
        finally:
            os.close(fd)
        self.x.keys(main, "alt+f", "x")
        # The close fails, says so and leaves the window open.
        main = self.dismiss_error_box()
        self.assertIsNone(self.x.app.poll(), "the reader ended although it could not save")
        self.assertEqual(read(bmk), tree)
        self.assertEqual(read(ini), settings)
        self.assertEqual(sorted(os.listdir(disk)), ["alice.bmk", "alice.txt", "config", "filler"])
        self.assertEqual(os.listdir(config), ["Lexora.ini"])

        # With room again, the next close saves everything and ends the program.
        os.remove(filler)
        self.x.keys(main, "alt+f", "x")
        self.assertEqual(self.x.wait_exit(), 0, self.x.output())
        self.assertEqual(read(bmk), tree)
        self.assertTrue(read(ini).startswith(b"[Main]\n" + others))
        self.assertEqual(position_of(read(ini), book), 5000)

    def test_switching_books_keeps_the_place_and_the_bookmarks(self):
        x = self.x = XSession(PROGRAM)
        alice = os.path.join(x.tmp.name, "alice.txt")
        other = os.path.join(x.tmp.name, "frankenstein.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), alice)
        shutil.copyfile(os.path.join(BOOKS, "frankenstein.txt"), other)
        ini = os.path.join(x.config_home, "Lexora.ini")
        write(ini, b"[Main]\nFileName=%s\n%s=20000\n" % (alice.encode(), alice.encode()))

        main = x.start()
        time.sleep(1)
        scanned = read(os.path.join(x.tmp.name, "alice.bmk")) if os.path.exists(
            os.path.join(x.tmp.name, "alice.bmk")) else None
        # Typing into the text changes nothing; a bookmark goes in at the remembered place.
        x.keys(main, "x", "y", "Return", "BackSpace", "Delete", "ctrl+v")
        x.keys(main, "alt+f", "a")
        name_box = x.wait_window("^Dialog$")
        # OK has the focus first; the name field is the one before it.
        x.keys(name_box, "shift+Tab")
        x.type(name_box, "mine")
        x.keys(name_box, "Return")
        self.assertTrue(x.window_gone("^Dialog$"), "the bookmark name box stayed open")

        for book in (other, alice):
            x.keys(main, "alt+f", "b")
            dialog = x.wait_window("^Open$")
            x.keys(dialog, "ctrl+a")
            x.type(dialog, book)
            x.keys(dialog, "Return")
            self.assertTrue(x.window_gone("^Open$"), "the file dialog stayed open")
            time.sleep(0.5)
        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())

        settings = read(ini)
        tree = read(os.path.join(x.tmp.name, "alice.bmk"))
        mark = re.search(rb"\tmine\r\n(\d+)\r\n", tree)
        self.assertIsNotNone(mark, tree)
        # The bookmark went in where the caret was put after typing: the remembered place.
        self.assertEqual(position_of(settings, alice), int(mark.group(1)))
        self.assertEqual(position_of(settings, alice), 20000)
        self.assertEqual(position_of(settings, other), 1)
        # The chapters still point where they did: the text was not edited.
        chapters = re.sub(rb"\tmine\r\n\d+\r\n", b"", tree)
        if scanned is not None:
            self.assertEqual(chapters, scanned)
        self.assertIn(b"CHAPTER 12\r\n", chapters)

    def test_a_fifo_named_as_the_book_is_refused(self):
        x = self.x = XSession(PROGRAM)
        fifo = os.path.join(x.tmp.name, "pipe.txt")
        os.mkfifo(fifo)
        write(os.path.join(x.config_home, "Lexora.ini"), b"[Main]\nFileName=%s\n" % fifo.encode())
        # At start-up the window shows and says why the book is not there.
        main = x.start()
        main = self.dismiss_error_box()
        # Through Open Book the same; the window can still be closed.
        x.keys(main, "alt+f", "b")
        dialog = x.wait_window("^Open$")
        x.keys(dialog, "ctrl+a")
        x.type(dialog, fifo)
        x.keys(dialog, "Return")
        self.assertTrue(x.window_gone("^Open$"), "the file dialog stayed open")
        main = self.dismiss_error_box()
        x.keys(main, "alt+f", "x")
        self.assertEqual(x.wait_exit(), 0, x.output())
        self.assertIn(b"FileName=%s\n" % fifo.encode(), read(os.path.join(x.config_home, "Lexora.ini")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
