"""The command line's checks, with standard output redirected: plain bytes, CR LF, no escapes."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

BRAQ = os.environ.get("BRAQ", "")

USAGE = (b"\r\n"
         b"   BRAQ2 is envoked as -\r\n"
         b"\r\n"
         b"              BRAQ file-area# archive-type\r\n"
         b"                           or\r\n"
         b"                       BRAQ 4 ARJ\r\n"
         b"\r\n"
         b"\r\n"
         b"  Supported archive-types include -\r\n"
         b"\r\n"
         b"          ARC, ARJ, HYP, LZH, PAK, SDN, ZIP, ZOO\r\n"
         b"\r\n")

MISSING = b"Missing augument.\r\n"
INVALID_AREA = b"Invalid file area specified.\r\n"
BAD_TYPE = b"Missing or bad archive-type augument.\r\n"


class ArgumentTest(unittest.TestCase):
    def setUp(self):
        # An empty directory without a controlling terminal: nothing else to find.
        self.directory = tempfile.mkdtemp(prefix="braq-args-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def run_braq(self, args):
        return subprocess.run([BRAQ, *args], cwd=self.directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env={"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8"},
                              start_new_session=True, timeout=60)

    def after_start_up(self, stdout):
        """What follows the start-up lines: an empty line, the banner, an empty line."""
        self.assertTrue(stdout.startswith(b"\r\nBRAQ2 v1.0"), stdout[:40])
        banner_end = stdout.index(b"\r\n", 2)
        self.assertEqual(stdout[banner_end:banner_end + 4], b"\r\n\r\n")
        return stdout[banner_end + 4:]

    def test_each_argument_error_writes_its_message_and_the_usage_screen(self):
        cases = [
            ([], MISSING),
            (["4"], MISSING),
            (["ARJ"], MISSING),
            (["4 "], BAD_TYPE),
            (["4", ""], BAD_TYPE),
            (["0", "XYZ"], INVALID_AREA),
            (["X", "ARJ"], INVALID_AREA),
            (["0.4", "ARJ"], INVALID_AREA),
            (["-0.5", "ARJ"], INVALID_AREA),
            (["0", "ARJ"], INVALID_AREA),
            (["4\tARJ"], MISSING),
            (["4", "ARJ", "X"], BAD_TYPE),
            (["4", "ZIPX"], BAD_TYPE),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_braq(args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(self.after_start_up(result.stdout), message + USAGE)
                self.assertNotIn(b"\x1b", result.stdout)
                self.assertEqual(result.stderr, b"")

    def test_an_area_number_out_of_range_is_a_run_time_stop_without_usage(self):
        for area in ["40000", "-32769", "1E10"]:
            with self.subTest(area=area):
                result = self.run_braq([area, "ARJ"])
                self.assertEqual(result.returncode, 255)
                rest = self.after_start_up(result.stdout)
                self.assertRegex(rest, re.compile(
                    rb"\A\r\nOverflow in module BRAQ2    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z"))
                self.assertNotIn(b"\x1b", result.stdout)

    def test_accepted_command_lines_give_their_area_and_type(self):
        # Twenty areas, each searching the (empty) main directory: the run shows the area it
        # took and the type it searches for, then ends for want of archives.
        record = b"\x04AREA" + b"\0" * 298
        with open(os.path.join(self.directory, "FILEAREA.DAT"), "wb") as f:
            f.write(record * 20)
        cases = [
            (["4", "ARJ"], 4, "ARJ"),
            (["4.5", "ARJ"], 4, "ARJ"),
            (["5.5", "ARJ"], 6, "ARJ"),
            (["1E1", "ARJ"], 10, "ARJ"),
            (["&H10", "ARJ"], 16, "ARJ"),
            (["4X", "ARJ"], 4, "ARJ"),
            (["  4", "arj"], 4, "ARJ"),
            (["4", "Arj"], 4, "ARJ"),
            (["4", "", "", "ARJ"], 4, "ARJ"),
            (["4", "ARJ   "], 4, "ARJ"),
            (["4", "sdn"], 4, "SDN"),
        ]
        for args, area, archive_type in cases:
            with self.subTest(args=args):
                result = self.run_braq(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.after_start_up(result.stdout),
                                 b"Processing area %d - AREA\r\n"
                                 b"Processing primary path - *.%s\r\n"
                                 b"No files found matching filter.\r\n"
                                 % (area, archive_type.encode()))

    def test_every_line_end_is_cr_lf(self):
        result = self.run_braq(["4"])
        self.assertEqual(result.stdout.count(b"\n"), result.stdout.count(b"\r\n"))
        self.assertEqual(result.stdout.count(b"\r"), result.stdout.count(b"\r\n"))


if __name__ == "__main__":
    unittest.main()
