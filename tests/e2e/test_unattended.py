"""Runs nobody watches: the exit code of each way a run ends, BRAQ.TMP kept whenever the import
fails, the one line that says why, the time limit of a headless run, the lines of an archive's
problems among the screen's own, the log of BRAQ_LOG, and --help and --version."""

import os
import re
import subprocess
import time
import unittest
import zipfile

from board import BRAQ, Board, area_record, entry, living
from braqtest import run_in_terminal
from test_faults import STAND_IN_EXTRACTOR, small_file_system

BUILD = os.environ.get("BRAQ_BUILD_DIR", "")
ADAPTERS = os.path.join(BUILD, "libexec", "braq")
KEPT = b"; BRAQ.TMP is kept for the next run\r\n"
EARLIER = entry("OLD.ZIP", b"left by an earlier run")

# The board's file program: takes the list in, fails with code 3, or waits with a child of its
# own (its number in $CHILD_PID) and never ends.
WCFILE = {
    "imports": '#!/bin/sh\ncat BRAQ.TMP >> "$IMPORTED"\nexit 0\n',
    "fails": "#!/bin/sh\necho cannot open the database\nexit 3\n",
    "hangs": '#!/bin/sh\nsleep 600 &\necho $! > "$CHILD_PID"\nwait\n',
}


