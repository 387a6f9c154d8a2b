"""The extraction server: braq starts a bundled adapter once per run, which jails itself and reads
each archive braq sends it in a fresh worker of its own. Whole runs of the built binary with the
real adapters: what a served run gives equals what a run that starts the adapter for each line
gives, byte for byte; a server that dies is replaced."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

import archive_writers
from board import entry
from test_adapters import ADAPTERS, cut_inside, damaged, hostile_zip, make, stored_lzh, stored_zip
from test_hostile_uploads import BRAQ, BoardCase
from test_jail import living

# An interpreter named by COMSPEC that runs the line's adapter itself, one start per line, with the
# archive's host path as braq's own interpreter gives it: the route braq took before the server.
STAND_IN_LINE_INTERPRETER = r"""#!/usr/bin/python3
import os, sys
words = sys.argv[2].split()
if words[-2:] == [">", "NUL"]:
    words = words[:-2]
    null = os.open("/dev/null", os.O_WRONLY)
    os.dup2(null, 1)
if words[0] == "WCFILE":
    os.execvp("WCFILE", words)
arguments = [os.path.join(os.getcwd(), word.replace("\\", "/")) if "\\" in word else word
             for word in words[1:]]
os.execv(os.path.join(ADAPTERS, words[0]), [words[0]] + arguments)
"""

DIZ = b"A fine upload\r\nits second line\r\n"
SDI = b"Desc \xb0\xb1\r\n"
LIMIT = 1 << 20


def zip_with(path, members, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in members.items():
            z.writestr(name, data)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def stored_arc(entries):
    """An ARC (also PAK's layout) of stored members, with their data's offsets for damaging them."""
    offsets, at = [], 0
    for name, data in entries:
        offsets.append(at + 29)  # mark, method, name, sizes, date, time, CRC, size
        at += 29 + len(data)
    return archive_writers.arc_archive([(name.encode(), data) for name, data in entries]), offsets


def stored_zoo(entries):
    """A ZOO of one stored member, with its data's offset: past the archive's header and the entry."""
    return archive_writers.zoo_archive([(name.encode(), data) for name, data in entries]), [34 + 51]


def encrypted_zip(path, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    write(os.path.join(folder, "FILE_ID.DIZ"), DIZ)
    subprocess.run(["zip", "-q", "-P", "secret", path, "FILE_ID.DIZ"], cwd=folder, check=True)


def deflate64_zip(path, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    write(os.path.join(folder, "FILE_ID.DIZ"), DIZ * 40)
    subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", path, "FILE_ID.DIZ"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)


# Per archive type, the archives of a mixed area: (name, how it is made into the path given, with a
# scratch folder). They cover what an upload may be: good, without a description, with both, damaged,
# cut, over the member limit, a bomb, a link as the member, names that climb out, encrypted, a
# description past the entry's budget, and what the built-in readers hand to the tool.
AREAS = {
    "ZIP": [
        ("GOOD.ZIP", lambda p, s: zip_with(p, {"FILE_ID.DIZ": DIZ, "README.TXT": b"r" * 3000})),
        ("NONE.ZIP", lambda p, s: zip_with(p, {"README.TXT": b"nothing here"})),
        ("BOTH.ZIP", lambda p, s: zip_with(p, {"FILE_ID.DIZ": b"diz wins\r\n", "DESC.SDI": SDI})),
        ("SDI.ZIP", lambda p, s: zip_with(p, {"desc.sdi": SDI})),
        ("DAMAGED.ZIP", lambda p, s: write(p, damaged(stored_zip([("FILE_ID.DIZ", DIZ * 100)]), 0))),
        ("CUT.ZIP", lambda p, s: write(p, cut_inside(stored_zip([("FILE_ID.DIZ", DIZ * 1000)]), 0))),
        ("NOTZIP.ZIP", lambda p, s: write(p, b"not an archive at all\r\n")),
        ("LARGE.ZIP", lambda p, s: zip_with(p, {"FILE_ID.DIZ": b"x" * (LIMIT + 1), "DESC.SDI": SDI})),
        ("BOMB.ZIP", lambda p, s: write(p, archive_writers.zip_bomb(b"FILE_ID.DIZ", 100))),
        ("LINK.ZIP", lambda p, s: hostile_zip(p, [("FILE_ID.DIZ", b"/etc/passwd", 0o120777),
                                                  ("DESC.SDI", SDI, 0o100644)])),
        ("CLIMB.ZIP", lambda p, s: hostile_zip(p, [("../FILE_ID.DIZ", DIZ, 0o100644),
                                                   ("/DESC.SDI", SDI, 0o100644)])),
        ("LOCKED.ZIP", encrypted_zip),
        ("BUDGET.ZIP", lambda p, s: zip_with(p, {"FILE_ID.DIZ": b"\r" * 1_000_000})),
        ("D64.ZIP", deflate64_zip),
    ],
    "LZH": [
        ("GOOD.LZH", lambda p, s: make("LZH", p, {"FILE_ID.DIZ": DIZ}, s)),
        ("NONE.LZH", lambda p, s: make("LZH", p, {"OTHER.TXT": b"o"}, s)),
        ("AMIGA.LZH", lambda p, s: write(p, archive_writers.amiga_upload(DIZ))),
        ("CUT.LZH", lambda p, s: write(p, cut_inside(stored_lzh([("FILE_ID.DIZ", DIZ * 1000)]), 0))),
        ("LARGE.LZH", lambda p, s: make("LZH", p, {"FILE_ID.DIZ": b"y" * (LIMIT + 1)}, s)),
    ],
    "ARJ": [
        ("GOOD.ARJ", lambda p, s: make("ARJ", p, {"FILE_ID.DIZ": DIZ}, s)),
        ("BOTH.ARJ", lambda p, s: make("ARJ", p, {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}, s)),
        ("NONE.ARJ", lambda p, s: make("ARJ", p, {"OTHER.TXT": b"o"}, s)),
        ("LARGE.ARJ", lambda p, s: make("ARJ", p, {"FILE_ID.DIZ": b"z" * (LIMIT + 1)}, s)),
        ("NOTARJ.ARJ", lambda p, s: write(p, b"not an archive\r\n")),
    ],
    "ARC": [
        ("GOOD.ARC", lambda p, s: make("ARC", p, {"FILE_ID.DIZ": DIZ, "OTHER.TXT": b"o" * 2000}, s)),
        ("BOTH.ARC", lambda p, s: make("ARC", p, {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}, s)),
        ("NONE.ARC", lambda p, s: make("ARC", p, {"OTHER.TXT": b"o"}, s)),
        ("CUT.ARC", lambda p, s: write(p, cut_inside(stored_arc([("FILE_ID.DIZ", DIZ * 1000)]), 0))),
        ("LARGE.ARC", lambda p, s: write(p, stored_arc([("FILE_ID.DIZ", b"a" * (LIMIT + 1))])[0])),
    ],
    "PAK": [
        ("GOOD.PAK", lambda p, s: make("PAK", p, {"FILE_ID.DIZ": DIZ}, s)),
        ("SDI.PAK", lambda p, s: make("PAK", p, {"DESC.SDI": SDI}, s)),
        ("CRC.PAK", lambda p, s: write(p, damaged(stored_arc([("FILE_ID.DIZ", DIZ * 100)]), 0))),
        ("NOTPAK.PAK", lambda p, s: write(p, b"not an archive\r\n")),
    ],
    "SDN": [
        ("GOOD.SDN", lambda p, s: make("PAK", p, {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}, s)),
        ("NONE.SDN", lambda p, s: make("PAK", p, {"OTHER.TXT": b"o"}, s)),
    ],
    "ZOO": [
        ("GOOD.ZOO", lambda p, s: make("ZOO", p, {"FILE_ID.DIZ": DIZ, "OTHER.TXT": b"o"}, s)),
        ("NONE.ZOO", lambda p, s: make("ZOO", p, {"OTHER.TXT": b"o"}, s)),
        ("CRC.ZOO", lambda p, s: write(p, damaged(stored_zoo([("FILE_ID.DIZ", DIZ * 100)]), 0))),
        ("LARGE.ZOO", lambda p, s: make("ZOO", p, {"FILE_ID.DIZ": b"b" * (LIMIT + 1)}, s)),
    ],
}

# How braq runs: its extra environment. The first is the route before the server.
ROUTES = [
    ("one adapter per line", "interpreter"),
    ("served, one at a time", {"BRAQ_JOBS": "1"}),
    ("served, four read ahead", {"BRAQ_JOBS": "4"}),
    ("served, as many read ahead as there are CPUs", {}),
]


class SameAsOneAdapterPerLineTest(BoardCase):
    def run_route(self, kind, extra):
        log = os.path.join(self.root, "braq.log")
        env = dict(self.env, BRAQ_LOG=log)
        if extra == "interpreter":
            tools = self.stand_in("interpreter", STAND_IN_LINE_INTERPRETER, ADAPTERS=ADAPTERS)
            env["COMSPEC"] = os.path.join(tools, "interpreter")
        else:
            env.update(extra)
        result = subprocess.run([BRAQ, "1", kind], cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=300)
        with open(log, "rb") as f:
            # The time and the process id of each line aside.
            lines = [line.split(b"\t", 2)[2] for line in f.read().splitlines()]
        os.unlink(log)
        self.assert_board_as_before()
        return result.returncode, result.stdout, result.stderr, self.imports(), lines

    def test_every_route_gives_the_same_run(self):
        self.assertIsNotNone(shutil.which("7zz"), "Debian's 7zip is not installed")
        for kind, archives in AREAS.items():
            with self.subTest(kind=kind):
                for name in os.listdir(self.files):
                    os.unlink(os.path.join(self.files, name))
                for name, made in archives:
                    made(os.path.join(self.files, name), self.root)
                runs = [(label, self.run_route(kind, extra)) for label, extra in ROUTES]
                code, _, stderr, imported, _ = runs[0][1]
                self.assertEqual(code, 0, stderr)
                self.assertIn(b"GOOD." + kind.encode(), imported)
                for label, run in runs[1:]:
                    with self.subTest(route=label):
                        self.assertEqual(run, runs[0][1])


# A slow archiver: each archive's description names it, half a second on.
STAND_IN_SLOW_ARJ = r"""#!/bin/bash
: > STARTED
sleep 0.5
printf 'entry of %s\r\n' "${4##*/}" > FILE_ID.DIZ
"""


def servers_of(run_pid):
    """The extraction servers braq (`run_pid`) has started and that are still there."""
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                words = f.read().split(b"\0")[:-1]
        except OSError:
            continue
        if int(fields[1]) == run_pid and fields[0] != "Z" and words == [os.path.join(ADAPTERS, "ARJ").encode()]:
            found.add(int(pid))
    return found


class ServerKilledTest(BoardCase):
    def test_a_fresh_server_takes_over_and_the_lost_archive_runs_as_a_line(self):
        tools = self.stand_in("arj", STAND_IN_SLOW_ARJ)
        names = ["A%d.ARJ" % number for number in range(6)]
        for name in names:
            open(os.path.join(self.files, name), "wb").close()
        run = subprocess.Popen([BRAQ, "1", "ARJ"], cwd=self.work, env=dict(self.env, BRAQ_JOBS="1"),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL) for pid in living([tools])])
        self.addCleanup(run.kill)
        seen, killed = set(), None
        started = os.path.join(self.tmp, "braq-server-*", "*", "*", "*", "STARTED")
        while run.poll() is None:
            servers = servers_of(run.pid)
            seen |= servers
            if killed is None and servers and len(glob.glob(started)) == 1 and len(seen) == 1:
                killed = servers.pop()
                os.kill(killed, signal.SIGKILL)
            time.sleep(0.02)
        out, err = run.communicate()
        self.assertEqual(run.returncode, 0, out + err)
        self.assertIsNotNone(killed, "no server was seen at work")
        self.assertEqual(len(seen), 2, "a fresh server was started")
        self.assertEqual(self.imports(), b"".join(entry(name, b"entry of " + name.encode()) for name in names))
        self.assertEqual(living([tools]), {})
        self.assert_board_as_before()


if __name__ == "__main__":
    unittest.main()
