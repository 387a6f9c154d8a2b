"""Two runs in one board directory: the first holds the board for its whole run; the other ends
with "Permission denied" and changes nothing. Runs go through board.py's stand-in interpreter."""

import os
import signal
import subprocess
import time
import unittest

from board import BRAQ, Board, area_record, entry

PERMISSION_DENIED = b"\r\nPermission denied in module BRAQ2    at address "
ARCHIVES = 3


def area_entries(area):
    return b"".join(entry(name, text) for name, text in area_descriptions(area))


def area_descriptions(area):
    return [("A%d%d.ZIP" % (area, i), b"area %d archive %d" % (area, i)) for i in range(ARCHIVES)]


def wait_for(path, process):
    deadline = time.monotonic() + 60
    while not os.path.exists(path):
        if process.poll() is not None or time.monotonic() > deadline:
            raise AssertionError("the run never reached its held extraction")
        time.sleep(0.01)


class OneRunPerBoardTest(unittest.TestCase):
    def setUp(self):
        b = self.board = Board()
        self.addCleanup(b.cleanup)
        b.catalogue(area_record(b"ONE", b"C:\\ONE\\"), area_record(b"TWO", b"C:\\TWO\\"))
        for area, folder in ((1, "ONE"), (2, "TWO")):
            for name, text in area_descriptions(area):
                b.archive(folder, name, {"FILE_ID.DIZ": text + b"\r\n"})
        self.waiting = os.path.join(b.root, "waiting")
        self.go = os.path.join(b.root, "go")
        # An extraction that, once BRAQ.TMP holds an entry, waits until the test lets it go,
        # with its FILE_ID.DIZ already in the board directory.
        self.held = {"AFTER_EXTRACT": '[ -f BRAQ.TMP ] && [ ! -e "%s" ] && { touch "%s"; '
                                      'while [ ! -e "%s" ]; do sleep 0.02; done; }; exit 0'
                                      % (self.go, self.waiting, self.go)}

    def own_files(self, area):
        """The import list and command log of one run, apart from the other run's."""
        return {"IMPORTED": os.path.join(self.board.root, "imported.%s" % area),
                "COMMAND_LOG": os.path.join(self.board.root, "commands.%s" % area)}

    def start(self, area, env=None):
        full = dict(self.board.env, **self.own_files(area), **(env or {}))
        process = subprocess.Popen([BRAQ, area, "ZIP"], cwd=self.board.main,
                                   env={k: v for k, v in full.items() if v is not None},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self.end_group, process)
        return process

    @staticmethod
    def end_group(process):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.communicate()

    def main_directory(self):
        """Every file of the board directory with its content and modification time."""
        files = {}
        for name in os.listdir(self.board.main):
            path = self.board.main_file(name)
            files[name] = (self.board.read(path), os.stat(path).st_mtime_ns)
        return files

    def assert_changed_nothing(self, area, result):
        self.assertEqual(result.returncode, 255, result.stdout[-300:])
        self.assertIn(PERMISSION_DENIED, result.stdout)
        for path in self.own_files(area).values():
            self.assertFalse(os.path.exists(path), "the run that lost ran a program")

    def test_two_runs_at_once_never_mix_their_areas(self):
        lost = 0
        for round_number in range(20):
            with self.subTest(round=round_number):
                for area in ("1", "2"):
                    for path in self.own_files(area).values():
                        if os.path.exists(path):
                            os.remove(path)
                # Each extraction takes a moment, so the two runs overlap.
                runs = {area: self.start(area, {"AFTER_EXTRACT": "sleep 0.05"}) for area in ("1", "2")}
                for area, process in runs.items():
                    stdout, stderr = process.communicate(timeout=60)
                    result = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
                    if result.returncode == 0:
                        self.assertTrue(stdout.endswith(b"That's all, folks!\r\n"), stdout[-300:])
                        self.assertEqual(self.board.read(self.own_files(area)["IMPORTED"]),
                                         area_entries(int(area)))
                    else:
                        self.assert_changed_nothing(area, result)
                        lost += 1
                self.assertIn(0, [p.returncode for p in runs.values()], "both runs lost")
                self.assertEqual(os.listdir(self.board.main), ["FILEAREA.DAT"])
        self.assertGreater(lost, 0, "the runs never overlapped")

    def test_a_run_that_finds_the_board_held_changes_nothing(self):
        first = self.start("1", self.held)
        wait_for(self.waiting, first)
        before = self.main_directory()
        self.assertEqual(sorted(before), ["BRAQ.TMP", "FILEAREA.DAT", "FILE_ID.DIZ"])

        second = self.board.run("2", "ZIP", env=self.own_files("2"))
        self.assert_changed_nothing("2", second)
        # One line names the hold: the board directory and the run that holds it.
        self.assertEqual(second.stderr, os.path.realpath(self.board.main).encode() +
                         b" is held by another braq run (process %d); this run changes nothing\r\n"
                         % first.pid)
        self.assertEqual(self.main_directory(), before)
        # The checks before the hold stay as they are: a bad argument only shows the usage.
        bad_argument = self.board.run("2", "XYZ", env=self.own_files("2"))
        self.assertEqual(bad_argument.returncode, 1, bad_argument.stdout[-300:])
        self.assertIn(b"Missing or bad archive-type augument.\r\n", bad_argument.stdout)
        self.assertEqual(self.main_directory(), before)

        open(self.go, "w").close()
        stdout, _ = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, stdout[-300:])
        self.assertEqual(self.board.read(self.own_files("1")["IMPORTED"]), area_entries(1))

    def test_a_killed_run_leaves_no_hold_behind(self):
        first = self.start("1", self.held)
        wait_for(self.waiting, first)
        os.kill(first.pid, signal.SIGKILL)
        first.wait()
        # Its extractor lives on, waiting: the hold did not pass to it.
        os.killpg(first.pid, 0)

        after = self.board.run("1", "ZIP", env=self.own_files("after"))
        self.assertEqual(after.returncode, 0, after.stdout[-300:])
        self.assertTrue(after.stdout.endswith(b"That's all, folks!\r\n"), after.stdout[-300:])
        # The killed run's first entry was left in BRAQ.TMP and is imported again.
        self.assertEqual(self.board.read(self.own_files("after")["IMPORTED"]),
                         entry(*area_descriptions(1)[0]) + area_entries(1))


if __name__ == "__main__":
    unittest.main()