def zip_archive(path, members, password=None):
    """A real ZIP archive; with a password, made by Debian's zip, so its members are encrypted."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if password is None:
        with zipfile.ZipFile(path, "w") as z:
            for name, data in members.items():
                z.writestr(name, data)
        return
    folder = path + ".members"
    os.makedirs(folder)
    for name, data in members.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    subprocess.run(["zip", "-q", "-P", password, path] + sorted(members), cwd=folder, check=True)


class ExitStatusTest(unittest.TestCase):
    """Each way a run ends: its exit code, what becomes of BRAQ.TMP, and the line it says."""

    def board(self, wcfile="imports"):
        b = Board(built_in=True)
        self.addCleanup(b.cleanup)
        b.program("pkunzip", STAND_IN_EXTRACTOR)
        if wcfile:
            b.program("wcfile", WCFILE[wcfile])
        b.env["CHILD_PID"] = os.path.join(b.root, "child.pid")
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        b.archive("FILES", "A.ZIP", {"FILE_ID.DIZ": b"Alpha\r\n"})
        b.archive("FILES", "B.ZIP", {"FILE_ID.DIZ": b"Beta\r\n"})
        with open(b.main_file("BRAQ.TMP"), "wb") as f:
            f.write(EARLIER)
        return b

    def test_each_end_has_its_exit_code_and_its_line(self):
        handed = EARLIER + entry("A.ZIP", b"Alpha") + entry("B.ZIP", b"Beta")
        without_dosbox = {"BRAQ_DOSBOX": "/nonexistent/dosbox"}
        # (case, WCFILE, arguments, settings, standard input, exit code, BRAQ.TMP after, the lines)
        cases = [
            ("imported", "imports", ("1", "ZIP"), {}, b"", 0, None, b""),
            ("WCFILE missing", None, ("1", "ZIP"), without_dosbox, b"", 4, handed,
             b"Bad command or file name\r\nImport failed: WCFILE could not be started" + KEPT),
            ("WCFILE fails", "fails", ("1", "ZIP"), {}, b"", 4, handed,
             b"Import failed: WCFILE ended with exit code 3" + KEPT),
            ("WCFILE hangs headless", "hangs", ("1", "ZIP"), {"BRAQ_PROGRAM_TIMEOUT": "2"}, b"", 4,
             handed, b"Import failed: WCFILE was ended after 2 s, the time limit"
                     b" (BRAQ_PROGRAM_TIMEOUT)" + KEPT),
            ("DOSBox missing", "WCFILE.COM", ("1", "ZIP"), without_dosbox, b"", 4, handed,
             b"WCFILE.COM is a DOS program: DOSBox is needed to run it (apt-get install dosbox)\r\n"
             b"Import failed: WCFILE could not be started" + KEPT),
            ("bad argument", "imports", ("1", "XYZ"), {}, b"", 1, EARLIER, b""),
            ("no catalogue", "imports", ("1", "ZIP"), {}, b"", 2, EARLIER, b""),
            ("ESC", "imports", ("1", "ZIP"), {}, b"\x1b", 3, EARLIER + entry("A.ZIP", b"Alpha"), b""),
        ]
        for case, wcfile, args, env, keys, code, listed, said in cases:
            with self.subTest(case):
                b = self.board(None if wcfile in (None, "WCFILE.COM") else wcfile)
                if wcfile == "WCFILE.COM":
                    open(b.main_file("WCFILE.COM"), "wb").close()
                if case == "no catalogue":
                    os.remove(b.main_file("FILEAREA.DAT"))
                read_end, write_end = os.pipe()
                os.write(write_end, keys)
                os.close(write_end)
                result = b.run(*args, env=env, stdin=read_end)
                os.close(read_end)
                self.assertEqual(result.returncode, code, result.stdout[-300:] + result.stderr)
                listing = b.main_file("BRAQ.TMP")
                self.assertEqual(b.read(listing) if os.path.exists(listing) else None, listed)
                self.assertEqual(result.stderr, said)
                if code == 4:
                    # The screen's own texts stay: the closing lines too.
                    self.assertTrue(result.stdout.endswith(b"\r\nThat's all, folks!\r\n"),
                                    result.stdout[-200:])
                if wcfile == "hangs":
                    with open(b.env["CHILD_PID"]) as f:
                        self.assertFalse(living(int(f.read())), "what WCFILE started still runs")

    def test_nothing_to_import_is_done_and_runs_no_wcfile(self):
        b = self.board("fails")
        os.remove(b.main_file("BRAQ.TMP"))
        b.catalogue(area_record(b"BARE", b"C:\\BARE\\"))
        b.archive("BARE", "C.ZIP", {})
        b.archive("BARE", "D.ZIP", {})
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"))
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])

    def test_at_a_terminal_no_time_limit_unless_set(self):
        b = self.board("hangs")
        b.program("wcfile", '#!/bin/sh\nsleep 3\ncat BRAQ.TMP >> "$IMPORTED"\n')
        run = b.run_at_terminal("1", "ZIP", env={"BRAQ_PROGRAM_TIMEOUT": None})
        self.assertEqual(run.status, 0, run.text())
        limited = b.run_at_terminal("1", "ZIP", env={"BRAQ_PROGRAM_TIMEOUT": "1"})
        self.assertEqual(limited.status, 4, limited.text())
        self.assertIn("Import failed: WCFILE was ended after 1 s", limited.text())
        self.assertIn("That's all, folks!", limited.text())

    def test_a_setting_that_is_no_number_is_said_and_the_default_holds(self):
        b = self.board("imports")
        result = b.run("1", "ZIP", env={"BRAQ_PROGRAM_TIMEOUT": "ten"})
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr,
                         b"BRAQ_PROGRAM_TIMEOUT=ten is no number of seconds; the default holds\r\n")

    def test_a_description_the_full_disk_cannot_take_is_exit_code_5(self):
        b = Board(built_in=True)
        self.addCleanup(b.cleanup)
        b.program("wcfile", WCFILE["imports"])
        b.env["BRAQ_ADAPTERS"] = ADAPTERS
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        zip_archive(os.path.join(b.root, "FILES", "BIG.ZIP"), {"FILE_ID.DIZ": b"x" * 40000 + b"\r\n"})
        zip_archive(os.path.join(b.root, "FILES", "SMALL.ZIP"), {"FILE_ID.DIZ": b"Small\r\n"})
        catalogue = b.read(b.main_file("FILEAREA.DAT"))
        with small_file_system(self, b.main, 64):
            with open(b.main_file("FILEAREA.DAT"), "wb") as f:
                f.write(catalogue)
            # Four pages left: enough for the small description and its entry, not the big one.
            free = os.statvfs(b.main)
            with open(b.main_file("FILLER"), "wb") as f:
                f.write(b"\0" * ((free.f_bavail - 4) * free.f_frsize))
            result = b.run("1", "ZIP")
            self.assertEqual(result.returncode, 5, result.stdout[-300:] + result.stderr)
            self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"))
            self.assertIn(b"C:\\FILES\\BIG.ZIP: description not delivered for a host reason"
                          b" (a full disk?); no entry\r\n", result.stderr)
            self.assertEqual(b.read(b.imported), entry("SMALL.ZIP", b"Small"))
            self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT", "FILLER"])

    def test_an_extractor_that_cannot_be_started_is_exit_code_5(self):
        b = Board(built_in=True)
        self.addCleanup(b.cleanup)
        b.program("wcfile", WCFILE["imports"])
        # The adapters' folder holds a PKUNZIP that is no program it can run.
        b.env["BRAQ_ADAPTERS"] = os.path.join(b.root, "adapters")
        os.makedirs(b.env["BRAQ_ADAPTERS"])
        with open(os.path.join(b.env["BRAQ_ADAPTERS"], "PKUNZIP"), "wb") as f:
            f.write(b"#!/bin/sh\nexit 0\n")
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        zip_archive(os.path.join(b.root, "FILES", "A.ZIP"), {"FILE_ID.DIZ": b"Alpha\r\n"})
        with open(b.main_file("BRAQ.TMP"), "wb") as f:
            f.write(EARLIER)
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 5, result.stdout[-300:] + result.stderr)
        self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"))
        self.assertEqual(result.stderr, b"Bad command or file name\r\n"
                         b"C:\\FILES\\A.ZIP: the extractor could not be started; no entry\r\n")
        # The import ran: the earlier run's entry went in.
        self.assertEqual(b.read(b.imported), EARLIER)
        self.assertFalse(os.path.exists(b.main_file("BRAQ.TMP")))


class ArchiveLinesTest(unittest.TestCase):
    """An adapter's line in the middle of a harvest is a line of its own."""

    def setUp(self):
        b = self.board = Board(built_in=True)
        self.addCleanup(b.cleanup)
        b.program("wcfile", WCFILE["imports"])
        b.env["BRAQ_ADAPTERS"] = ADAPTERS
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        files = os.path.join(b.root, "FILES")
        zip_archive(os.path.join(files, "A.ZIP"), {"FILE_ID.DIZ": b"Alpha\r\n"})
        os.makedirs(files, exist_ok=True)
        with open(os.path.join(files, "B.ZIP"), "wb") as f:
            f.write(b"not an archive at all\r\n" * 4)
        zip_archive(os.path.join(files, "C.ZIP"), {"FILE_ID.DIZ": b"Gamma\r\n"})

    def test_at_a_terminal_the_line_goes_above_the_progress_line(self):
        b = self.board
        run = run_in_terminal(("1", "ZIP"), env=b.full_env(), cwd=b.main)
        self.assertEqual(run.status, 0, run.text())
        rows = [row.rstrip() for row in run.rows()]
        found = rows.index("Found 3 files to process.")
        said = "PKUNZIP: " + os.path.join(b.root, "FILES", "B.ZIP") + ": "
        self.assertTrue(rows[found + 1].startswith(said), run.text())
        # The line may take more than one row; the progress line follows it whole, in yellow.
        progress = next(i for i in range(found + 1, len(rows)) if rows[i].startswith("Processing: "))
        self.assertEqual(rows[progress], "Processing: C.ZIP")
        self.assertEqual((run.cell(progress + 1, 1).fg, run.cell(progress + 1, 1).bold), ("brown", True))
        self.assertEqual(run.cell(found + 2, 1).fg, "white")  # light grey
        self.assertEqual(rows[progress + 1:progress + 4], ["", "That's all, folks!", ""])
        self.assertEqual(b.read(b.imported), entry("A.ZIP", b"Alpha") + entry("C.ZIP", b"Gamma"))

    def test_redirected_to_one_file_each_line_is_whole(self):
        b = self.board
        out = os.path.join(b.root, "out.txt")
        with open(out, "wb") as f:
            subprocess.run([BRAQ, "1", "ZIP"], cwd=b.main, env=b.full_env(), stdin=subprocess.DEVNULL,
                           stdout=f, stderr=f, timeout=60, check=False)
        lines = b.read(out).split(b"\r\n")
        said = [line for line in lines if line.startswith(b"PKUNZIP: ")]
        self.assertEqual(len(said), 1, lines)
        before = lines[lines.index(said[0]) - 1]
        self.assertEqual(before, b"Processing: A.ZIP" + b" " * 12 + b"Processing: B.ZIP" + b" " * 12)
        self.assertEqual(lines[lines.index(said[0]) + 1], b"Processing: C.ZIP" + b" " * 12)


