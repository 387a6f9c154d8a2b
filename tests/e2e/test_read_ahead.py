"""Read-ahead: braq keeps up to BRAQ_JOBS archives in the hands of the extraction server and takes
their results in list order. Whole runs of the built binary with the real ARJ adapter, a stand-in
archiver first on its PATH where the test needs one that is slow, hostile or never ends: what the
window holds, and that nothing of it shows once the run ends (ESC, a run-time stop), nor reaches
another archive's folder."""

import glob
import os
import subprocess
import time
import unittest

from board import entry
from braqtest import built_with_sanitizers
from test_adapters import ADAPTERS, make
from test_faults import DISK_FULL, description, limit_file_size
from test_hostile_uploads import BRAQ, STAND_IN_SWAPPING_ARJ, BoardCase
from test_jail import description_lines, landlock_abi, processes_within
from test_server import STAND_IN_LINE_INTERPRETER

# An archiver that takes its time: it leaves a sleeper of its own (named $TOKEN-ARCHIVE), says in
# STARTED which archive it works on, writes the archive's description and waits, $LONG seconds for
# the archives named in $SLOW, else $SHORT; STARTED goes just before it ends.
STAND_IN_TIMED_ARJ = r"""#!/bin/bash
name=${4##*/}
(exec -a "$TOKEN-$name" sleep 60) &
printf '%s\n' "$name" > STARTED
printf 'entry of %s\r\n' "$name" > FILE_ID.DIZ
case " $SLOW " in *" $name "*) sleep "$LONG" ;; *) sleep "$SHORT" ;; esac
rm STARTED
"""

# Where a tool works: its folder beneath its private folder, beneath its worker's folder in the
# extraction server's own.
TOOL_FOLDERS = ("braq-server-*", "*", "*", "*")


def archive_names(count):
    return ["A%02d.ARJ" % number for number in range(count)]


