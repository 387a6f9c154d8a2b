"""How command lines reach the outside programs: the built-in interpreter (COMSPEC unset),
an interpreter named by COMSPEC or found as \\COMMAND.COM, and the keys typed meanwhile."""

import os
import shutil
import signal
import unittest

from board import Board, area_record, entry
from braqtest import Step, run_in_terminal

# Logs its name and each argument on a line of its own, then copies the members
# prepared for the archive into the current directory and talks on stdout. As an extractor it
# ends with a code that tells nothing (the run goes on by what it left); as WCFILE with 0.
STAND_IN_PROGRAM = r"""#!/bin/sh
{ echo "== ${0##*/}"; for word in "$@"; do printf '%s\n' "$word"; done; } >> "$ARGV_LOG"
echo "output of ${0##*/}"
case "${0##*/}" in
  wcfile|WCFILE) [ -f BRAQ.TMP ] && cat BRAQ.TMP >> "$IMPORTED"; exit 0 ;;
  *) name=$(basename "$1")
     [ -d "$FIXTURES/$name" ] && cp "$FIXTURES/$name"/* . 2>/dev/null
     [ -n "$AFTER_EXTRACT" ] && eval "$AFTER_EXTRACT" ;;
esac
exit 3
"""

# An interpreter that logs how many arguments it got and each one.
STAND_IN_INTERPRETER = r"""#!/bin/sh
{ echo "== ${0##*/} $#"; for word in "$@"; do printf '%s\n' "$word"; done; } >> "$ARGV_LOG"
"""

WCFILE_WORDS = ["/D:BRAQ.TMP", "/A:1", "/P:1,12,15,87", "/E", "/K", "/C", "/F"]
EARLIER_ENTRY = entry("OLD.ZIP", b"old")


