"""Whole runs of the built binary while things go wrong around it: full disks, files and
directories it may not touch, extractors that misbehave, signals, a catalogue changed under it.

Most runs use the built-in command interpreter (COMSPEC unset) with stand-in extractors and a
stand-in wcfile on PATH; an extractor of the sysop's own comes through board.py's COMSPEC stand-in.
"""

import contextlib
import os
import resource
import shutil
import signal
import stat
import subprocess
import unittest

import pyte

from braqtest import Step, built_with_sanitizers, run_at_terminal_of_size
from board import BRAQ, Board, area_record, entry

# A stand-in for every extractor: it copies the members prepared for the archive into the
# current directory, then runs the archive's own misbehaviour, if the test gave it one.
STAND_IN_EXTRACTOR = r"""#!/bin/sh
name=$(basename "$1" | tr a-z A-Z)
[ -d "$FIXTURES/$name" ] && cp "$FIXTURES/$name"/* . 2>/dev/null
[ -f "$FIXTURES/$name.sh" ] && . "$FIXTURES/$name.sh"
exit 0
"""

STAND_IN_WCFILE = r"""#!/bin/sh
[ -f BRAQ.TMP ] && cat BRAQ.TMP >> "$IMPORTED"
exit 0
"""

DISK_FULL = b"Disk full in module BRAQ2    at address "


def description(name, lines):
    """A FILE_ID.DIZ of `lines` lines, each naming its archive and its number."""
    return [b"%s line %d of its description" % (name.encode(), k) for k in range(1, lines + 1)]


def diz(lines):
    """The members of an archive whose extraction yields a FILE_ID.DIZ of `lines` (none when
    there are none)."""
    return {"FILE_ID.DIZ": b"".join(line + b"\r\n" for line in lines)} if lines else {}


def fault_board():
    """A board run by the built-in interpreter, with the stand-in extractors and wcfile."""
    board = Board(built_in=True)
    for program in ("pkunzip", "arj"):
        board.program(program, STAND_IN_EXTRACTOR)
    board.program("wcfile", STAND_IN_WCFILE)
    return board


def reachable_by_anyone(path):
    """Every folder on the way may be entered by any user, and the file run."""
    folder = os.path.dirname(os.path.realpath(path))
    while True:
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            return False
        if folder == "/":
            return bool(os.stat(path).st_mode & stat.S_IXOTH)
        folder = os.path.dirname(folder)


@contextlib.contextmanager
def small_file_system(test, folder, kilobytes):
    """A tmpfs of the given size mounted on `folder`, or the test skipped with the reason."""
    if os.geteuid() != 0:
        test.skipTest("mounting a small file system needs root")
    os.makedirs(folder, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk,mode=755" % kilobytes,
                              "tmpfs", folder], capture_output=True)
    if mounted.returncode != 0:
        test.skipTest("this machine does not allow mounting: " + mounted.stderr.decode().strip())
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", folder], check=False)


def limited(resource_kind, limit):
    """A preexec_fn: the program in a session of its own, under a resource limit."""
    def set_limit():
        os.setsid()
        resource.setrlimit(resource_kind, (limit, limit))
    return set_limit


def limit_file_size(limit):
    return limited(resource.RLIMIT_FSIZE, limit)