class LogTest(unittest.TestCase):
    """BRAQ_LOG for an area of every kind of archive."""

    def setUp(self):
        b = self.board = Board(built_in=True)
        self.addCleanup(b.cleanup)
        b.program("wcfile", WCFILE["imports"])
        b.env["BRAQ_ADAPTERS"] = ADAPTERS
        b.catalogue(area_record(b"MIXED", b"C:\\FILES\\", (b"C:\\GONE\\", b"", b"")))
        files = self.files = os.path.join(b.root, "FILES")
        zip_archive(os.path.join(files, "GOOD.ZIP"), {"FILE_ID.DIZ": b"Good\x1b[2J tool\r\nline two\r\n"})
        zip_archive(os.path.join(files, "BARE.ZIP"), {"README.TXT": b"no description"})
        zip_archive(os.path.join(files, "BIG.ZIP"), {"FILE_ID.DIZ": b"x" * ((1 << 20) + 1)})
        zip_archive(os.path.join(files, "LOCKED.ZIP"), {"FILE_ID.DIZ": b"secret\r\n"}, password="pw")
        for name in ("BAD.ZIP", "a long name.zip", "esc\x1bname.zip"):
            with open(os.path.join(files, name), "wb") as f:
                f.write(b"not an archive at all\r\n")
        self.log = os.path.join(b.root, "braq.log")

    def log_lines(self):
        with open(self.log, "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\n"))
        return [line.split(b"\t") for line in data[:-1].split(b"\n")]

    def test_one_line_per_directory_archive_and_end(self):
        b = self.board
        result = b.run("1", "ZIP", env={"BRAQ_LOG": self.log})
        self.assertEqual(result.returncode, 0, result.stderr)
        files = self.files.encode()
        lines = self.log_lines()
        for fields in lines:
            self.assertRegex(fields[0], rb"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertRegex(fields[1], rb"^braq\[\d+\]$")
            self.assertEqual(fields[1], lines[0][1])
            self.assertEqual(fields[2], b"area 1")
        self.assertEqual([fields[3:] for fields in lines], [
            [b"passed over", b"C:\\FILES\\", files + b"/a long name.zip", b"not an 8.3 name"],
            [b"passed over", b"C:\\FILES\\", files + b"/esc\\x1Bname.zip", b"not an 8.3 name"],
            [b"directory", b"C:\\FILES\\*.ZIP", files, b"archives 5"],
            [b"archive", b"C:\\FILES\\BAD.ZIP", files + b"/BAD.ZIP", b"damaged archive; no entry"],
            [b"archive", b"C:\\FILES\\BARE.ZIP", files + b"/BARE.ZIP", b"no description"],
            [b"archive", b"C:\\FILES\\BIG.ZIP", files + b"/BIG.ZIP",
             b"over a limit (a description over 1 MiB, or the archive's time); no entry"],
            [b"archive", b"C:\\FILES\\GOOD.ZIP", files + b"/GOOD.ZIP", b"entry of 2 lines"],
            [b"archive", b"C:\\FILES\\LOCKED.ZIP", files + b"/LOCKED.ZIP",
             b"encrypted description; no entry"],
            [b"directory", b"C:\\GONE\\*.ZIP", b.root.encode() + b"/GONE", b"not on this host"],
            [b"end", b"WCFILE ended with exit code 0", b"exit 0",
             b"archives 5, entries 1, without description 1, problems 3, undelivered 0,"
             b" passed over 2"],
        ])
        # No description's bytes are in it.
        self.assertNotIn(b"Good", b.read(self.log))
        # A second run appends its own lines whole.
        b.run("1", "ZIP", env={"BRAQ_LOG": self.log})
        again = self.log_lines()
        self.assertEqual(len(again), 2 * len(lines))
        self.assertEqual(again[:len(lines)], lines)

    def test_without_the_log_standard_error_carries_the_problems_only(self):
        b = self.board
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stderr)
        said = result.stderr.decode("latin-1")
        for words in ("a long name.zip: passed over", "esc\\x1Bname.zip: passed over",
                      "BAD.ZIP", "BIG.ZIP", "LOCKED.ZIP", "C:\\GONE\\ is "):
            self.assertIn(words, said)
        for words in ("GOOD.ZIP", "BARE.ZIP", "\x1b"):
            self.assertNotIn(words, said)
        self.assertFalse(os.path.exists(self.log))

    def test_a_log_that_cannot_be_opened_is_said_and_the_run_goes_on(self):
        b = self.board
        folder = os.path.join(b.root, "no such folder", "braq.log")
        result = b.run("1", "ZIP", env={"BRAQ_LOG": folder})
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.count(b"BRAQ_LOG=" + folder.encode() + b": cannot be opened"),
                         1, result.stderr)