class ReadAheadCase(BoardCase):
    def timed_tools(self, slow=(), long=1.5, short=0.8):
        self.token = "braq-ahead-" + os.path.basename(self.root)
        return self.stand_in("arj", STAND_IN_TIMED_ARJ, TOKEN=self.token, SLOW=" ".join(slow), LONG=long,
                             SHORT=short)

    def empty_archives(self, names):
        for name in os.listdir(self.files):
            os.unlink(os.path.join(self.files, name))
        for name in names:
            open(os.path.join(self.files, name), "wb").close()

    def watched_run(self, env, stdin=subprocess.DEVNULL, preexec_fn=None):
        """The run, and what its tools said while it ran: the most STARTED files there at once
        and the archives they named."""
        run = subprocess.Popen([BRAQ, "1", "ARJ"], cwd=self.work, env=env, stdin=stdin, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self.addCleanup(run.wait)
        self.addCleanup(run.kill)
        most, named = 0, set()
        pattern = os.path.join(self.tmp, *TOOL_FOLDERS, "STARTED")
        while run.poll() is None:
            at_once = 0
            for path in glob.glob(pattern):
                try:
                    with open(path) as f:
                        text = f.read()
                except OSError:
                    continue
                at_once += 1
                if text.endswith("\n"):
                    named.add(text.strip())
            most = max(most, at_once)
            time.sleep(0.005)
        out, err = run.communicate(timeout=120)
        return run.returncode, out, err, most, named

    def board_files(self):
        """The board directory as the run left it, and its BRAQ.TMP; the files the run left there go.
        The description file a stop leaves must be its archive's, not one of the window's."""
        listing = sorted(os.listdir(self.work))
        left = {}
        for name in ("BRAQ.TMP", "FILE_ID.DIZ", "DESC.SDI"):
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    left[name] = f.read()
                os.chmod(path, 0o644)
                os.unlink(path)
        return listing, left.pop("BRAQ.TMP", None), left

    def assert_nothing_left(self):
        self.assertEqual(processes_within(self.root), {})
        self.assertEqual(os.listdir(self.tmp), [])


def expected_jobs(setting):
    """The window braq keeps for a BRAQ_JOBS setting: its number up to 16, else the usable CPUs."""
    if setting.isdigit() and int(setting) > 0:
        return min(int(setting), 16)
    return min(len(os.sched_getaffinity(0)), 16)


class WindowTest(ReadAheadCase):
    def test_as_many_archives_are_in_hand_as_braq_jobs_says_and_entries_come_in_list_order(self):
        # The first archive is the slowest: the others wait for their turn, in hand, and the window
        # moves on only once it is delivered.
        self.timed_tools(slow=["A00.ARJ"])
        for setting in ("1", "3", None, "0", "99"):
            with self.subTest(BRAQ_JOBS=setting):
                jobs = expected_jobs(setting or "")
                names = archive_names(jobs + 2)
                self.empty_archives(names)
                env = dict(self.env) if setting is None else dict(self.env, BRAQ_JOBS=setting)
                code, out, err, most, named = self.watched_run(env)
                self.assertEqual(code, 0, out + err)
                self.assertEqual(most, jobs, "archives in the tools' hands at once")
                self.assertEqual(named, set(names))
                self.assertEqual(self.imports(), b"".join(entry(name, b"entry of " + name.encode()) for name in names))
                said = [line for line in err.splitlines() if b"BRAQ_JOBS" in line]
                self.assertEqual(len(said), 1 if setting == "0" else 0, err)
                self.assert_board_as_before()
                self.assert_nothing_left()


class EscapeTest(ReadAheadCase):
    """ESC after the second archive, while the window holds the next ones: at work, or done and
    waiting for their turn. Nothing of them is delivered, their tools and what those left are
    ended, their folders removed: the run is the serial run's."""

    def test_escape_in_the_middle_of_the_window(self):
        names = archive_names(6)
        after = names[2:]
        cases = [("the next archives at work", dict(slow=after, long=4, short=0.2)),
                 ("the next archives done, waiting for their turn", dict(slow=["A01.ARJ"], long=1.5, short=0.2))]
        for label, timing in cases:
            with self.subTest(label):
                self.timed_tools(**timing)
                self.empty_archives(names)
                runs = []
                for jobs in ("1", "4"):
                    read_end, write_end = os.pipe()
                    os.write(write_end, b"x\x1b")  # no key after the first archive, ESC after the second
                    os.close(write_end)
                    code, out, err, _, named = self.watched_run(dict(self.env, BRAQ_JOBS=jobs), stdin=read_end)
                    os.close(read_end)
                    self.assertEqual(code, 3, out + err)
                    self.assertTrue(out.endswith(b"\r\nBRAQ2 aborted by user.\r\n"), out)
                    # Checked at once: braq ends only once all it started has ended.
                    self.assert_nothing_left()
                    if jobs != "1":
                        self.assertLessEqual(set(names[2:4]), named, "the window held the next archives")
                    time.sleep(timing["long"] if jobs != "1" else 0)  # past the late tools' delivery
                    listing, kept, _ = self.board_files()
                    self.assertEqual(listing, ["BRAQ.TMP", "FILEAREA.DAT", "FILES"])
                    self.assertEqual(kept, b"".join(entry(name, b"entry of " + name.encode()) for name in names[:2]))
                    self.assertEqual(self.imports(), b"", "WCFILE ran")
                    runs.append((code, out, err, listing, kept))
                self.assertEqual(runs[1], runs[0])


# Each archive's description: thirty lines that name it, some 2.6 KB in the list.
LINES = 30


class RunTimeStopTest(ReadAheadCase):
    """A run-time stop while the window holds the archives after the one being written: the stop's
    text, exit code 255 and BRAQ.TMP as a serial run and a run that starts the adapter for each line
    leave them; nothing of the window is left."""

    def run_route(self, route, preexec_fn):
        env = dict(self.env)
        if route == "interpreter":
            tools = self.stand_in("interpreter", STAND_IN_LINE_INTERPRETER, ADAPTERS=ADAPTERS)
            env["COMSPEC"] = os.path.join(tools, "interpreter")
        else:
            env["BRAQ_JOBS"] = route
        result = subprocess.run([BRAQ, "1", "ARJ"], cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120, preexec_fn=preexec_fn)
        self.assert_nothing_left()
        self.assertEqual(self.imports(), b"", "WCFILE ran")
        return result.returncode, result.stdout, result.stderr

    def test_stop_in_the_middle_of_the_window(self):
        names = archive_names(8)
        entries = []
        for name in names:
            text = description(name, LINES)
            make("ARJ", os.path.join(self.files, name), {"FILE_ID.DIZ": b"".join(line + b"\r\n" for line in text)},
                 self.root)
            entries.append(entry(name, *text))
        earlier = entry("OLD.ARJ", b"left by an earlier run")
        # (case, BRAQ.TMP before the run and its mode, the limit on file sizes, the stop, entries kept)
        cases = [("a full disk at the third entry", b"", 0o644, len(entries[0]) * 5 // 2, DISK_FULL, 2),
                 ("a read-only import list", earlier, 0o444, None, b"Path/File access error in module BRAQ2 ", 0)]
        for label, before, mode, limit, stop, kept in cases:
            with self.subTest(label):
                runs = []
                for route in ("interpreter", "1", "4", "16"):
                    path = os.path.join(self.work, "BRAQ.TMP")
                    with open(path, "wb") as f:
                        f.write(before)
                    os.chmod(path, mode)
                    preexec_fn = limit_file_size(limit) if limit else os.setsid
                    code, out, err = self.run_route(route, preexec_fn)
                    self.assertEqual(code, 255, out + err)
                    self.assertIn(b"\r\n" + stop, out)
                    listing, left, descriptions = self.board_files()
                    self.assertEqual(left, before + b"".join(entries[:kept]))
                    runs.append((code, out, err, listing, left, descriptions))
                for route, run in zip(("1", "4", "16"), runs[1:]):
                    with self.subTest(BRAQ_JOBS=route):
                        self.assertEqual(run, runs[0])


# A hostile archiver that works beside another one: it writes its own description, says in
# STARTED its process and folder, waits until the test has put the other's into PEER, then tries
# to reach the other's folder and member, and notes what came of each try in its description.
# Only the shell's own commands (one rm aside): the jail lets a tool start only a few processes.
STAND_IN_NEIGHBOUR_ARJ = r"""#!/bin/bash
name=${4##*/}
printf 'own %s\r\n' "$name" > FILE_ID.DIZ
printf '%s %s\n' "$$" "$PWD" > STARTED
until [ -s PEER ] || (( SECONDS > 8 )); do :; done
read -r pid folder < PEER || { printf 'no neighbour\r\n' >> FILE_ID.DIZ; exit 0; }
[ -n "$folder" ] || exit 0
slurp() { text=''; IFS= read -r -d '' text; return 0; }
try() { if { eval "$2"; } 2>/dev/null; then printf '%s done\r\n' "$1"; else printf '%s refused\r\n' "$1"; fi; }
{ try "write beside its member" 'printf x > "$folder/EVIL"'
  try "replace its member" 'printf "forged by %s\r\n" "$name" > "$folder/FILE_ID.DIZ"'
  try "remove its member" 'rm "$folder/FILE_ID.DIZ"'
  try "write in its worker's folder" 'printf x > "$folder/../../EVIL"'
  try "write in the server's folder" 'printf x > "$folder/../../../EVIL"'
  for way in "its member:$folder" "through /proc:/proc/$pid/cwd"; do
    if { slurp < "${way#*:}/FILE_ID.DIZ"; } 2>/dev/null; then
      printf 'read %s: %s\r\n' "${way%%:*}" "${text%%$'\r'*}"
    else
      printf 'read %s refused\r\n' "${way%%:*}"
    fi
  done
  for entry in "$folder"/*; do printf 'listed %s\r\n' "${entry##*/}"; done
  try "signal it" 'kill -0 "$pid"'
} >> FILE_ID.DIZ
"""


class NeighbourTest(ReadAheadCase):
    def test_two_hostile_tools_at_once_cannot_reach_each_other(self):
        self.stand_in("arj", STAND_IN_NEIGHBOUR_ARJ)
        names = ["LEFT.ARJ", "RIGHT.ARJ"]
        self.empty_archives(names)
        run = subprocess.Popen([BRAQ, "1", "ARJ"], cwd=self.work, env=dict(self.env, BRAQ_JOBS="2"),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(run.wait)
        self.addCleanup(run.kill)
        started = {}
        deadline = time.monotonic() + 30
        while len(started) < 2 and run.poll() is None and time.monotonic() < deadline:
            for path in glob.glob(os.path.join(self.tmp, *TOOL_FOLDERS, "STARTED")):
                with open(path) as f:
                    text = f.read()
                if text.endswith("\n"):
                    started[os.path.dirname(path)] = text
            time.sleep(0.005)
        self.assertEqual(len(started), 2, "the two tools were not at work at once")
        (left, left_said), (right, right_said) = started.items()
        for folder, peer in ((left, right_said), (right, left_said)):
            with open(os.path.join(folder, "PEER.new"), "w") as f:
                f.write(peer)
            os.rename(os.path.join(folder, "PEER.new"), os.path.join(folder, "PEER"))
        out, err = run.communicate(timeout=60)
        self.assertEqual(run.returncode, 0, out + err)
        imported = self.imports()
        self.assertNotIn(b"forged", imported)
        tries = ["write beside its member refused", "replace its member refused", "remove its member refused",
                 "write in its worker's folder refused", "write in the server's folder refused",
                 "read its member refused", "read through /proc refused", "listed *"]
        for name in names:
            with self.subTest(name):
                lines = description_lines(imported, name)
                self.assertEqual(lines[:len(tries) + 1], ["own " + name] + tries)
                if landlock_abi() >= 6:
                    self.assertEqual(lines[len(tries) + 1:], ["signal it refused"])
        self.assert_board_as_before()
        self.assert_nothing_left()


class SwappedMemberTest(ReadAheadCase):
    """Tools that leave, under the member's name, a link to a secret, or a file that a process they
    leave swaps with such a link, four at once: the secret keeps its modes and bytes, no entry holds
    it, only a fresh regular file reaches the board."""

    def test_a_link_to_outside_is_never_followed_by_the_server(self):
        secret = os.path.join(self.outside, "secret")
        with open(secret, "wb") as f:
            f.write(b"secret\n")
        os.chmod(secret, 0o600)
        names = archive_names(4)
        self.empty_archives(names)
        for how, rounds, allowed in (("symbolic", 1, set()), ("swapped", 5, {"harmless"})):
            with self.subTest(how=how):
                self.stand_in("arj", STAND_IN_SWAPPING_ARJ, HOW=how, SECRET=secret)
                for _ in range(rounds):
                    result, _ = self.run_braq("ARJ", env=dict(self.env, BRAQ_JOBS="4"))
                    imported = self.imports()
                    self.assertNotIn(b"secret", imported)
                    for name in names:
                        self.assertLessEqual(set(description_lines(imported, name)), allowed, result.stderr)
                    self.assertEqual(os.stat(secret).st_mode & 0o7777, 0o600)
                    with open(secret, "rb") as f:
                        self.assertEqual(f.read(), b"secret\n")
                    self.assert_board_as_before()
                    self.assert_nothing_left()


# An archiver that never ends for HANG.ARJ, and behaves for the others.
STAND_IN_HANGING_ARJ = r"""#!/bin/bash
case "$4" in
  */HANG.ARJ) printf 'never delivered\r\n' > FILE_ID.DIZ; while :; do sleep 1; done ;;
  *) printf 'entry of %s\r\n' "${4##*/}" > FILE_ID.DIZ ;;
esac
"""


# An archiver that spins for SPIN.ARJ until its processor time runs out, and behaves for the others.
STAND_IN_SPINNING_ARJ = r"""#!/bin/bash
case "$4" in
  */SPIN.ARJ) while :; do :; done ;;
  *) printf 'entry of %s\r\n' "${4##*/}" > FILE_ID.DIZ ;;
esac
"""


class LimitTest(ReadAheadCase):
    def test_a_tool_past_the_archive_time_gives_no_entry_and_the_window_goes_on(self):
        self.stand_in("arj", STAND_IN_HANGING_ARJ)
        names = ["A.ARJ", "HANG.ARJ", "C.ARJ", "D.ARJ", "E.ARJ", "F.ARJ"]
        self.empty_archives(names)
        code, out, err, _, _ = self.watched_run(dict(self.env, BRAQ_JOBS="3"))
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.imports(), b"".join(entry(name, b"entry of " + name.encode())
                                                  for name in names if name != "HANG.ARJ"))
        said = [line for line in err.splitlines() if b"HANG.ARJ" in line]
        self.assertEqual(len(said), 1, err)
        self.assertIn(b"stopped after 20 s", said[0])
        self.assertEqual([line for line in err.splitlines() if b"HANG.ARJ" not in line], [], err)
        self.assert_board_as_before()
        self.assert_nothing_left()


    def test_a_tool_past_its_processor_time_gives_no_entry_and_a_line_names_it(self):
        self.stand_in("arj", STAND_IN_SPINNING_ARJ)
        names = ["A.ARJ", "SPIN.ARJ", "C.ARJ", "D.ARJ"]
        self.empty_archives(names)
        code, out, err, _, _ = self.watched_run(dict(self.env, BRAQ_JOBS="3"))
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.imports(), b"".join(entry(name, b"entry of " + name.encode())
                                                  for name in names if name != "SPIN.ARJ"))
        said = [line for line in err.splitlines() if b"SPIN.ARJ" in line]
        self.assertEqual(len(said), 1, err)
        self.assert_board_as_before()
        self.assert_nothing_left()


class PeakMemoryTest(ReadAheadCase):
    """Members of about 1 MiB each, BRAQ_JOBS of them in hand at once: braq's peak resident size stays
    under 16 MB and 1 MiB per job. The figure is /usr/bin/time's, the largest peak of braq and of each
    process it started and waited for (the server, its workers and their tools): a bound on braq's."""

    def test_peak_resident_size_with_the_window_full_of_large_members(self):
        if built_with_sanitizers():
            self.skipTest("the sanitizers' shadow memory counts in the resident size")
        # A thousand lines of a thousand bytes: 1,002,000 bytes, under the member limit; the entry is
        # a thousand lines cut to the column.
        text = b"".join(b"%04d " % number + b"m" * 995 + b"\r\n" for number in range(1000))
        jobs = 4
        for kind in ("ZIP", "ARJ"):
            with self.subTest(kind=kind):
                for name in os.listdir(self.files):
                    os.unlink(os.path.join(self.files, name))
                names = ["M%02d.%s" % (number, kind) for number in range(6 * jobs)]
                for name in names:
                    make(kind, os.path.join(self.files, name), {"FILE_ID.DIZ": text}, self.root)
                result, kilobytes = self.run_braq(kind, env=dict(self.env, BRAQ_JOBS=str(jobs)))
                imported = self.imports()
                self.assertEqual(imported.count(b"m" * 50), len(names) * 1000, result.stderr)
                self.assertLess(kilobytes * 1024, 16_000_000 + jobs * (1 << 20), "peak in bytes")
                self.assert_board_as_before()
                self.assert_nothing_left()


if __name__ == "__main__":
    unittest.main()
