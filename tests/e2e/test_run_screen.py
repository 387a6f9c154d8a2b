"""A whole run on an 80 by 25 pseudo-terminal: every row of the screen and its colours."""

import unittest

from board import Board, utilities_board
from braqtest import run_in_terminal

# pyte names the PC colours by their ANSI names; the bright ones are bold.
LIGHT_GREY = ("white", False)
LIGHT_CYAN = ("cyan", True)
YELLOW = ("brown", True)
WHITE = ("white", True)


class RunScreenTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)

    def assert_row(self, run, row, parts):
        """The row holds the parts one after another, each in its colour, and nothing after."""
        text = "".join(part for part, _ in parts)
        self.assertEqual(run.screen.display[row - 1].rstrip(), text.rstrip(), run.text())
        column = 1
        for part, expected in parts:
            for _ in part:
                cell = run.cell(row, column)
                self.assertEqual(((cell.fg, cell.bold), cell.bg), (expected, "black"),
                                 (row, column, text))
                column += 1

    def test_a_whole_run_shows_each_row_in_its_colours(self):
        utilities_board(self.board)
        run = run_in_terminal(["4", "ARJ"], env=self.board.env, cwd=self.board.main)
        self.assertEqual(run.status, 0, run.text())
        banner = run.screen.display[1].rstrip()
        self.assertTrue(banner.startswith("BRAQ2 v1.0"), banner)
        rows = [
            (1, []),
            (2, [(banner, LIGHT_CYAN)]),
            (3, []),
            (4, [("Processing area 4 - ", YELLOW), ("UTILITIES", WHITE)]),
            (5, [("Processing primary path - ", YELLOW), ("C:\\FILES\\UTIL\\*.ARJ", WHITE)]),
            (6, [("Found 2 files to process.", YELLOW)]),
            (7, [("Processing: TOOLS.ARJ" + " " * 12, YELLOW)]),
            (8, [("Processing secondary path 1 - ", YELLOW), ("D:\\MORE\\*.ARJ", WHITE)]),
            (9, [("No files found matching filter.", YELLOW)]),
            (10, [("Found 0 files to process.", YELLOW)]),
            (11, []),
            (12, []),
            (13, [("That's all, folks!", LIGHT_GREY)]),
            (14, []),
        ]
        for row, parts in rows:
            with self.subTest(row=row):
                self.assert_row(run, row, parts)
        self.assertEqual((run.screen.cursor.y, run.screen.cursor.x), (13, 0))
        self.assertEqual(run.modes_after, run.modes_before)


if __name__ == "__main__":
    unittest.main()
