# SPDX-License-Identifier: GPL-3.0-or-later
"""With the shipped character remembered, a user chooses Agent > Read From Caret: the character
appears, the reading moves on piece by piece (no sound card needed), and exiting saves the caret at
the start of a later piece."""
import os
import sys
import time
import unittest

from xsession import XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BUILD = os.environ.get("LEXORA_BUILD_DIR")

BOOK = (b"A tale for the test\r\n*END*THE SMALL PRINT*END*\r\n\r\nA SHORT STORY\r\n\r\n"
        b"It was late. The owl woke. She read a page. Then another one. The moon rose.\r\n\r\n"
        b"The wind blew. The owl read on. Morning came. The owl slept. The end.\r\n")


def held_text():
    """The book as the reader holds it: one CR per line break, header cut."""
    text = BOOK.decode("ascii").replace("\r\n", "\r")
    a = text.find("*END*", 1)
    text = text[0] + text[a + 1:]
    for _ in range(2):
        text = text[text.index("\r") + 1:]
    return text


class ReadAloudTest(unittest.TestCase):
    def test_read_from_caret_moves_on_by_pieces(self):
        character = os.path.join(BUILD, "data", "characters", "Lexi.acs")
        self.assertTrue(os.path.isfile(character), character)
        x = XSession(PROGRAM)
        try:
            book = os.path.join(x.tmp.name, "story.txt")
            with open(book, "wb") as f:
                f.write(BOOK)
            with open(os.path.join(x.config_home, "Lexora.ini"), "w", encoding="utf-8") as f:
                f.write("[Main]\nFileName=%s\n%s=0\nPuppet=%s\n" % (book, book, character))
            main = x.start()
            x.keys(main, "alt+a", "r")
            x.wait_window("^Lexi$", timeout=10)
            time.sleep(6)
            x.keys(main, "alt+f", "x")
            self.assertEqual(x.wait_exit(), 0, x.output())

            with open(os.path.join(x.config_home, "Lexora.ini"), encoding="utf-8") as f:
                values = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
            position = int(values[book])
            text = held_text()
            self.assertGreater(position, text.index("It was late"), "reading did not move on")
            # A piece starts right after a sentence's period or at the second CR of a blank line.
            self.assertTrue(text[position - 1] == "." or text[position - 1:position + 1] == "\r\r",
                            "position %d is not the start of a piece: %r" % (position, text[position - 5:position + 5]))
            self.assertEqual(values["Puppet"], character)
        finally:
            x.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
