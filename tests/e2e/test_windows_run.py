"""The Windows program under Wine, output redirected: its arguments, the catalogue, the listing
and whole runs with real ZIP archives through cmd.exe and a stand-in of the board's file program."""

import io
import os
import re
import stat
import unittest
import zipfile

from board import area_record, entry
from test_arguments import BAD_TYPE, INVALID_AREA, MISSING, USAGE
from test_run import after_banner
from wine import WineBoard

STOP = rb"\r\n%s in module BRAQ2    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"


def zip_archive(path, members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in members.items():
            archive.writestr(name, content)
    with open(path, "wb") as f:
        f.write(buffer.getvalue())


class WindowsRunTest(unittest.TestCase):
    def setUp(self):
        self.board = WineBoard()
        self.addCleanup(self.board.cleanup)

    def catalogue(self, *records):
        with open(self.board.main_file("FILEAREA.DAT"), "wb") as f:
            f.write(b"".join(records))

    def test_argument_errors_write_their_message_and_the_usage_screen(self):
        for args, message in [([], MISSING), (["4"], MISSING), (["X", "ARJ"], INVALID_AREA),
                              (["4", "ZIPX"], BAD_TYPE)]:
            with self.subTest(args=args):
                result = self.board.run(*args)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertEqual(after_banner(result.stdout), message + USAGE)
                self.assertNotIn(b"\x1b", result.stdout)
        result = self.board.run("40000", "ARJ")
        self.assertEqual(result.returncode, 255)
        self.assertRegex(after_banner(result.stdout), re.compile(rb"\A" + STOP % b"Overflow" + rb"\Z"))

    def test_catalogue_missing_or_area_beyond_the_last(self):
        result = self.board.run("1", "ZIP")
        self.assertEqual(result.returncode, 2)
        self.assertTrue(after_banner(result.stdout).startswith(b"Unable to find FILEAREA.DAT.\r\n"))
        self.catalogue(area_record(b"ONLY", self.board.dos("P")))
        result = self.board.run("2", "ZIP")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(after_banner(result.stdout),
                         b"Specified file area is greater than the number of file areas available.\r\n")

    def test_primary_path_without_archives_and_a_missing_drive(self):
        self.board.folder("P")
        self.catalogue(area_record(b"EMPTY", self.board.dos("P")), area_record(b"GONE", b"Q:\\FILES\\"))
        result = self.board.run("1", "ZIP")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(after_banner(result.stdout).endswith(b"No files found matching filter.\r\n"),
                        result.stdout)
        result = self.board.run("2", "ZIP")
        self.assertEqual(result.returncode, 255)
        self.assertRegex(after_banner(result.stdout), STOP % b"Device unavailable")

    def test_whole_run_through_cmd_with_names_cmd_would_take_apart(self):
        b = self.board
        primary = b.folder("FILES")
        secondary = b.folder("MORE")
        # Every one of these is a valid DOS name and means something to cmd.exe.
        names = ["A&B.ZIP", "C^D.ZIP", "%PATH%.ZIP", "(E).ZIP", "F!G!.ZIP", "PLAIN.ZIP"]
        for name in names:
            zip_archive(os.path.join(primary, name), {"FILE_ID.DIZ": b"About " + name.encode() + b"\r\n"})
        zip_archive(os.path.join(secondary, "S.ZIP"), {"DESC.SDI": b"From desc\r\nSecond\r\n"})
        zip_archive(os.path.join(secondary, "BARE.ZIP"), {"README.TXT": b"nothing"})
        self.catalogue(area_record(b"WINDOWS", b.dos("FILES"), (b"", b.dos("MORE"), b"")))
        result = b.run("1", "zip")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        out = after_banner(result.stdout)
        self.assertIn(b"Found %d files to process.\r\n" % len(names), out)
        self.assertTrue(out.endswith(b"That's all, folks!\r\n"), out)
        in_order = sorted(names, key=lambda n: n.encode())
        self.assertEqual(b.read_imported(),
                         b"".join(entry(n, b"About " + n.encode()) for n in in_order) +
                         entry("S.ZIP", b"From desc", b"Second"))
        self.assertEqual(b.commands(), ["WCFILE /D:BRAQ.TMP /A:1 /P:1,12,15,87 /E /K /C /F"])
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])

    def test_escape_on_standard_input_aborts_before_the_import(self):
        b = self.board
        primary = b.folder("P")
        for name in ["A.ZIP", "B.ZIP", "C.ZIP"]:
            zip_archive(os.path.join(primary, name), {"FILE_ID.DIZ": name.encode()})
        self.catalogue(area_record(b"A", b.dos("P")))
        read_end, write_end = os.pipe()
        os.write(write_end, b"x\x1b")
        os.close(write_end)
        result = b.run("1", "ZIP", stdin=read_end)
        os.close(read_end)
        self.assertEqual(result.returncode, 3)
        self.assertTrue(result.stdout.endswith(b"\r\nBRAQ2 aborted by user.\r\n"), result.stdout)
        self.assertEqual(b.commands(), [])
        with open(b.main_file("BRAQ.TMP"), "rb") as f:
            self.assertEqual(f.read(), entry("A.ZIP", b"A.ZIP") + entry("B.ZIP", b"B.ZIP"))

    def test_an_import_that_fails_keeps_the_list_and_says_why(self):
        b = self.board
        zip_archive(os.path.join(b.folder("P"), "A.ZIP"), {"FILE_ID.DIZ": b"a"})
        self.catalogue(area_record(b"A", b.dos("P")))
        kept = b"; BRAQ.TMP is kept for the next run\r\n"
        # The board's DOS WCFILE.COM, which Windows does not run: "mov ax,4C03h; int 21h".
        dos_wcfile = b.main_file("WCFILE.COM")
        # (settings, a DOS WCFILE in the board directory, the line said)
        cases = [({"WCFILE_EXIT": "3"}, False, b"Import failed: WCFILE ended with exit code 3" + kept),
                 ({"WINEPATH": None}, False, b"Import failed: WCFILE could not be started" + kept),
                 ({"WINEPATH": None}, True, b"Import failed: WCFILE could not be started" + kept),
                 ({"WCFILE_HANG": "1", "BRAQ_PROGRAM_TIMEOUT": "2"}, False,
                  b"Import failed: WCFILE was ended after 2 s, the time limit (BRAQ_PROGRAM_TIMEOUT)" + kept)]
        for env, dos, said in cases:
            with self.subTest(env=env, dos=dos):
                if dos:
                    with open(dos_wcfile, "wb") as f:
                        f.write(b"\xb8\x03\x4c\xcd\x21")
                elif os.path.exists(dos_wcfile):
                    os.remove(dos_wcfile)
                listing = b.main_file("BRAQ.TMP")
                if os.path.exists(listing):
                    os.remove(listing)
                result = b.run("1", "ZIP", env=env)
                self.assertEqual(result.returncode, 4, result.stdout[-300:] + result.stderr)
                self.assertTrue(result.stderr.endswith(said), result.stderr)
                self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"), result.stdout[-200:])
                with open(listing, "rb") as f:
                    self.assertEqual(f.read(), entry("A.ZIP", b"a"))

    def test_read_only_import_list_is_a_run_time_stop(self):
        b = self.board
        zip_archive(os.path.join(b.folder("P"), "A.ZIP"), {"FILE_ID.DIZ": b"a"})
        self.catalogue(area_record(b"A", b.dos("P")))
        listing = b.main_file("BRAQ.TMP")
        with open(listing, "wb") as f:
            f.write(entry("OLD.ZIP", b"old"))
        os.chmod(listing, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 255)
        self.assertRegex(result.stdout, STOP % rb"Path/File access error")
        with open(listing, "rb") as f:
            self.assertEqual(f.read(), entry("OLD.ZIP", b"old"))


if __name__ == "__main__":
    unittest.main()
