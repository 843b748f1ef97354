# SPDX-License-Identifier: GPL-3.0-or-later
"""The page a new user sees: a first run with no settings file shows the book in a serif face in a
text panel wider than the contents, named in the window's title; the wheel scrolls it; Exit stores
the first run's face under the usual key."""
import os
import time
import unittest

from xsession import ini_values, XSession

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS", "")
WHITE = 0xFFFFFF


def panel_boundary(screen, left, top, width, height):
    """Where the text panel ends and the contents begin, seen on the screen: the widest run of
    columns that are one colour, and not the page's white, through the middle of the window (the
    text's scroll bar and the splitter's bar), away from the window's edges."""
    rows = range(top + height * 3 // 10, top + height * 6 // 10, 3)
    plain = []
    for x in range(left, left + width):
        colours = {screen.pixel(x, y) for y in rows}
        plain.append(len(colours) == 1 and WHITE not in colours)
    runs, start = [], None
    for i, flat in enumerate(plain + [False]):
        if flat and start is None:
            start = i
        elif not flat and start is not None:
            runs.append((i - start, start, i))
            start = None
    inside = [run for run in runs if run[1] > width // 10 and run[2] < width * 9 // 10]
    if not inside:
        return None
    _, first, last = max(inside)
    return (first + last) // 2


class FirstPageTest(unittest.TestCase):
    def test_a_first_run_reads_comfortably(self):
        source = os.path.join(BOOKS, "alice.txt")
        if not os.path.isfile(source):
            self.skipTest("the shared books are not here")
        x = XSession(PROGRAM, framebuffer=True)
        try:
            book = os.path.join(x.tmp.name, "alice.txt")
            with open(source, "rb") as f, open(book, "wb") as out:
                out.write(f.read())
            ini = os.path.join(x.config_home, "Lexora.ini")
            self.assertFalse(os.path.exists(ini))  # a first run

            x.start(book)
            # The title names the book once it is shown.
            main = x.wait_window(r"^alice\.txt .* Lexora Reader$")
            time.sleep(1)
            left, top, width, height = x.geometry(main)
            before = x.screen()
            boundary = panel_boundary(before, left, top, width, height)
            self.assertIsNotNone(boundary, "no splitter to be seen")
            text, tree = boundary, width - boundary
            self.assertGreater(text, tree, "text %d pixels, contents %d" % (text, tree))

            # The wheel scrolls the page.
            x.xdotool("mousemove", str(left + text // 2), str(top + height // 2))
            x.xdotool("click", "--repeat", "10", "--delay", "30", "5")
            time.sleep(0.5)
            after = x.screen()
            changed = sum(1 for y in range(top + height // 4, top + height * 3 // 4, 4)
                          for px in range(left + 20, left + text - 40, 4)
                          if before.pixel(px, y) != after.pixel(px, y))
            self.assertGreater(changed, 50, "the page did not move")

            x.keys(main, "alt+f", "x")
            self.assertEqual(x.wait_exit(), 0, x.output())
            values = ini_values(ini)
            self.assertIn(values[("Main", "FontName")], ("DejaVu Serif", "Liberation Serif"))
            self.assertLess(int(values[("Main", "FontHeight")]), 0)  # a size in pixels
            stored = int(values[("Main", "LeftPanelWidth")])
            self.assertGreater(stored, int(values[("Main", "Width")]) // 2)
        finally:
            x.close()


if __name__ == "__main__":
    unittest.main()
