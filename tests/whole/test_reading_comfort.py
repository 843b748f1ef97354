# SPDX-License-Identifier: GPL-3.0-or-later
"""A new user's first run, driven by the keyboard alone: the book is named on the command line, the
text is zoomed, a word is found, reading aloud is started and stopped with its function keys
(the keyboard stays with the text), and File > Exit saves the zoomed size, the found word's place,
the book, the shipped character and the recent book."""
import os
import time
import unittest

from xsession import held_text, ini_values, XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")


class ReadingComfortTest(unittest.TestCase):
    def test_first_run_with_a_book_on_the_command_line(self):
        source = os.path.join(BOOKS, "alice.txt")
        if not os.path.isfile(source):
            self.skipTest("the shared books are not here")
        x = XSession(PROGRAM)
        try:
            book = os.path.join(x.tmp.name, "alice.txt")
            with open(source, "rb") as f:
                book_bytes = f.read()
            with open(book, "wb") as f:
                f.write(book_bytes)
            ini = os.path.join(x.config_home, "Lexora.ini")
            self.assertFalse(os.path.exists(ini))  # a first run

            main = x.start(book)
            time.sleep(1.5)  # the book opens once the window is up
            # Two steps up the ladder and one down: the first run's 12 points (16 pixels) become 14
            # points (19 pixels).
            x.keys(main, "ctrl+plus", "ctrl+plus", "ctrl+minus")
            # The find bar: from the caret (1 in a book never read) to the first "marmalade".
            x.keys(main, "ctrl+f")
            x.type(main, "marmalade")
            x.keys(main, "Return", "Escape")
            # Read aloud with the shipped character, then stop; the text keeps the keyboard.
            x.keys(main, "F5")
            x.wait_window("^Lexi$", timeout=10)
            time.sleep(1)
            x.keys(main, "F8")
            self.assertEqual(x.xdotool("getwindowfocus"), main)
            # Reading moved the caret on; the find again puts it at the word.
            x.keys(main, "ctrl+Home", "F3")
            x.keys(main, "alt+f", "x")
            self.assertEqual(x.wait_exit(), 0, x.output())

            values = ini_values(ini)
            text = held_text(book_bytes)
            found = text.lower().find("marmalade", 1)
            self.assertGreater(found, 0)
            self.assertEqual(values[("Main", "FontHeight")], "-19")
            self.assertEqual(values[("Main", "FileName")], book)
            self.assertEqual(int(values[("Main", book)]), found)
            self.assertTrue(values[("Main", "Puppet")].endswith("/characters/Lexi.acs"), values)
            self.assertEqual(values[("Recent Books", "Book1")], book)
            # The reader's own keys keep their order; what is new lives in sections of its own.
            nine = ["FontHeight", "FontName", "LeftPanelWidth", "FileName", "Height", "Puppet", "Left",
                    "Width", "Top"]
            self.assertEqual([key for (section, key) in values if key in nine], nine)
            self.assertEqual({section for (section, key) in values}, {"Main", "Recent Books"})
        finally:
            x.close()


if __name__ == "__main__":
    unittest.main()
