"""Whole runs of the built binary on a temporary board, output redirected."""

import os
import unittest

from board import Board, area_record, entry, read_only, utilities_board

BANNER_END = b"\r\n\r\n"


def after_banner(stdout: bytes) -> bytes:
    """The output after the start-up lines (empty line, banner, empty line)."""
    assert stdout.startswith(b"\r\nBRAQ2 v1.0"), stdout[:40]
    return stdout[stdout.index(BANNER_END) + len(BANNER_END):]


class RunTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)

    def test_whole_run_output_commands_and_import_list(self):
        utilities_board(self.board)
        result = self.board.run("4", "arj")
        self.assertEqual(result.returncode, 0, result.stdout)
        progress = b"Processing: ARC1.ARJ" + b" " * 12 + b"Processing: TOOLS.ARJ" + b" " * 12
        self.assertEqual(after_banner(result.stdout),
                         b"Processing area 4 - UTILITIES\r\n"
                         b"Processing primary path - C:\\FILES\\UTIL\\*.ARJ\r\n"
                         b"Found 2 files to process.\r\n" + progress + b"\r\n"
                         b"Processing secondary path 1 - D:\\MORE\\*.ARJ\r\n"
                         b"No files found matching filter.\r\n"
                         b"Found 0 files to process.\r\n"
                         b"\r\n"
                         b"\r\n"
                         b"That's all, folks!\r\n")
        self.assertEqual(self.board.commands(), [
            "ARJ e C:\\FILES\\UTIL\\ARC1.ARJ FILE_ID.DIZ DESC.SDI  > NUL",
            "ARJ e C:\\FILES\\UTIL\\TOOLS.ARJ FILE_ID.DIZ DESC.SDI  > NUL",
            "WCFILE /D:BRAQ.TMP /A:4 /P:1,12,15,87 /E /K /C /F",
        ])
        self.assertEqual(self.board.read(self.board.imported),
                         entry("ARC1.ARJ", b"Desc \xb0\xb1\xb2 kept") +
                         entry("TOOLS.ARJ", b"Tool box", b"Second line"))
        self.assertEqual(sorted(os.listdir(self.board.main)), ["FILEAREA.DAT"])

    def test_archives_are_taken_in_byte_order(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\FILES\\"))
        for name in ["_A.ZIP", "Z.ZIP", "FILE2.ZIP", "A1.ZIP", "A.ZIP", "FILE10.ZIP", "A-B.ZIP"]:
            b.archive("FILES", name)
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0)
        names = [line.split("\\")[-1].split()[0] for line in b.commands() if line.startswith("PKUNZIP")]
        self.assertEqual(names, ["A-B.ZIP", "A.ZIP", "A1.ZIP", "FILE10.ZIP", "FILE2.ZIP", "Z.ZIP", "_A.ZIP"])

    def test_empty_primary_path_searches_the_main_directory(self):
        b = self.board
        b.catalogue(area_record(b"HERE", b""))
        with open(b.main_file("LOCAL.ZIP"), "wb") as f:
            f.write(b"x")
        os.makedirs(os.path.join(b.fixtures, "LOCAL.ZIP"))
        with open(os.path.join(b.fixtures, "LOCAL.ZIP", "FILE_ID.DIZ"), "wb") as f:
            f.write(b"Local")
        result = b.run("1", "ZIP")
        self.assertIn(b"Processing primary path - *.ZIP\r\n", result.stdout)
        self.assertEqual(b.commands()[0], "PKUNZIP LOCAL.ZIP FILE_ID.DIZ DESC.SDI  > NUL")
        self.assertEqual(b.read(b.imported), entry("LOCAL.ZIP", b"Local"))

    def test_primary_path_without_archives_ends_the_run(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\EMPTY\\", (b"C:\\FULL\\", b"", b"")))
        b.archive("FULL", "X.ZIP", {"FILE_ID.DIZ": b"x"})
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.endswith(
            b"Processing primary path - C:\\EMPTY\\*.ZIP\r\nNo files found matching filter.\r\n"))
        self.assertEqual(b.commands(), [])

    def test_only_present_secondary_paths_are_processed(self):
        b = self.board
        b.catalogue(*[area_record(b"A%d" % n, b"C:\\P\\", (b"", b"C:\\S2\\", b"")) for n in range(1, 13)])
        b.archive("P", "P.ZIP", {"FILE_ID.DIZ": b"p"})
        b.archive("S2", "S.ZIP", {"FILE_ID.DIZ": b"s"})
        result = b.run("12", "ZIP")
        out = after_banner(result.stdout)
        self.assertNotIn(b"secondary path 1", out)
        self.assertIn(b"Processing secondary path 2 - C:\\S2\\*.ZIP\r\nFound 1 files to process.\r\n", out)
        self.assertNotIn(b"secondary path 3", out)
        self.assertEqual(b.commands()[-1], "WCFILE /D:BRAQ.TMP /A:12 /P:1,12,15,87 /E /K /C /F")
        self.assertEqual(b.read(b.imported), entry("P.ZIP", b"p") + entry("S.ZIP", b"s"))

    def test_entries_of_an_earlier_run_are_imported_with_this_runs(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "NEW.ZIP", {"FILE_ID.DIZ": b"new"})
        earlier = entry("OLD.ZIP", b"old")
        with open(b.main_file("BRAQ.TMP"), "wb") as f:
            f.write(earlier + b"\x1a")
        b.run("1", "ZIP")
        self.assertEqual(b.read(b.imported), earlier + entry("NEW.ZIP", b"new"))
        self.assertFalse(os.path.exists(b.main_file("BRAQ.TMP")))

    def test_file_id_diz_is_preferred_and_stripped(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "BOTH.ZIP", {"FILE_ID.DIZ": b"Caf\x82 \xdbdiz", "DESC.SDI": b"sdi"})
        b.run("1", "ZIP")
        self.assertEqual(b.read(b.imported), entry("BOTH.ZIP", b"Caf diz"))
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])


