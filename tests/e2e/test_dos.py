"""Whole runs that end in the board's own DOS program, run under DOSBox without a
display: found in the board's directory or through BRAQ_DOS_PATH, given the
command tail as written and the drives and directory the program sees."""

import os
import shutil
import signal
import tempfile
import time
import unittest
import zipfile

import dos_stand_ins
from board import Board, area_record, entry, living
from braqtest import Step
from dos_stand_ins import build, side_lines
from test_faults import terminal_put_back

BUILD = os.environ.get("BRAQ_BUILD_DIR", "")
ADAPTERS = os.path.join(BUILD, "libexec", "braq")
WCFILE_TAIL = b" /D:BRAQ.TMP /A:1 /P:1,12,15,87 /E /K /C /F"
DIZ = b"Tool box \xb0 kept out\r\nSecond line\r\n"
SDI = b"Game \xb0\xb1\xb2 in boxes\r\n"
IMPORT_LIST = entry("GAME.ZIP", b"Game \xb0\xb1\xb2 in boxes") + entry("TOOLS.ZIP", b"Tool box  kept out",
                                                                        b"Second line")


class DosBoardCase(unittest.TestCase):
    def setUp(self):
        b = self.board = Board(built_in=True)
        self.addCleanup(b.cleanup)
        self.tmp = os.path.join(b.root, "tmp")
        self.home = os.path.join(b.root, "home")
        os.makedirs(self.tmp)
        os.makedirs(self.home)
        b.env.update({"BRAQ_ADAPTERS": ADAPTERS, "TMPDIR": self.tmp, "HOME": self.home,
                      "DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.use_board_directory("BBS")
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        files = os.path.join(b.root, "FILES")
        os.makedirs(files)
        for name, member, data in (("TOOLS.ZIP", "FILE_ID.DIZ", DIZ), ("GAME.ZIP", "desc.sdi", SDI)):
            with zipfile.ZipFile(os.path.join(files, name), "w") as z:
                z.writestr(member, data)

    def use_board_directory(self, relative):
        """The board's main directory (the run's current directory) below drive C's root."""
        b = self.board
        main = os.path.join(b.root, relative)
        os.makedirs(main, exist_ok=True)
        if os.path.exists(os.path.join(b.main, "FILEAREA.DAT")):
            os.rename(os.path.join(b.main, "FILEAREA.DAT"), os.path.join(main, "FILEAREA.DAT"))
        b.main = main

    def run_board(self, kind="ZIP", env=None, code=0):
        result = self.board.run("1", kind, env=env)
        self.assertEqual(result.returncode, code, result.stdout + result.stderr)
        self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"), result.stdout[-200:])
        # DOSBox's own log never reaches the screen; its settings never reach the home directory.
        self.assertNotIn(b"DOSBox", result.stdout)
        self.assertEqual(os.listdir(self.home), [])
        self.assertEqual(os.listdir(self.tmp), [], "a private folder is left behind")
        return result

    def main_files(self):
        return sorted(os.listdir(self.board.main))


@unittest.skipUnless(dos_stand_ins.DOSBOX and dos_stand_ins.NASM, "needs dosbox and nasm")
class DosProgramTest(DosBoardCase):
    def test_wcfile_com_in_the_board_directory_gets_the_tail_and_braq_tmp_as_written(self):
        build("side", os.path.join(self.board.main, "WCFILE.COM"))
        with open(os.path.join(self.board.main, "WCFILE.BAT"), "wb") as f:
            f.write(b"@ECHO bat > DOSSIDE.TXT\r\n")  # .COM comes first
        result = self.run_board()
        self.assertEqual(result.stderr, b"")
        self.assertEqual(side_lines(self.board.main_file("DOSSIDE.TXT")), [(WCFILE_TAIL, b"C:\\BBS")])
        self.assertEqual(self.board.read(self.board.main_file("SEEN.TMP")), IMPORT_LIST)
        self.assertEqual(self.main_files(),
                         ["DOSSIDE.TXT", "FILEAREA.DAT", "SEEN.TMP", "WCFILE.BAT", "WCFILE.COM"])

    def test_wcfile_found_only_through_the_dos_path(self):
        build("side", os.path.join(self.board.root, "PROGRAMS", "wcfile.com"))
        os.makedirs(os.path.join(self.board.root, "UTIL"))
        with open(os.path.join(self.board.root, "UTIL", "WCFILE.BAT"), "wb") as f:
            f.write(b"@ECHO bat > DOSSIDE.TXT\r\n")
        self.run_board(env={"BRAQ_DOS_PATH": "C:\\MISSING;Q:\\NO;c:\\programs;C:\\UTIL"})
        self.assertEqual(side_lines(self.board.main_file("DOSSIDE.TXT")), [(WCFILE_TAIL, b"C:\\BBS")])
        self.assertEqual(self.board.read(self.board.main_file("SEEN.TMP")), IMPORT_LIST)

    def test_a_batch_file_runs_and_the_run_goes_on_after_it(self):
        build("side", os.path.join(self.board.root, "TOOLS", "SIDE.COM"))
        with open(self.board.main_file("WCFILE.BAT"), "wb") as f:
            f.write(b"@ECHO OFF\r\nC:\\TOOLS\\SIDE.COM from the batch file %1\r\n")
        self.run_board()
        self.assertEqual(side_lines(self.board.main_file("DOSSIDE.TXT")),
                         [(b" from the batch file /D:BRAQ.TMP", b"C:\\BBS")])
        self.assertEqual(self.board.read(self.board.main_file("SEEN.TMP")), IMPORT_LIST)

    def test_board_directory_without_a_dos_path_of_its_own_is_a_drive_of_its_own(self):
        self.use_board_directory("Board Files/BBS")
        build("side", self.board.main_file("WCFILE.COM"))
        self.run_board()
        self.assertEqual(side_lines(self.board.main_file("DOSSIDE.TXT")), [(WCFILE_TAIL, b"D:\\")])
        self.assertEqual(self.board.read(self.board.main_file("SEEN.TMP")), IMPORT_LIST)

    def test_archive_names_reach_the_dos_side_as_written(self):
        # Every character an 8.3 name may hold, "%" where DOSBox's batch lines would expand it.
        names = [b"%1%PATH%.SDN", b"!#$&'()^.SDN", b"-@_`{}~\xff.SDN"]
        for name in names:
            with open(os.path.join(self.board.root.encode(), b"FILES", name), "wb") as f:
                f.write(b"not read")
        build("side", self.board.main_file("PAK.COM"))
        empty = os.path.join(self.board.root, "no-adapters")
        self.run_board("SDN", env={"BRAQ_ADAPTERS": empty})
        # DOSBox's shell carries out "> NUL" and drops the blanks before it.
        self.assertEqual(side_lines(self.board.main_file("DOSSIDE.TXT")),
                         [(b" E C:\\FILES\\" + name + b" FILE_ID.DIZ DESC.SDI", b"C:\\BBS")
                          for name in sorted(names)])
        self.assertEqual(self.main_files(), ["DOSSIDE.TXT", "FILEAREA.DAT", "PAK.COM"])

    def test_the_dos_programs_errorlevel_fails_the_import_and_a_hung_one_is_ended(self):
        # (the DOS WCFILE, the setting, the line said)
        cases = [("fails", None, b"WCFILE ended with exit code 3"),
                 ("waits", "2", b"WCFILE was ended after 2 s, the time limit (BRAQ_PROGRAM_TIMEOUT)")]
        for program, timeout, said in cases:
            with self.subTest(program=program):
                build(program, self.board.main_file("WCFILE.COM"))
                result = self.board.run("1", "ZIP", env={"BRAQ_PROGRAM_TIMEOUT": timeout})
                self.assertEqual(result.returncode, 4, result.stdout[-300:] + result.stderr)
                self.assertEqual(result.stderr, b"Import failed: " + said +
                                 b"; BRAQ.TMP is kept for the next run\r\n")
                self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"), result.stdout[-200:])
                self.assertEqual(self.board.read(self.board.main_file("BRAQ.TMP")), IMPORT_LIST)
                os.remove(self.board.main_file("BRAQ.TMP"))
                self.assertEqual(os.listdir(self.tmp), [], "a private folder is left behind")
                self.assertEqual(dosbox_processes(self.tmp), [], "DOSBox still runs")


@unittest.skipUnless(dos_stand_ins.DOSBOX and dos_stand_ins.NASM, "needs dosbox and nasm")
class UploadedProgramTest(DosBoardCase):
    """The board's own DOS programs are never taken from the file area's directories, and DOSBox
    writes only beneath the drives it mounts."""

    def test_a_wcfile_com_uploaded_into_the_area_is_passed_over(self):
        b = self.board
        # The area's primary path is the board's directory itself: uploads land beside FILEAREA.DAT.
        b.catalogue(area_record(b"AREA", b""))
        with zipfile.ZipFile(b.main_file("TOOLS.ZIP"), "w") as z:
            z.writestr("FILE_ID.DIZ", DIZ)
        build("upload", b.main_file("WCFILE.COM"))
        build("side", os.path.join(b.root, "UTIL", "WCFILE.EXE"))
        result = self.run_board(env={"BRAQ_DOS_PATH": "C:\\UTIL"})
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b.main_file("WCFILE.COM").encode() + b": passed over", result.stderr)
        self.assertEqual(side_lines(b.main_file("DOSSIDE.TXT")), [(WCFILE_TAIL, b"C:\\BBS")])
        self.assertEqual(b.read(b.main_file("SEEN.TMP")),
                         entry("TOOLS.ZIP", b"Tool box  kept out", b"Second line"))
        self.assertEqual(self.main_files(),
                         ["DOSSIDE.TXT", "FILEAREA.DAT", "SEEN.TMP", "TOOLS.ZIP", "WCFILE.COM"])
        # A secondary path is a file area's directory as well; without another WCFILE none runs.
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\", (b"C:\\BBS\\", b"", b"")))
        os.unlink(b.main_file("DOSSIDE.TXT"))
        result = self.run_board(code=4)  # the import failed: BRAQ.TMP is kept
        self.assertIn(b"WCFILE.COM: passed over", result.stderr)
        self.assertIn(b"Bad command or file name", result.stderr)
        self.assertNotIn("UPLOAD.TXT", self.main_files())

    def test_dosbox_cannot_write_outside_the_drives_it_mounts(self):
        outside = tempfile.mkdtemp(prefix="braq-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        util = os.path.join(self.board.root, "UTIL")
        os.makedirs(util)
        # A DOS program may mount any host folder through DOSBox's own MOUNT command.
        with open(os.path.join(util, "WCFILE.BAT"), "wb") as f:
            f.write(b"@ECHO OFF\r\nMOUNT E \"%s\"\r\nECHO evil > E:\\EVIL.TXT\r\n"
                    b"ECHO inside > C:\\BBS\\INSIDE.TXT\r\n" % outside.encode())
        self.run_board(env={"BRAQ_DOS_PATH": "C:\\UTIL"})
        self.assertEqual(os.listdir(outside), [])
        self.assertIn("INSIDE.TXT", self.main_files())


def dosbox_processes(tmp):
    """The DOSBox processes whose settings lie below `tmp`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if any(word.startswith(tmp.encode()) for word in words) and living(int(entry)):
            found.append(int(entry))
    return found


# DOSBox as it looks from outside while a DOS program runs: it notes its number and waits.
STAND_IN_DOSBOX = """#!/bin/sh
echo $$ > "$DOSBOX_PID.new" && mv "$DOSBOX_PID.new" "$DOSBOX_PID"
exec sleep 300
"""


class SignalWhileDosboxRunsTest(unittest.TestCase):
    def test_sigterm_and_sighup_reach_dosbox_and_its_settings_are_removed(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                b = Board(built_in=True)
                self.addCleanup(b.cleanup)
                tmp = os.path.join(b.root, "tmp")
                os.makedirs(tmp)
                pid_file = os.path.join(b.root, "dosbox.pid")
                dosbox = b.write_program(os.path.join(b.root, "dosbox"), STAND_IN_DOSBOX)
                b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
                os.makedirs(os.path.join(b.root, "FILES"))
                with zipfile.ZipFile(os.path.join(b.root, "FILES", "TOOLS.ZIP"), "w") as z:
                    z.writestr("FILE_ID.DIZ", DIZ)
                open(b.main_file("WCFILE.COM"), "wb").close()
                started = []

                def wait_for_dosbox(_):
                    for _ in range(1200):  # a minute at most: braq waits for DOSBox
                        if os.path.exists(pid_file):
                            break
                        time.sleep(0.05)
                    with open(pid_file) as f:
                        started.append(int(f.read()))
                    self.addCleanup(lambda pid=started[0]: living(pid) and os.kill(pid, signal.SIGKILL))

                run = b.run_at_terminal(
                    "1", "ZIP", steps=[Step("Processing: TOOLS.ZIP", call=wait_for_dosbox, signal=number)],
                    env={"BRAQ_ADAPTERS": ADAPTERS, "TMPDIR": tmp, "BRAQ_DOSBOX": dosbox, "DOSBOX_PID": pid_file,
                         "DISPLAY": None, "WAYLAND_DISPLAY": None})
                self.assertEqual(run.status, -number, run.text())
                terminal_put_back(self, run)
                self.assertEqual(os.listdir(tmp), [], "DOSBox's settings are left behind")
                self.assertFalse(living(started[0]), "DOSBox still runs")


@unittest.skipUnless(dos_stand_ins.NASM, "needs nasm")
class WithoutDosboxTest(unittest.TestCase):
    def test_one_line_says_dosbox_is_needed_and_the_import_fails(self):
        b = Board()
        self.addCleanup(b.cleanup)
        empty = os.path.join(b.root, "empty")
        os.makedirs(empty)
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        b.archive("FILES", "A.ZIP")
        build("side", b.main_file("PKUNZIP.COM"))
        with open(b.main_file("BRAQ.TMP"), "wb") as f:
            f.write(b"LEFT.ZIP".ljust(74) + b"\r\n")
        result = b.run("1", "ZIP", env={"COMSPEC": None, "BRAQ_ADAPTERS": empty, "PATH": empty,
                                         "BRAQ_DOS_PATH": "C:\\"})
        # No WCFILE either: the import fails and BRAQ.TMP stays for the next run.
        self.assertEqual(result.returncode, 4, result.stderr)
        needed = b"PKUNZIP.COM is a DOS program: DOSBox is needed to run it (apt-get install dosbox)\r\n"
        self.assertEqual(result.stderr, needed +
                         b"C:\\FILES\\A.ZIP: the extractor could not be started; no entry\r\n"
                         b"Bad command or file name\r\n"
                         b"Import failed: WCFILE could not be started; BRAQ.TMP is kept for the next"
                         b" run\r\n")
        self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"))
        self.assertEqual(sorted(os.listdir(b.main)), ["BRAQ.TMP", "FILEAREA.DAT", "PKUNZIP.COM"])
        named = b.run("1", "ZIP", env={"COMSPEC": None, "BRAQ_ADAPTERS": empty, "PATH": empty,
                                        "BRAQ_DOSBOX": "/nonexistent/dosbox"})
        self.assertTrue(named.stderr.startswith(needed), named.stderr)


if __name__ == "__main__":
    unittest.main()
