# SPDX-License-Identifier: GPL-3.0-or-later
"""Files that are not what they seem, and a folder the reader cannot write: a bookmark file that is a
symbolic link (the user's own, one that leads nowhere, one of another user's) and a book in a
read-only folder. Nothing is written where it should not be, and nothing keeps the reader in."""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

from xsession import XSession, read, write, position_of

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")
TREE = b"CHAPTER 1\r\n176\r\n\tMy own mark\r\n300\r\nCHAPTER 2\r\n11912\r\n"


class LinksAndFoldersTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BOOKS, "alice.txt")):
            self.skipTest("the shared books are not here")
        self.mounted = None
        x = self.x = XSession(PROGRAM)
        self.books = os.path.join(x.tmp.name, "books")
        self.store = os.path.join(x.tmp.name, "store")
        os.makedirs(self.books)
        os.makedirs(self.store)
        self.book = os.path.join(self.books, "alice.txt")
        shutil.copyfile(os.path.join(BOOKS, "alice.txt"), self.book)
        self.bmk = os.path.join(self.books, "alice.bmk")
        self.ini = os.path.join(x.config_home, "Lexora.ini")
        write(self.ini, b"[Main]\nFileName=%s\n%s=20000\n" % (self.book.encode(), self.book.encode()))

    def tearDown(self):
        x = self.x
        if x.app and x.app.poll() is None:
            x.app.kill()
            x.app.wait()
        if self.mounted:
            subprocess.run(["umount", "-l", self.mounted], check=False)
        x.close()

    def exit(self, main):
        self.x.keys(main, "alt+f", "x")
        self.assertEqual(self.x.wait_exit(), 0, self.x.output())

    def test_a_link_of_our_own_is_written_through_and_stays_a_link(self):
        target = os.path.join(self.store, "alice.bmk")
        write(target, TREE)
        os.symlink("../store/alice.bmk", self.bmk)
        main = self.x.start()
        time.sleep(1)
        self.x.add_bookmark(main, "mine")
        self.exit(main)
        self.assertTrue(os.path.islink(self.bmk))
        self.assertTrue(read(target).startswith(TREE[:TREE.index(b"CHAPTER 2")]))
        self.assertIn(b"\tmine\r\n", read(target))
        # No backup, no temporary file, nothing but the book and the link beside it.
        self.assertEqual(sorted(os.listdir(self.books)), ["alice.bmk", "alice.txt"])
        self.assertEqual(os.listdir(self.store), ["alice.bmk"])

    def test_a_link_that_leads_nowhere_creates_nothing(self):
        nowhere = os.path.join(self.store, "nowhere.bmk")
        os.symlink(nowhere, self.bmk)
        # The chapters found in the text are not the user's work: the reader says nothing and ends.
        main = self.x.start()
        time.sleep(1)
        self.exit(main)
        self.assertFalse(os.path.lexists(nowhere))
        self.assertTrue(os.path.islink(self.bmk))
        # A bookmark of the user's cannot be kept there either; the reader asks before it is lost.
        main = self.x.start()
        time.sleep(1)
        self.x.keys(main, "Down", "Down")
        self.x.add_bookmark(main, "mine")
        self.x.keys(main, "alt+f", "x")
        self.x.answer_box("alt+c")
        self.assertEqual(self.x.wait_exit(), 0, self.x.output())
        self.assertFalse(os.path.lexists(nowhere))
        self.assertTrue(os.path.islink(self.bmk))
        self.assertNotEqual(position_of(read(self.ini), self.book), 20000)

    def test_the_backup_of_a_damaged_file_behind_a_link_is_a_copy(self):
        target = os.path.join(self.store, "alice.bmk")
        damaged = b"CHAPTER 1\r\n176\r\nCHAPTER 2\r\n11912x\r\n"
        write(target, damaged)
        os.symlink(target, self.bmk)
        self.x.start()
        # The reader says the file is damaged.
        main = self.x.answer_box("Return")
        self.x.add_bookmark(main, "mine")
        self.exit(main)
        backup = self.bmk + ".bak"
        self.assertFalse(os.path.islink(backup))
        self.assertEqual(read(backup), damaged)
        self.assertTrue(os.path.islink(self.bmk))
        self.assertEqual(os.readlink(self.bmk), target)
        self.assertIn(b"\tmine\r\n", read(target))

    def test_a_link_of_another_user_is_never_followed(self):
        if os.geteuid() != 0:
            self.skipTest("only the superuser can give a link to another user")
        victim = os.path.join(self.store, "victim")
        mine = b"a file of the user's that is no bookmark file\n"
        write(victim, mine)
        os.symlink(victim, self.bmk)
        os.lchown(self.bmk, 65534, 65534)
        self.x.start()
        # The reader says why it did not read the file, and promises nothing it cannot keep.
        main = self.x.answer_box("Return")
        self.exit(main)
        self.assertEqual(read(victim), mine)
        self.assertTrue(os.path.islink(self.bmk))
        self.assertEqual(sorted(os.listdir(self.books)), ["alice.bmk", "alice.txt"])
        self.assertIsNotNone(position_of(read(self.ini), self.book))

    def make_read_only(self):
        """The books' folder made read-only for everyone, the superuser included, by a read-only bind
        mount of it over itself."""
        ro = ["mount", "--bind", self.books, self.books]
        if subprocess.run(ro, capture_output=True).returncode != 0:
            self.skipTest("mounting is not allowed here, so no folder is read-only for the superuser")
        self.mounted = self.books
        remount = ["mount", "-o", "remount,ro,bind", self.books]
        if subprocess.run(remount, capture_output=True).returncode != 0:
            self.skipTest("a bind mount cannot be made read-only here")
        self.assertFalse(os.access(self.books, os.W_OK) and self.can_write_in(self.books))

    @staticmethod
    def can_write_in(folder):
        try:
            with open(os.path.join(folder, "probe"), "wb"):
                pass
        except OSError:
            return False
        os.remove(os.path.join(folder, "probe"))
        return True

    def test_a_book_in_a_read_only_folder_never_traps_the_reader(self):
        other = os.path.join(self.x.tmp.name, "frankenstein.txt")
        shutil.copyfile(os.path.join(BOOKS, "frankenstein.txt"), other)
        self.make_read_only()

        # Reading on and closing: the place is stored, nothing is asked.
        main = self.x.start()
        time.sleep(1)
        self.x.keys(main, "Down", "Down", "Down")
        self.exit(main)
        first = position_of(read(self.ini), self.book)
        self.assertNotEqual(first, 20000)

        # Started again, it comes back there; a new bookmark cannot be kept, and the reader asks
        # before another book takes its place.
        main = self.x.start()
        time.sleep(1)
        self.x.keys(main, "Down")
        self.x.add_bookmark(main, "mine")
        self.x.open_book(main, other)
        self.x.answer_box("alt+o")
        time.sleep(0.5)
        self.exit(main)
        settings = read(self.ini)
        self.assertIn(b"\nFileName=%s\n" % other.encode(), settings)
        self.assertGreater(position_of(settings, self.book), first)
        self.assertEqual(position_of(settings, other), 1)
        self.assertEqual(sorted(os.listdir(self.books)), ["alice.txt"])

    def test_sigterm_with_a_book_in_a_read_only_folder(self):
        self.make_read_only()
        main = self.x.start()
        time.sleep(1)
        self.x.keys(main, "Down", "Down")
        self.x.add_bookmark(main, "mine")
        self.x.app.send_signal(signal.SIGTERM)
        # No box waits for a user who is gone; the failure goes to stderr.
        self.assertEqual(self.x.wait_exit(), 0)
        self.assertIn("Cannot create file %s" % self.bmk, self.x.output())
        self.assertNotEqual(position_of(read(self.ini), self.book), 20000)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