class InformationTest(unittest.TestCase):
    """--help and --version print and end, touching nothing."""

    def test_help_and_version_touch_no_file(self):
        b = Board()
        self.addCleanup(b.cleanup)
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        for name in ("FILE_ID.DIZ", "BRAQ.TMP"):
            with open(b.main_file(name), "wb") as f:
                f.write(b"left")
        log = os.path.join(b.root, "braq.log")
        before = {name: os.stat(b.main_file(name)).st_mtime_ns for name in os.listdir(b.main)}
        for word in ("--help", "--HELP", "/?", "--version", "--Version"):
            with self.subTest(word=word):
                result = b.run(word, "ZIP", env={"BRAQ_LOG": log})
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                if "version" in word.lower():
                    self.assertRegex(result.stdout, rb"^braq \d+\.\d+\n$")
                else:
                    self.assertTrue(result.stdout.startswith(b"BRAQ2 v1.0"), result.stdout)
                    self.assertIn(b"              BRAQ file-area# archive-type\n", result.stdout)
                    self.assertIn(b"Exit status: 0 done, 1 usage error", result.stdout)
                    self.assertNotIn(b"\x1b", result.stdout)
                self.assertEqual({name: os.stat(b.main_file(name)).st_mtime_ns
                                  for name in os.listdir(b.main)}, before)
                self.assertFalse(os.path.exists(log))
                self.assertEqual(b.commands(), [])
        alone = b.run()
        self.assertEqual(alone.returncode, 1)
        self.assertIn(b"Missing augument.\r\n", alone.stdout)


if __name__ == "__main__":
    unittest.main()