class CommandCase(unittest.TestCase):
    def setUp(self):
        b = self.board = Board(built_in=True)
        self.addCleanup(b.cleanup)
        self.argv_log = os.path.join(b.root, "argv.log")
        b.env["ARGV_LOG"] = self.argv_log
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        b.archive("FILES", "A.ZIP", {"FILE_ID.DIZ": b"first\r\n"})
        b.archive("FILES", "B.ZIP", {"FILE_ID.DIZ": b"second\r\n"})

    def program(self, name, text=STAND_IN_PROGRAM, folder=None):
        return self.board.program(name, text, folder)

    def calls(self):
        """Each program run, as (name, [arguments])."""
        if not os.path.exists(self.argv_log):
            return []
        runs = []
        with open(self.argv_log, "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                if line.startswith("== "):
                    runs.append((line[3:], []))
                else:
                    runs[-1][1].append(line)
        return runs

    def archive_path(self, name):
        return os.path.join(self.board.root, "FILES", name)


class BuiltInInterpreterTest(CommandCase):
    def test_programs_get_host_paths_and_separate_words_and_output_goes_to_nul(self):
        self.program("pkunzip")
        self.program("wcfile")
        result = self.board.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"), result.stdout)
        self.assertEqual(self.calls(), [
            ("pkunzip", [self.archive_path("A.ZIP"), "FILE_ID.DIZ", "DESC.SDI"]),
            ("pkunzip", [self.archive_path("B.ZIP"), "FILE_ID.DIZ", "DESC.SDI"]),
            ("wcfile", WCFILE_WORDS),
        ])
        # The extractors' words went to the null device, WCFILE's to the run's output.
        self.assertNotIn(b"output of pkunzip", result.stdout + result.stderr)
        self.assertIn(b"output of wcfile", result.stdout)
        # The extractor ran in the board's main directory: its members were found there.
        self.assertIn(b"first", self.board.read(self.board.imported))
        self.assertIn(b"second", self.board.read(self.board.imported))

    def first_extractor_call(self, primary):
        """A run of area 1 with that primary path and a local.zip in the main directory: the
        first extractor's name and words."""
        b = self.board
        os.path.exists(self.argv_log) and os.remove(self.argv_log)
        b.catalogue(area_record(b"AREA", primary))
        with open(b.main_file("local.zip"), "wb") as f:
            f.write(b"x")
        self.program("pkunzip")
        self.program("wcfile")
        result = b.run("1", "ZIP")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return self.calls()[0]

    def test_a_bare_archive_name_finds_the_file_whatever_its_case(self):
        self.assertEqual(self.first_extractor_call(b""),
                         ("pkunzip", [self.board.main_file("local.zip"), "FILE_ID.DIZ", "DESC.SDI"]))

    def test_member_names_stay_names_whatever_lies_in_the_directory(self):
        b = self.board
        # Nothing the run removes: entries of these names that are no files of its own.
        os.makedirs(b.main_file("file_id.diz"))
        os.makedirs(b.main_file("DESC.SDI"))
        for primary, archive in ((b"C:\\FILES\\", self.archive_path("A.ZIP")),
                                 (b"", b.main_file("local.zip"))):
            with self.subTest(primary=primary):
                self.assertEqual(self.first_extractor_call(primary),
                                 ("pkunzip", [archive, "FILE_ID.DIZ", "DESC.SDI"]))

    def test_missing_program_is_reported_and_the_run_goes_on(self):
        # (programs on PATH, programs reported missing, exit code, BRAQ.TMP kept)
        # An extractor that cannot be started leaves its archives undelivered: 5 once WCFILE ran.
        cases = [(["wcfile"], 2, 5, False), (["pkunzip"], 1, 4, True), ([], 3, 4, True)]
        for present, missing, code, kept in cases:
            with self.subTest(present=present):
                for name in os.listdir(self.board.bin):
                    os.remove(os.path.join(self.board.bin, name))
                for name in present:
                    self.program(name)
                with open(self.board.main_file("BRAQ.TMP"), "wb") as f:
                    f.write(EARLIER_ENTRY)
                result = self.board.run("1", "ZIP")
                self.assertEqual(result.returncode, code, result.stdout)
                self.assertTrue(result.stdout.endswith(b"That's all, folks!\r\n"), result.stdout)
                self.assertEqual(result.stderr.count(b"Bad command or file name\r\n"), missing,
                                 result.stderr)
                self.assertEqual(os.path.exists(self.board.main_file("BRAQ.TMP")), kept)

    def test_program_that_cannot_be_executed_counts_as_missing(self):
        self.program("wcfile")
        not_executable = self.program("pkunzip")
        os.chmod(not_executable, 0o644)
        self.program("PKUNZIP", "not a program\n")  # executable, but nothing the host can run
        with open(self.board.main_file("BRAQ.TMP"), "wb") as f:
            f.write(EARLIER_ENTRY)
        result = self.board.run("1", "ZIP")
        self.assertEqual(result.returncode, 5, result.stdout)
        self.assertEqual(result.stderr.count(b"Bad command or file name\r\n"), 2, result.stderr)
        self.assertEqual([name for name, _ in self.calls()], ["wcfile"])

    def test_search_order_adapters_then_path_exact_name_then_lower_case(self):
        adapters = os.path.join(self.board.root, "adapters")
        later = os.path.join(self.board.root, "later")
        os.makedirs(adapters)
        os.makedirs(later)
        self.board.env["PATH"] = ":".join([self.board.bin, later, "/usr/bin", "/bin"])
        self.program("WCFILE", folder=later)
        self.program("wcfile")             # the lower-case name in an earlier folder
        self.program("pkunzip")
        self.program("PKUNZIP", folder=adapters)
        self.board.run("1", "ZIP", env={"BRAQ_ADAPTERS": adapters})
        # The first start, without an argument, is braq's start of a server, which this program
        # never answers: each line then starts it.
        self.assertEqual(self.calls(), [("PKUNZIP", []), ("PKUNZIP", [self.archive_path("A.ZIP"), "FILE_ID.DIZ", "DESC.SDI"]),
                                        ("PKUNZIP", [self.archive_path("B.ZIP"), "FILE_ID.DIZ", "DESC.SDI"]),
                                        ("wcfile", WCFILE_WORDS)])

    def test_children_get_no_open_files_but_the_standard_three_and_the_hold(self):
        self.program("wcfile")
        self.program("pkunzip")
        listing = os.path.join(self.board.root, "fds")
        self.board.env["AFTER_EXTRACT"] = "ls -l /proc/self/fd > %s; echo $BRAQ_HOLD_FD >> %s" % (listing, listing)
        with open(os.path.join(self.board.root, "out"), "wb") as out:
            run = run_in_terminal(("1", "ZIP"), env=self.board.env, cwd=self.board.main, stdout=out)
        self.assertEqual(run.status, 0)
        with open(listing) as f:
            lines = f.read().splitlines()
        # The run's hold, a pipe, is the fourth; ls itself has its listing of /proc/self/fd open as the fifth.
        descriptors = [line.split()[-3] for line in lines if " -> " in line]
        self.assertEqual(descriptors, ["0", "1", "2", "3", "4"])
        self.assertIn(" 3 -> pipe:", "\n".join(lines))
        self.assertEqual(lines[-1], "3")


class InterpreterTest(CommandCase):
    def test_comspec_gets_slash_c_and_the_line_as_one_argument(self):
        interpreter = self.program("interp", STAND_IN_INTERPRETER)
        for comspec in (interpreter, "C:\\bin\\INTERP"):
            with self.subTest(comspec=comspec):
                os.path.exists(self.argv_log) and os.remove(self.argv_log)
                with open(self.board.main_file("BRAQ.TMP"), "wb") as f:
                    f.write(EARLIER_ENTRY)
                result = self.board.run("1", "ZIP", env={"COMSPEC": comspec})
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(self.calls(), [
                    ("interp 2", ["/C", "PKUNZIP C:\\FILES\\A.ZIP FILE_ID.DIZ DESC.SDI  > NUL"]),
                    ("interp 2", ["/C", "PKUNZIP C:\\FILES\\B.ZIP FILE_ID.DIZ DESC.SDI  > NUL"]),
                    ("interp 2", ["/C", "WCFILE /D:BRAQ.TMP /A:1 /P:1,12,15,87 /E /K /C /F"]),
                ])

    def test_comspec_that_names_no_program_stops_the_run(self):
        for comspec in ("C:\\BIN\\NOTHING", "Q:\\COMMAND.COM", "C:\\BIN", self.board.bin):
            with self.subTest(comspec=comspec):
                result = self.board.run("1", "ZIP", env={"COMSPEC": comspec})
                self.assertEqual(result.returncode, 255)
                self.assertRegex(result.stdout, rb"\r\nIllegal function call in module BRAQ2    at address ")
                self.assertEqual(self.calls(), [])

    def test_command_com_in_the_drive_root_takes_the_place_of_comspec(self):
        self.program("pkunzip")
        self.program("wcfile")
        command_com = self.program("COMMAND.COM", STAND_IN_INTERPRETER, folder=self.board.root)
        self.board.run("1", "ZIP")
        self.assertEqual(self.calls()[0], ("COMMAND.COM 2",
                                           ["/C", "PKUNZIP C:\\FILES\\A.ZIP FILE_ID.DIZ DESC.SDI  > NUL"]))
        # Not one the host can execute: the built-in interpreter runs the line.
        os.chmod(command_com, 0o644)
        os.remove(self.argv_log)
        self.board.run("1", "ZIP")
        self.assertEqual([name for name, _ in self.calls()], ["pkunzip", "pkunzip", "wcfile"])


class KeysDuringAProgramTest(CommandCase):
    def test_interrupt_and_quit_keys_end_the_extractor_not_the_run(self):
        self.program("wcfile")
        # The first extractor says on the terminal that it is there, then waits for the key.
        self.program("pkunzip", STAND_IN_PROGRAM.replace(
            "exit 3",
            'case "$1" in *A.ZIP) ulimit -c 0; echo waiting-for-key > /dev/tty; exec sleep 600;; esac'))
        for key in (b"\x03", b"\x1c"):
            with self.subTest(key=key):
                os.path.exists(self.argv_log) and os.remove(self.argv_log)
                run = run_in_terminal(("1", "ZIP"), env=self.board.env, cwd=self.board.main,
                                      steps=[Step("waiting-for-key", keys=key)], timeout=60)
                self.assertEqual(run.status, 0, run.text())
                self.assertIn("That's all, folks!", run.text())
                self.assertEqual([name for name, _ in self.calls()], ["pkunzip", "pkunzip", "wcfile"])
                self.assertEqual(run.modes_after, run.modes_before)

    def test_extractor_starts_with_the_keys_as_the_program_got_them(self):
        self.program("wcfile")
        dispositions = os.path.join(self.board.root, "signals")
        self.program("pkunzip", STAND_IN_PROGRAM.replace(
            "exit 3", "grep -E '^Sig(Ign|Blk)' /proc/self/status > %s" % dispositions))
        # SIGINT, SIGQUIT: bits 2 and 3 of the masks.
        for ignored_before, expected_ignored in ((signal.SIG_DFL, 0), (signal.SIG_IGN, 0x2)):
            with self.subTest(ignored=ignored_before):
                previous = signal.signal(signal.SIGINT, ignored_before)
                try:
                    self.board.run("1", "ZIP")
                finally:
                    signal.signal(signal.SIGINT, previous)
                with open(dispositions) as f:
                    masks = dict(line.split(":") for line in f.read().splitlines())
                # grep's own masks, inherited across its exec from the stand-in shell.
                self.assertEqual(int(masks["SigBlk"], 16), 0)
                self.assertEqual(int(masks["SigIgn"], 16) & 0x6, expected_ignored)


if __name__ == "__main__":
    unittest.main()
