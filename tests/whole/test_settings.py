# SPDX-License-Identifier: GPL-3.0-or-later
"""The reader remembers: with a fresh configuration folder and a settings file naming a book, a
start and File > Exit write back the settings file and the bookmark file byte for byte as they
must be; started again, nothing changes and the caret comes back to the remembered position. A
last pass runs under a window manager (openbox, when installed), where the window has a frame."""
import os
import shutil
import subprocess
import sys
import time
import unittest

from xsession import XSession, read, write

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


def expected_chapters(book_bytes):
    """The contents a chapter scan gives, worked out here independently of the program."""
    try:
        text = book_bytes.decode("utf-8")
    except UnicodeDecodeError:
        text = book_bytes.decode("cp1252", errors="replace")
    text = text.replace("\r\n", "\r").replace("\n", "\r")
    a = text.lower().find("*end*", 1)
    assert a > 0, "book without a header marker"
    # The header goes from the second character through the marker's "*", then two lines.
    text = text[0] + text[a + 1:]
    for _ in range(2):
        br = text.find("\r")
        text = "" if br < 0 else text[br + 1:]
    out, n, start, lower = b"", 1, 1, text.lower()
    while True:
        p = lower.find("chapter", start)
        if p < 0:
            return out
        if text[p:p + 7] in ("CHAPTER", "Chapter"):
            out += b"CHAPTER %d\r\n%d\r\n" % (n, p)
            n, start = n + 1, p + 2
        else:
            start = p + 1


class SettingsTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        self.x = XSession(PROGRAM)
        # The bookmark file is written beside the book, so the book goes into a folder of the test's own.
        self.book = os.path.join(self.x.tmp.name, "alice.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), self.book)
        self.bmk = os.path.join(self.x.tmp.name, "alice.bmk")
        self.ini = os.path.join(self.x.config_home, "Lexora.ini")

    def tearDown(self):
        self.x.close()

    def start_and_exit(self, window_manager=False):
        x = self.x
        wm = None
        if window_manager:
            wm = subprocess.Popen(["openbox"], env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
        try:
            main = x.start()
            time.sleep(1)  # let the window manager frame the window and the start-up settle
            if wm:
                x.xdotool("windowactivate", "--sync", main, check=False)
            x.keys(main, "alt+f", "x")
            self.assertEqual(x.wait_exit(), 0, x.output())
        finally:
            if wm:
                wm.terminate()
                wm.wait()

    def test_settings_and_bookmarks_come_back(self):
        book = self.book.encode()
        fixed = (b"FontHeight=-13\nFontName=Courier New\nLeftPanelWidth=385\nFileName=%s\nHeight=550\n"
                 b"Puppet=\nLeft=41\nWidth=812\nTop=69\n" % book)
        foreign = b"\n[Elsewhere]\nLeft=3\n"

        # No position yet and no bookmark file: the caret starts at 1 and the chapters are scanned.
        write(self.ini, b"[Main]\n" + fixed + foreign)
        self.start_and_exit()
        self.assertEqual(read(self.ini), b"[Main]\n" + fixed + book + b"=1\n" + foreign)
        self.assertEqual(read(self.bmk), expected_chapters(read(self.book)))

        # A position further on comes back, and a start and exit change nothing at all.
        remembered = b"[Main]\n" + fixed + book + b"=5000\n" + foreign
        write(self.ini, remembered)
        scanned = read(self.bmk)
        self.start_and_exit()
        self.assertEqual(read(self.ini), remembered)
        self.assertEqual(read(self.bmk), scanned)

        # A tree with nested bookmarks and edited captions is read and written back as it was.
        tree = ("Opening, renamed\r\n176\r\n\tÉté — a mark\r\n300\r\n\t\tDeeper\r\n310\r\n"
                "CHAPTER 2\r\n11912\r\n\tLast\r\n12000\r\n").encode("utf-8")
        write(self.bmk, tree)
        self.start_and_exit()
        self.assertEqual(read(self.bmk), tree)
        self.assertEqual(read(self.ini), remembered)

        if shutil.which("openbox") is None:
            self.skipTest("openbox is not installed: the pass under a window manager was left out")
        # The stored geometry is the outer frame's: a frame must not make the window drift.
        self.start_and_exit(window_manager=True)
        self.assertEqual(read(self.ini), remembered)
        self.assertEqual(read(self.bmk), tree)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
