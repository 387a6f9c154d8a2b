"""The harvest's progress line and the keyboard, under a pseudo-terminal."""

import os
import unittest

from board import Board, area_record
from braqtest import Step, run_in_terminal


class ProgressTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)

    def run_board(self, steps=(), args=("1", "ZIP")):
        return run_in_terminal(args, env=self.board.env, cwd=self.board.main, steps=steps)

    def five_archives(self):
        b = self.board
        b.catalogue(area_record(b"FIVE", b"C:\\P\\"))
        for name in ["A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"]:
            b.archive("P", name, {"FILE_ID.DIZ": name.encode()})

    def progress_row(self, run):
        rows = run.rows()
        found = [i for i, row in enumerate(rows) if row.startswith("Found 5 files to process.")]
        self.assertEqual(len(found), 1, "\n".join(rows))
        return rows[found[0] + 1]

    def test_progress_stays_on_one_row_while_extractors_write_to_the_terminal(self):
        self.five_archives()
        b = self.board
        for name in ["A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"]:
            b.extraction_says(name, b"extracting " + name.encode() + b"\r\n  done\r\n")
        run = self.run_board()
        self.assertEqual(run.status, 0, run.text())
        # What an extractor writes follows the progress text; the line itself keeps its row.
        self.assertTrue(self.progress_row(run).startswith("Processing: E.ZIP" + " " * 12))
        self.assertEqual(sum("Processing: " in row for row in run.rows()), 1, run.text())
        self.assertIn("That's all, folks!", run.text())
        self.assertEqual(run.modes_after, run.modes_before)

    def test_a_short_name_after_a_long_one_leaves_nothing_behind(self):
        b = self.board
        b.catalogue(area_record(b"TWO", b"C:\\P\\"))
        b.archive("P", "ABCDEFGH.ZIP", {"FILE_ID.DIZ": b"long"})
        b.archive("P", "Z.ZIP", {"FILE_ID.DIZ": b"short"})
        run = self.run_board()
        rows = run.rows()
        row = rows[[i for i, r in enumerate(rows) if r.startswith("Found 2")][0] + 1]
        self.assertEqual(row.rstrip(), "Processing: Z.ZIP")
        self.assertEqual((run.cell(7, 1).fg, run.cell(7, 1).bold), ("brown", True))  # yellow

    def test_escape_while_the_third_archive_is_extracted(self):
        self.five_archives()
        b = self.board
        b.extraction_takes("C.ZIP", 0.6)
        run = self.run_board(steps=[Step(when="Processing: C.ZIP", keys=b"\x1b")])
        self.assertEqual(run.status, 3, run.text())
        self.assertIn("BRAQ2 aborted by user.", run.text())
        self.assertEqual(len(b.commands()), 3)
        with open(b.main_file("BRAQ.TMP"), "rb") as f:
            self.assertEqual(f.read().count(b"\r\n"), 3)
        self.assertNotIn("That's all", run.text())

    def test_ctrl_c_and_an_arrow_key_change_nothing(self):
        self.five_archives()
        b = self.board
        b.extraction_takes("B.ZIP", 0.3)
        b.extraction_takes("D.ZIP", 0.3)
        run = self.run_board(steps=[Step(when="Processing: B.ZIP", keys=b"\x03"),
                                    Step(when="Processing: D.ZIP", keys=b"\x1b[A")])
        self.assertEqual(run.status, 0, run.text())
        self.assertIn("That's all, folks!", run.text())
        self.assertEqual(b.commands()[-1], "WCFILE /D:BRAQ.TMP /A:1 /P:1,12,15,87 /E /K /C /F")
        # Ctrl-C may end the extraction it interrupts, never the run.
        with open(b.imported, "rb") as f:
            imported = f.read()
        for name in [b"A.ZIP", b"C.ZIP", b"D.ZIP", b"E.ZIP"]:
            self.assertIn(name.ljust(14) + name, imported)


if __name__ == "__main__":
    unittest.main()
