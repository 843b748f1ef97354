# SPDX-License-Identifier: GPL-3.0-or-later
"""A Russian book in Windows-1251, named on the command line: the reader finds a Cyrillic word in it
with the find bar and puts a bookmark with a Cyrillic name there, and File > Exit keeps the word's
place, counted in the book's own characters (one a byte in this encoding), as the reading position of
the book, and the bookmark in UTF-8."""
import os
import time
import unittest

from xsession import XSession, position_of, read

PROGRAM = os.environ.get("LEXORA_PROGRAM")

RUSSIAN = (
    "Глава первая\n\n"
    "Поздним осенним вечером старый учитель вернулся домой из города. Дождь шёл с самого утра, и "
    "дорога превратилась в грязную реку. Он снял мокрое пальто, зажёг лампу на столе и долго смотрел "
    "на письмо, которое лежало там с прошлой недели.\n\n"
    "Глава вторая\n\n"
    "Письмо было от сына. Сын писал, что приедет весной, что работа идёт хорошо и что он часто "
    "вспоминает их маленький дом у реки. Учитель улыбнулся, поставил чайник и сел у окна.\n"
)


class EncodingsTest(unittest.TestCase):
    def test_find_a_cyrillic_word_in_a_windows_1251_book(self):
        x = XSession(PROGRAM)
        try:
            book = os.path.join(x.tmp.name, "uchitel.txt")
            with open(book, "wb") as f:
                f.write(RUSSIAN.encode("cp1251"))
            main = x.start(book)
            time.sleep(1.5)  # the book opens once the window is up
            x.keys(main, "ctrl+f")
            # Each Cyrillic letter is typed through a key xdotool maps to it for the moment; slowly,
            # so that a busy program reads every key before the next mapping.
            x.xdotool("windowfocus", "--sync", main)
            x.xdotool("type", "--delay", "150", "чайник")
            x.keys(main, "Return", "Escape")
            x.keys(main, "alt+f", "a")
            box = x.wait_window("^Dialog$")
            x.keys(box, "shift+Tab")
            x.xdotool("type", "--delay", "150", "Чайник")
            x.keys(box, "Return")
            self.assertTrue(x.window_gone("^Dialog$"))
            time.sleep(0.3)
            if os.environ.get("LEXORA_SCREENSHOTS"):
                x.screenshot(os.path.join(os.environ["LEXORA_SCREENSHOTS"], "windows-1251.png"))
            x.keys(main, "alt+f", "x")
            self.assertEqual(x.wait_exit(), 0, x.output())

            held = RUSSIAN.replace("\n", "\r")
            found = held.find("чайник", 1)
            self.assertGreater(found, 0)
            self.assertEqual(position_of(read(os.path.join(x.config_home, "Lexora.ini")), book), found)
            # A book read in an encoding of its own keeps its bookmarks in UTF-8 behind a byte order
            # mark, so that the Cyrillic name comes back as it was typed.
            # The book's own headings ("Глава первая") are its chapters, the bookmark among them.
            bookmarks = read(os.path.join(x.tmp.name, "uchitel.bmk"))
            self.assertTrue(bookmarks.startswith(b"\xef\xbb\xbf"), bookmarks[:16])
            text = bookmarks[3:].decode("utf-8")
            self.assertIn("Глава 1\r\n0\r\n", text)
            self.assertIn("Чайник\r\n{}\r\n".format(found), text)
        finally:
            x.close()


if __name__ == "__main__":
    unittest.main()