class DiskFullTest(unittest.TestCase):
    """An entry the disk cannot take ends the run with "Disk full"; the entries before it stay
    whole in BRAQ.TMP and nothing of the failing entry remains."""

    NAMES = ["A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"]

    def setUp(self):
        self.board = fault_board()
        self.addCleanup(self.board.cleanup)

    def harvest_board(self, board, lines=30):
        board.catalogue(area_record(b"FULL", b"C:\\FILES\\"))
        entries = []
        for name in self.NAMES:
            text = description(name, lines)
            board.archive("files", name, diz(text))
            entries.append(entry(name, *text))
        return entries

    def assert_stopped_after_whole_entries(self, result, kept, entries, before=b""):
        self.assertEqual(result.returncode, 255, result.stdout[-300:])
        self.assertIn(b"\r\n" + DISK_FULL, result.stdout)
        self.assertEqual(self.board.read(self.board.main_file("BRAQ.TMP"), b""),
                         before + b"".join(entries[:kept]))
        self.assertFalse(os.path.exists(self.board.imported), "wcfile ran after a full disk")

    def test_file_size_limit_while_the_list_grows(self):
        entries = self.harvest_board(self.board)
        size = len(entries[0])
        old_run = entry("OLD.ZIP", b"left by a stopped run")
        # (entries of an earlier run already in BRAQ.TMP, limit in bytes, entries that fit)
        cases = [(b"", size * 2 + size // 2, 2),
                 (b"", size // 2, 0),
                 (b"", size * 4 + 1, 4),
                 (old_run, len(old_run) + size + 10, 1)]
        for before, limit, kept in cases:
            with self.subTest(before=before[:10], limit=limit):
                with open(self.board.main_file("BRAQ.TMP"), "wb") as f:
                    f.write(before)
                result = self.board.run("1", "ZIP", preexec_fn=limit_file_size(limit))
                self.assert_stopped_after_whole_entries(result, kept, entries, before)

    def test_full_disk_while_the_list_grows(self):
        main = os.path.join(self.board.root, "main")
        with small_file_system(self, main, 64):
            board = self.board
            entries = self.harvest_board(board, lines=12)
            # Two pages left: one for the description file, one for BRAQ.TMP, which takes three
            # entries whole and part of the fourth before the disk is full.
            free = os.statvfs(main)
            with open(board.main_file("FILLER"), "wb") as f:
                f.write(b"\0" * ((free.f_bavail - 2) * free.f_frsize))
            result = board.run("1", "ZIP")
            self.assertEqual(result.returncode, 255, result.stdout[-300:])
            self.assertIn(b"\r\n" + DISK_FULL, result.stdout)
            written = board.read(board.main_file("BRAQ.TMP"), b"")
            kept = len(written) // len(entries[0])
            self.assertGreater(kept, 0, "the disk took no entry at all")
            self.assertLess(kept, len(entries))
            self.assertEqual(written, b"".join(entries[:kept]))


class RefusedAccessTest(unittest.TestCase):
    """Files and directories the program may not use: each gives its run-time error and exit
    code 255, or the program's own message and exit code 0 where it has one."""

    def setUp(self):
        self.board = fault_board()
        self.addCleanup(self.board.cleanup)
        self.board.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        self.board.archive("files", "A.ZIP", diz([b"Alpha"]))

    def assert_stop(self, result, text):
        self.assertEqual(result.returncode, 255, result.stdout[-300:])
        self.assertIn(b"\r\n" + text.encode() + b" in module BRAQ2    at address ", result.stdout)

    def test_read_only_import_list(self):
        before = entry("OLD.ZIP", b"from an earlier run")
        with open(self.board.main_file("BRAQ.TMP"), "wb") as f:
            f.write(before)
        os.chmod(self.board.main_file("BRAQ.TMP"), 0o444)
        result = self.board.run("1", "ZIP")
        self.assert_stop(result, "Path/File access error")
        self.assertEqual(self.board.read(self.board.main_file("BRAQ.TMP")), before)

    def test_board_directory_on_a_disk_that_turns_read_only(self):
        main = os.path.join(self.board.root, "main")
        with small_file_system(self, main, 256):
            board = self.board
            board.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
            # The description lands, then the disk is write-protected before the list is created.
            board.archive("files", "A.ZIP", diz([b"Alpha"]), 'mount -o remount,ro "$PWD"')
            result = board.run("1", "ZIP")
            self.assert_stop(result, "Permission denied")
            self.assertFalse(os.path.exists(board.main_file("BRAQ.TMP")))

    def test_leftover_description_on_a_read_only_disk(self):
        main = os.path.join(self.board.root, "main")
        with small_file_system(self, main, 256):
            board = self.board
            board.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
            with open(board.main_file("FILE_ID.DIZ"), "wb") as f:
                f.write(b"left by a stopped run\r\n")
            subprocess.run(["mount", "-o", "remount,ro", main], check=True)
            result = board.run("1", "ZIP")
            self.assert_stop(result, "Permission denied")
            self.assertTrue(os.path.exists(board.main_file("FILE_ID.DIZ")))

    def test_catalogue_that_is_not_a_readable_file(self):
        def directory(path):
            os.mkdir(path)

        def dangling_link(path):
            os.symlink("gone.dat", path)

        def link_to_directory(path):
            os.symlink(self.board.root, path)

        def fifo(path):
            os.mkfifo(path)

        for make in (directory, dangling_link, link_to_directory, fifo):
            with self.subTest(make.__name__):
                board = fault_board()
                self.addCleanup(board.cleanup)
                make(board.main_file("FILEAREA.DAT"))
                result = board.run("1", "ZIP", timeout=20)
                self.assertEqual(result.returncode, 2, result.stdout[-300:])
                self.assertIn(b"Unable to find FILEAREA.DAT.\r\n", result.stdout)

    def test_area_directory_that_cannot_be_searched(self):
        root = self.board.root.encode()
        # (primary path, program's message or run-time error, the line on standard error)
        cases = [(b"C:\\MISSING\\", "No files found matching filter.",
                  b"C:\\MISSING\\ is " + root + b"/MISSING on this host, which does not exist"
                  b" (BRAQ_DRIVE_C=" + root + b")\r\n"),
                 (b"C:\\FILES\\A.ZIP\\", "No files found matching filter.",
                  b"C:\\FILES\\A.ZIP\\ is " + root + b"/files/A.ZIP on this host, which does not"
                  b" exist (BRAQ_DRIVE_C=" + root + b")\r\n"),
                 (b"Q:\\FILES\\", "Device unavailable",
                  b"Drive Q: of Q:\\FILES\\*.ZIP does not exist on this host (BRAQ_DRIVE_Q is not"
                  b" set)\r\n"),
                 (b"D:\\FILES\\", "Device unavailable",
                  b"Drive D: of D:\\FILES\\*.ZIP does not exist on this host (BRAQ_DRIVE_D=" + root +
                  b"/gone, which is no folder)\r\n"),
                 (b"C:\\FI|ES\\", "Bad file name", b"")]
        for primary, outcome, said in cases:
            with self.subTest(primary=primary):
                self.board.catalogue(area_record(b"AREA", primary))
                result = self.board.run("1", "ZIP", env={"BRAQ_DRIVE_D": self.board.root + "/gone"})
                if outcome.endswith("."):
                    self.assertEqual(result.returncode, 0, result.stdout[-300:])
                    self.assertIn(outcome.encode() + b"\r\n", result.stdout)
                else:
                    self.assert_stop(result, outcome)
                self.assertEqual(result.stderr, said)

    def test_area_directory_the_user_may_not_read(self):
        # Permissions do not stop root, so as root the run is made as an unprivileged user.
        def unprivileged():
            os.setsid()
            if os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)

        program = BRAQ
        if os.geteuid() == 0:
            # The build tree may lie where that user cannot go (a clone in root's home).
            program = os.path.join(self.board.root, "braq")
            shutil.copy(BRAQ, program)
            if not reachable_by_anyone(program):
                self.skipTest("no folder for a copy of the program that user nobody may enter: "
                              + os.path.dirname(program))
        files = os.path.join(self.board.root, "files")
        for mode in (0o000, 0o311):  # nothing at all; enter but not list
            with self.subTest(mode=oct(mode)):
                os.chmod(files, mode)
                result = self.board.run("1", "ZIP", preexec_fn=unprivileged, program=program)
                os.chmod(files, 0o755)
                self.assert_stop(result, "Path/File access error")
                self.assertNotIn(b"Processing: A.ZIP", result.stdout)

    def test_standard_output_that_takes_nothing(self):
        def full_device():
            return open("/dev/full", "wb")

        def pipe_nobody_reads():
            reading, writing = os.pipe()
            os.close(reading)
            return os.fdopen(writing, "wb")

        for make in (full_device, pipe_nobody_reads):
            with self.subTest(make.__name__):
                with make() as output:
                    result = subprocess.run([BRAQ, "1", "ZIP"], cwd=self.board.main,
                                            env=self.board.full_env({}), stdin=subprocess.DEVNULL,
                                            stdout=output, stderr=subprocess.PIPE, timeout=60,
                                            start_new_session=True)
                self.assertEqual(result.returncode, 255, result.stderr[-300:])
                self.assertEqual(result.stderr, b"")
                self.assertFalse(os.path.exists(self.board.main_file("BRAQ.TMP")))

    def test_command_interpreter_that_cannot_be_started(self):
        not_a_program = os.path.join(self.board.root, "notes.txt")
        with open(not_a_program, "w") as f:
            f.write("not a program\n")
        for comspec in (os.path.join(self.board.root, "nothing-here"), self.board.root,
                        not_a_program):
            with self.subTest(comspec=comspec):
                result = self.board.run("1", "ZIP", env={"COMSPEC": comspec})
                self.assert_stop(result, "Illegal function call")
                self.assertIn(b"Processing: A.ZIP", result.stdout)


def progress_row(run, name):
    for number, row in enumerate(run.rows(), start=1):
        if row.startswith("Processing: " + name):
            return number
    raise AssertionError("no progress line for %s:\n%s" % (name, run.text()))


def terminal_put_back(test, run):
    """The run left the user's terminal as it found it: modes, scroll region, wrap, cursor."""
    test.assertEqual(run.modes_after, run.modes_before, "terminal modes not put back")
    test.assertIn(run.screen.margins, (None, pyte.screens.Margins(0, run.screen.lines - 1)),
                  "scroll region not put back")
    test.assertIn(pyte.modes.DECAWM, run.screen.mode, "autowrap not put back")
    test.assertIn(pyte.modes.DECTCEM, run.screen.mode, "cursor left hidden")


class MisbehavingExtractorTest(unittest.TestCase):
    """Whatever an extractor does to the terminal or itself, the run goes on and the program's
    own lines stay where they belong."""

    # (what the extractor of the middle archive does, whether its description still lands, the
    # line told above the progress line when it fails)
    CASES = [
        ("exit 3", True, None),
        ("exit 1", False, "C:\\FILES\\B.ZIP: the extractor ended with exit code 1; no entry"),
        ("kill -SEGV $$", True, None),
        ("yes 'extractor chatter to the terminal' | head -c 2000000 > /dev/tty", True, None),
        ("stty raw -echo < /dev/tty; printf '\\033[5;70H' > /dev/tty", True, None),
        ("printf '\\033[?25l\\033[3;10r\\033[?7l\\033[25;1H' > /dev/tty", True, None),
    ]

    def board_for(self, misbehaviour, lands):
        board = fault_board()
        self.addCleanup(board.cleanup)
        board.catalogue(area_record(b"UTILITIES", b"C:\\FILES\\"))
        board.archive("files", "A.ZIP", diz([b"Alpha"]))
        board.archive("files", "B.ZIP", diz([b"Beta"] if lands else ()), misbehaviour)
        board.archive("files", "C.ZIP", diz([b"Gamma"]))
        return board

    def test_run_goes_on_and_screen_stays_right(self):
        reference = self.board_for(None, True).run_at_terminal("1", "ZIP")
        self.assertEqual(reference.status, 0, reference.text())
        row = progress_row(reference, "C.ZIP")
        closing = reference.rows()[row + 1]
        self.assertTrue(closing.startswith("That's all, folks!"), reference.text())

        for misbehaviour, lands, told in self.CASES:
            with self.subTest(misbehaviour):
                board = self.board_for(misbehaviour, lands)
                run = board.run_at_terminal("1", "ZIP", timeout=120)
                self.assertEqual(run.status, 0, run.text())
                rows = run.rows()
                # A line told goes above the progress line, which moves down one row with it.
                at = row + (1 if told else 0)
                if told:
                    self.assertEqual(rows[at - 2].rstrip(), told, run.text())
                self.assertTrue(rows[at - 1].startswith("Processing: C.ZIP" + " " * 12),
                                run.text())
                # What the extractor wrote may still show beyond the program's own text.
                self.assertTrue(rows[at + 1].startswith(closing.rstrip()), run.text())
                terminal_put_back(self, run)
                expected = entry("A.ZIP", b"Alpha") + (entry("B.ZIP", b"Beta") if lands else b"")
                self.assertEqual(board.read(board.imported), expected + entry("C.ZIP", b"Gamma"))


class SignalTest(unittest.TestCase):
    """SIGTERM and SIGHUP end the run: the terminal comes back as it was, BRAQ.TMP holds only
    whole entries, and the exit status names the signal."""

    def setUp(self):
        self.board = fault_board()
        self.addCleanup(self.board.cleanup)
        self.board.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        self.board.archive("files", "A.ZIP", diz(description("A.ZIP", 3)))
        self.board.archive("files", "B.ZIP", diz(description("B.ZIP", 3)), "sleep 4")
        self.board.archive("files", "C.ZIP", diz(description("C.ZIP", 3)))

    def test_signal_while_an_extractor_runs(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(self.board.main_file("BRAQ.TMP"))
                run = self.board.run_at_terminal(
                    "1", "ZIP", steps=[Step("Processing: B.ZIP"), Step(0.5, signal=number)])
                self.assertEqual(run.status, -number, run.text())
                terminal_put_back(self, run)
                self.assertEqual(self.board.read(self.board.main_file("BRAQ.TMP")),
                                 entry("A.ZIP", *description("A.ZIP", 3)))
                self.assertFalse(os.path.exists(self.board.imported))

    def test_signal_while_the_stop_waits_for_a_key(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                run = self.board.run_at_terminal(
                    "40000", "ZIP", steps=[Step("Hit any key to return to system"),
                                           Step(0.3, signal=number)])
                self.assertIn("Overflow in module BRAQ2", run.text())
                self.assertEqual(run.status, -number, run.text())
                terminal_put_back(self, run)


class TerminalSizeTest(unittest.TestCase):
    """Whatever size the terminal reports, the run is the same run."""

    def test_any_reported_size(self):
        board = fault_board()
        self.addCleanup(board.cleanup)
        for rows, columns in [(65535, 65535), (65535, 80), (25, 65535), (1, 1), (0, 0)]:
            with self.subTest(rows=rows, columns=columns):
                status, output = run_at_terminal_of_size(rows, columns, ("1", "ZIP"),
                                                         board.full_env(), cwd=board.main)
                self.assertEqual(status, 2, output[-300:])
                self.assertIn(b"Unable to find FILEAREA.DAT.", output)


def limit_memory(limit):
    return limited(resource.RLIMIT_AS, limit)


class MemoryTest(unittest.TestCase):
    """A description line of any length is read in bounded memory; a description of more lines
    than the entry's budget holds (long before memory would run out) gives no entry, one line on
    standard error, and the run goes on with the next archive."""

    def setUp(self):
        if built_with_sanitizers():
            self.skipTest("the sanitizers' shadow memory does not fit under an address-space limit")
        self.board = fault_board()
        self.addCleanup(self.board.cleanup)
        self.board.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        self.board.archive("files", "A.ZIP", diz([b"Alpha"]))
        self.board.archive("files", "B.ZIP", diz([b"placeholder"]))
        self.board.archive("files", "C.ZIP", diz([b"Gamma"]))
        self.description = os.path.join(self.board.fixtures, "B.ZIP", "FILE_ID.DIZ")

    def test_line_longer_than_the_memory_allowed(self):
        with open(self.description, "wb") as f:
            f.seek(128 * 1024 * 1024)  # bytes 0, dropped from the line
            f.write(b"tail text\r\n")
        result = self.board.run("1", "ZIP", preexec_fn=limit_memory(96 * 1024 * 1024))
        self.assertEqual(result.returncode, 0, result.stdout[-300:])
        self.assertEqual(self.board.read(self.board.imported),
                         entry("A.ZIP", b"Alpha") + entry("B.ZIP", b"tail text") +
                         entry("C.ZIP", b"Gamma"))

    def assert_no_entry_and_the_run_goes_on(self, empty_lines, megabytes):
        """B.ZIP's description of that many empty lines, under that address-space limit."""
        with open(self.description, "wb") as f:
            f.write(b"\r" * empty_lines)
        result = self.board.run("1", "ZIP", preexec_fn=limit_memory(megabytes * 1024 * 1024))
        self.assertEqual(result.returncode, 0, result.stdout[-300:])
        self.assertEqual(self.board.read(self.board.imported), entry("A.ZIP", b"Alpha") + entry("C.ZIP", b"Gamma"))
        self.assertEqual(len([line for line in result.stderr.splitlines() if b"B.ZIP" in line]), 1, result.stderr)
        self.assertEqual(sorted(os.listdir(self.board.main)), ["FILEAREA.DAT"])

    def test_more_lines_than_memory_holds(self):
        self.assert_no_entry_and_the_run_goes_on(8 * 1024 * 1024, 512)

    def test_entry_that_memory_cannot_hold_leaves_no_part_behind(self):
        # Few enough lines to be read and shaped, too many for the entry's text as well.
        self.assert_no_entry_and_the_run_goes_on(2 * 1024 * 1024, 650)


def run_measuring_memory(board, *args):
    """A run of the binary on a board.py Board, output redirected: its exit code, what it wrote
    (standard output and error together) and its peak resident size in bytes. The figure
    includes this interpreter's own pages, which the kernel counts for a child up to its exec."""
    process = subprocess.Popen([BRAQ, *args], cwd=board.main, env=board.full_env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    with process.stdout:
        output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, output, usage.ru_maxrss * 1024


class EntryBudgetTest(unittest.TestCase):
    """Whatever an extractor delivers, one entry holds at most 1 MiB of shaped description: past
    it the archive gets no entry, one line says so and the run goes on; the run's memory does not
    grow with the file."""

    def test_huge_description_from_an_extractor_through_comspec(self):
        b = Board()
        self.addCleanup(b.cleanup)
        b.catalogue(area_record(b"AREA", b"C:\\FILES\\"))
        b.archive("FILES", "A.ZIP", {"FILE_ID.DIZ": b"Alpha\r\n"})
        b.archive("FILES", "B.ZIP", {"FILE_ID.DIZ": b"HUGE\r\n"})
        b.archive("FILES", "C.ZIP", {"FILE_ID.DIZ": b"Gamma\r\n"})
        # B.ZIP's extraction delivers 200 MB of four-byte lines: 50 million lines.
        b.env["AFTER_EXTRACT"] = ("grep -q ^HUGE FILE_ID.DIZ 2>/dev/null && "
                                  "yes \"$(printf 'ab\\r')\" | head -c 200000000 > FILE_ID.DIZ")
        status, output, peak = run_measuring_memory(b, "1", "ZIP")
        self.assertEqual(status, 0, output[-300:])
        said = [line for line in output.splitlines() if b"1048576" in line]
        self.assertEqual(len(said), 1, output[-300:])
        self.assertIn(b"B.ZIP", said[0])
        self.assertEqual(sorted(os.listdir(b.main)), ["FILEAREA.DAT"])  # the huge file deleted too
        self.assertEqual(len(b.commands()), 4, "three extractions and the import")
        self.assertEqual(b.read(b.imported), entry("A.ZIP", b"Alpha") + entry("C.ZIP", b"Gamma"))
        # Held at once, the lines would take gigabytes.
        self.assertLess(peak, 64 * 1024 * 1024)


class ChangedCatalogueTest(unittest.TestCase):
    """The catalogue is read once and shared: other programs may change it during the run; one
    too large for the area count's 16 bits is refused with "Overflow"."""

    def setUp(self):
        self.board = fault_board()
        self.addCleanup(self.board.cleanup)

    def test_catalogue_rewritten_by_another_program_during_the_run(self):
        changes = ["rm -f FILEAREA.DAT",
                   ": > FILEAREA.DAT",
                   "head -c 1000 /dev/urandom > FILEAREA.DAT",
                   "mv FILEAREA.DAT OLD.DAT && mkdir FILEAREA.DAT"]
        for change in changes:
            with self.subTest(change):
                board = fault_board()
                self.addCleanup(board.cleanup)
                os.makedirs(os.path.join(board.root, "more"))
                board.catalogue(area_record(b"A", b"C:\\FILES\\", (b"C:\\MORE\\", b"", b"")))
                board.archive("files", "A.ZIP", diz([b"Alpha"]), change)
                board.archive("more", "B.ZIP", diz([b"Beta"]))
                result = board.run("1", "ZIP")
                self.assertEqual(result.returncode, 0, result.stdout[-300:])
                self.assertEqual(board.read(board.imported),
                                 entry("A.ZIP", b"Alpha") + entry("B.ZIP", b"Beta"))

    def test_catalogue_too_large_for_the_area_count(self):
        # (catalogue size in bytes, outcome): 32767.5 areas and more round out of range
        cases = [(9_928_552, "No files found matching filter."),
                 (9_928_553, "Overflow"),
                 (10 * 1024 * 1024, "Overflow"),
                 (2 ** 31 + 5, "Overflow")]
        for size, outcome in cases:
            with self.subTest(size=size):
                path = self.board.main_file("FILEAREA.DAT")
                with open(path, "wb") as f:
                    f.write(area_record(b"HERE", b""))
                os.truncate(path, size)
                result = self.board.run("1", "ZIP")
                if outcome == "Overflow":
                    self.assertEqual(result.returncode, 255, result.stdout[-300:])
                    self.assertIn(b"\r\nOverflow in module BRAQ2    at address ", result.stdout)
                else:
                    self.assertEqual(result.returncode, 0, result.stdout[-300:])
                    self.assertIn(outcome.encode(), result.stdout)


if __name__ == "__main__":
    unittest.main()