class LargeDirectoryTest(unittest.TestCase):
    def test_more_archives_than_a_16_bit_count_holds_are_counted_right(self):
        b = Board()
        self.addCleanup(b.cleanup)
        b.catalogue(area_record(b"BIG", b"C:\\BIG\\"))
        folder = os.path.join(b.root, "BIG")
        os.makedirs(folder)
        for n in range(33000):
            open(os.path.join(folder, "A%05d.ZIP" % n), "wb").close()
        read_end, write_end = os.pipe()
        os.write(write_end, b"\x1b")
        os.close(write_end)
        result = b.run("1", "ZIP", stdin=read_end)
        os.close(read_end)
        self.assertIn(b"Found 33000 files to process.\r\nProcessing: A00000.ZIP ", result.stdout)
        self.assertTrue(result.stdout.endswith(b"BRAQ2 aborted by user.\r\n"))


class EndsTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)

    def test_area_beyond_the_last_and_negative_area(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        result = b.run("2", "ZIP")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(after_banner(result.stdout),
                         b"Specified file area is greater than the number of file areas available.\r\n")
        result = b.run("-1", "ZIP")
        self.assertEqual(result.returncode, 255)
        self.assertRegex(after_banner(result.stdout),
                         rb"^\r\nBad record number in module BRAQ2    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")

    def test_missing_catalogue_leaves_leftovers_alone(self):
        b = self.board
        with open(b.main_file("FILE_ID.DIZ"), "wb") as f:
            f.write(b"left")
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 2)
        self.assertTrue(after_banner(result.stdout).startswith(
            b"Unable to find FILEAREA.DAT.\r\nBRAQ2 must be executed from the main Wildcat! subdirectory.\r\n\r\n"
            b"   BRAQ2 is envoked as -\r\n"))
        self.assertTrue(os.path.exists(b.main_file("FILE_ID.DIZ")))

    def test_leftovers_are_removed_before_the_area_is_loaded_read_only_too(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        for name in ["FILE_ID.DIZ", "DESC.SDI"]:
            with open(b.main_file(name), "wb") as f:
                f.write(b"left")
            read_only(b.main_file(name))
        result = b.run("9", "ZIP")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])

    def test_no_description_and_no_import_list_ends_normally_without_import(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "BARE.ZIP")
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.endswith(b"\r\n\r\nThat's all, folks!\r\n"))
        self.assertEqual(b.commands(), ["PKUNZIP C:\\P\\BARE.ZIP FILE_ID.DIZ DESC.SDI  > NUL"])

    def test_empty_description_gives_way_to_the_other_or_to_none(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "A.ZIP", {"FILE_ID.DIZ": b"", "DESC.SDI": b"from sdi\r\n"})
        b.archive("P", "B.ZIP", {"FILE_ID.DIZ": b"\x1arest", "DESC.SDI": b""})
        b.archive("P", "C.ZIP", {"FILE_ID.DIZ": b"c"})
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(b.read(b.imported), entry("A.ZIP", b"from sdi") + entry("C.ZIP", b"c"))
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])

    def test_read_only_extracted_description_is_still_deleted(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "RO.ZIP", {"FILE_ID.DIZ": b"read only"})
        b.env["AFTER_EXTRACT"] = "chmod a-w FILE_ID.DIZ"
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(b.read(b.imported), entry("RO.ZIP", b"read only"))
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])

    def test_read_only_import_list_stops_the_run(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "A.ZIP", {"FILE_ID.DIZ": b"a"})
        with open(b.main_file("BRAQ.TMP"), "wb") as f:
            f.write(entry("OLD.ZIP", b"old"))
        read_only(b.main_file("BRAQ.TMP"))
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 255)
        self.assertIn(b"\r\nPath/File access error in module BRAQ2    at address ", result.stdout)
        self.assertEqual(b.read(b.main_file("BRAQ.TMP")), entry("OLD.ZIP", b"old"))

    def test_description_that_is_a_link_is_never_followed(self):
        b = self.board
        secret = os.path.join(b.root, "secret.txt")
        with open(secret, "wb") as f:
            f.write(b"password")
        b.catalogue(area_record(b"A", b"C:\\P\\"))
        b.archive("P", "LINK.ZIP")
        b.env["AFTER_EXTRACT"] = "ln -s %s FILE_ID.DIZ; ln -s %s desc.sdi" % (secret, secret)
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertFalse(os.path.exists(b.imported))
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])
        self.assertEqual(b.read(secret), b"password")

    def test_exhausted_standard_input_is_no_key_and_escape_aborts(self):
        b = self.board
        b.catalogue(area_record(b"A", b"C:\\P\\", (b"C:\\S\\", b"", b"")))
        for name in ["A.ZIP", "B.ZIP", "C.ZIP"]:
            b.archive("P", name, {"FILE_ID.DIZ": name.encode()})
        b.archive("S", "S.ZIP", {"FILE_ID.DIZ": b"s"})
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(len(b.commands()), 5)
        self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"))

        os.remove(b.log)
        os.remove(b.imported)
        read_end, write_end = os.pipe()
        os.write(write_end, b"x\x1b")
        os.close(write_end)
        result = b.run("1", "ZIP", stdin=read_end)
        os.close(read_end)
        self.assertEqual(result.returncode, 3)
        self.assertTrue(result.stdout.endswith(b"            \r\nBRAQ2 aborted by user.\r\n"), result.stdout)
        self.assertEqual(len(b.commands()), 2)
        self.assertEqual(b.read(b.main_file("BRAQ.TMP")), entry("A.ZIP", b"A.ZIP") + entry("B.ZIP", b"B.ZIP"))


if __name__ == "__main__":
    unittest.main()
