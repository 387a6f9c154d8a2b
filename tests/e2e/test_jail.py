"""What an archiver taken over by an upload can still reach from the jail: a stand-in first on
the adapters' PATH, run by the real ARJ adapter in whole runs of the built binary, looks for
descriptors, files, variables, capabilities and processes, and writes down what it got as the
description, that is into BRAQ.TMP."""

import glob
import os
import signal
import socket
import subprocess
import time
import unittest

from board import entry
from test_adapters import ADAPTERS
from test_hostile_uploads import BRAQ, BoardCase

# The probe: only the shell's own commands (one grep aside), so it starts almost nothing.
STAND_IN_PROBE_ARJ = r"""#!/bin/bash
out=''
note() { out+="$1"$'\r\n'; }
slurp() { text=''; IFS= read -r -d '' text; return 0; }
for ((fd = 3; fd < 255; fd++)); do [ -L /proc/self/fd/$fd ] && note "fd $fd open"; done
{ printf leak >&7; } 2>/dev/null && note "fd 7 written"
for file in "$4" "$KEY" "$BESIDE" "$OTHER_AREA" /etc/shadow; do
  if slurp < "$file" 2>/dev/null; then note "read ${file##*/}: ${text%%$'\n'*}"; else note "read ${file##*/} refused"; fi
done
for name in "$BOARD"/*; do note "listed ${name##*/}"; done
while IFS= read -r -d '' variable; do note "env $variable"; done < /proc/self/environ
grep -qs -- "$SECRET" /proc/[0-9]*/environ && note "secret seen"
kill -0 "$PPID" 2>/dev/null && note "adapter signalled"
while read -r name value; do case $name in Cap*) note "$name $value" ;; esac; done < /proc/self/status
printf '%s' "$out" > FILE_ID.DIZ
"""

# A WCFILE that keeps the import list and writes down the descriptors above the standard three
# that braq gave it.
STAND_IN_FD_WCFILE = r"""#!/bin/bash
cp BRAQ.TMP "$IMPORTED"
fds=''
for ((fd = 3; fd < 255; fd++)); do [ -L /proc/self/fd/$fd ] && fds+="$fd "; done
printf '%s' "$fds" > "$IMPORTED.fds"
"""

# Tries to start 300 processes that stay; the description says how many it started.
STAND_IN_FORKING_ARJ = r"""#!/usr/bin/python3
import os, time
started = 0
for _ in range(300):
    try:
        pid = os.fork()
    except OSError:
        continue
    if pid == 0:
        time.sleep(60)
        os._exit(0)
    started += 1
served = "/braq-server-" in os.getcwd()
with open("FILE_ID.DIZ", "w") as f:
    f.write("started %d %s\r\n" % (started, "served" if served else "per line"))
"""

# A slow archiver that leaves a child of its own running: it delivers three seconds on.
STAND_IN_SLOW_ARJ = r"""#!/bin/bash
(exec -a "$TOKEN" sleep 60) &
: > STARTED
sleep 3
printf 'late\r\n' > FILE_ID.DIZ
"""


def landlock_abi():
    """The kernel's Landlock ABI, 0 without Landlock."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    abi = libc.syscall(444, None, ctypes.c_size_t(0), ctypes.c_uint32(1))  # landlock_create_ruleset
    return max(abi, 0)


def living(marks):
    """Living processes whose command line holds one of `marks`: number -> command line."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = f.read().replace(b"\0", b" ").decode(errors="replace")
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and any(mark in line for mark in marks):
            found[int(pid)] = line
    return found


def processes_within(folder):
    """Living processes whose current directory is `folder` or beneath it: number -> command."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            where = os.readlink("/proc/%s/cwd" % pid)
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if state != "Z" and (where == folder or where.startswith(folder + "/")):
            found[int(pid)] = command
    return found


def description_lines(imported, archive):
    """The text lines of `archive`'s entry in the import list, without the padding."""
    lines, inside = [], False
    for line in imported.split(b"\r\n"):
        if line.startswith(archive.encode()):
            inside = True
        elif line[:1] != b" ":
            inside = False
        if inside:
            lines.append(line[14:].rstrip().decode(errors="replace"))
    return lines


class ProbeTest(BoardCase):
    def test_the_tool_reaches_nothing_of_the_caller_or_the_board(self):
        home = os.path.join(self.root, "home")
        os.makedirs(os.path.join(home, ".ssh"))
        key = os.path.join(home, ".ssh", "id_ed25519")
        with open(key, "w") as f:
            f.write("KEY-SECRET\n")
        os.chmod(key, 0o600)
        beside = os.path.join(self.work, "USERS.DAT")
        with open(beside, "w") as f:
            f.write("BOARD-SECRET\n")
        other_area = os.path.join(self.root, "other")
        os.makedirs(other_area)
        with open(os.path.join(other_area, "PRIVATE.ZIP"), "w") as f:
            f.write("AREA-SECRET\n")
        with open(os.path.join(self.files, "PROBE.ARJ"), "w") as f:
            f.write("archive bytes\n")
        secret = "TOKEN-%d" % os.getpid()
        self.stand_in("arj", STAND_IN_PROBE_ARJ, KEY=key, BESIDE=beside, BOARD=self.work, SECRET=secret,
                      OTHER_AREA=os.path.join(other_area, "PRIVATE.ZIP"))
        self.stand_in("WCFILE", STAND_IN_FD_WCFILE)
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller_socket = socket.create_connection(listener.getsockname())
        self.addCleanup(caller_socket.close)
        accepted, _ = listener.accept()
        self.addCleanup(accepted.close)
        accepted.setblocking(False)
        caller_file = open(key, "rb")
        self.addCleanup(caller_file.close)

        def caller_descriptors():
            os.dup2(caller_socket.fileno(), 7)
            os.dup2(caller_file.fileno(), 8)

        env = dict(self.env, HOME=home, SECRET_TOKEN=secret)
        result = subprocess.run([BRAQ, "1", "ARJ"], cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120, preexec_fn=caller_descriptors,
                                close_fds=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        imported = self.imports()
        lines = description_lines(imported, "PROBE.ARJ")
        self.assertTrue(lines, imported)
        for mark in (b"KEY-SECRET", b"BOARD-SECRET", b"AREA-SECRET", secret.encode(), b"root:"):
            self.assertNotIn(mark, imported)

        with self.subTest("descriptors"):
            self.assertEqual([line for line in lines if line.startswith("fd ")], [])
            with self.assertRaises(BlockingIOError):
                accepted.recv(16)
            with open(self.imported + ".fds") as f:
                wcfile_fds = f.read().split()
            self.assertNotIn("7", wcfile_fds)
            self.assertNotIn("8", wcfile_fds)
        with self.subTest("reads"):
            self.assertIn("read PROBE.ARJ: archive bytes", lines)
            for name in ("id_ed25519", "USERS.DAT", "PRIVATE.ZIP"):
                self.assertIn("read %s refused" % name, lines)
            if os.access("/etc/shadow", os.R_OK):
                self.assertIn("read shadow refused", lines)
            self.assertEqual([line for line in lines if line.startswith("listed ")], ["listed *"])
        with self.subTest("environment"):
            variables = dict(line[4:].split("=", 1) for line in lines if line.startswith("env "))
            self.assertEqual(sorted(variables), ["HOME", "LANG", "LC_ALL", "PATH", "TMPDIR", "TZ"])
            # The tool's private folder, beneath its worker's folder in the extraction server's.
            for name in ("HOME", "TMPDIR"):
                self.assertRegex(variables[name], "^%s/braq-server-[^/]+/[0-9]+/" % self.tmp)
            self.assertNotIn("secret seen", lines)  # others' environment is kept from /proc too
        if landlock_abi() >= 6:
            with self.subTest("signals"):
                self.assertNotIn("adapter signalled", lines)
        with self.subTest("capabilities"):
            capabilities = dict(line.split() for line in lines if line.startswith("Cap"))
            names = ["CapEff:", "CapPrm:", "CapAmb:", "CapInh:"] + (["CapBnd:"] if os.geteuid() == 0 else [])
            for name in names:
                self.assertEqual(int(capabilities[name], 16), 0, capabilities)
        self.assertEqual(sorted(os.listdir(self.work)), ["FILEAREA.DAT", "FILES", "USERS.DAT"])
        self.assertEqual(os.listdir(self.tmp), [])


# An ARJ that does not serve: started as an extraction server it only ends, so braq starts it for
# each line, and it runs the real adapter.
STAND_IN_UNSERVING_ADAPTER = r"""#!/bin/sh
[ $# -eq 0 ] && exit 1
exec "$ADAPTERS/ARJ" "$@"
"""


def unserving_adapters(case):
    """A folder for BRAQ_ADAPTERS whose ARJ does not serve: the route of one adapter per line."""
    folder = os.path.join(case.root, "adapters")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ARJ"), "w") as f:
        f.write(STAND_IN_UNSERVING_ADAPTER.replace("$ADAPTERS", ADAPTERS))
    os.chmod(os.path.join(folder, "ARJ"), 0o755)
    return folder


class ProcessLimitTest(BoardCase):
    def test_a_tool_starts_only_a_few_processes_and_none_stays(self):
        tools = self.stand_in("arj", STAND_IN_FORKING_ARJ)
        open(os.path.join(self.files, "FORKS.ARJ"), "wb").close()
        for route, env in (("served", self.env), ("per line", dict(self.env, BRAQ_ADAPTERS=unserving_adapters(self)))):
            with self.subTest(route):
                result, _ = self.run_braq("ARJ", env=env)
                started = description_lines(self.imports(), "FORKS.ARJ")
                self.assertEqual(len(started), 1, result.stderr)
                count = int(started[0].split()[1])
                self.assertGreaterEqual(count, 1)
                self.assertLessEqual(count, 8)
                self.assertEqual(started[0].split(None, 2)[2], route)
                self.assertEqual(living([tools]), {})
                self.assert_board_as_before()


# An interpreter named by COMSPEC that runs the adapter as a child of its own and waits for it,
# so that the adapter's parent outlives braq: only the run's hold tells it the run has ended.
STAND_IN_WAITING_INTERPRETER = r"""#!/bin/sh
"$ADAPTERS/ARJ" e "$ARCHIVE" FILE_ID.DIZ DESC.SDI
exit 0
"""


class KilledRunTest(BoardCase):
    def test_nothing_is_delivered_after_braq_is_killed(self):
        token = "braq-slow-" + os.path.basename(self.root)
        tools = self.stand_in("arj", STAND_IN_SLOW_ARJ, TOKEN=token)
        archive = os.path.join(self.files, "SLOW.ARJ")
        open(archive, "wb").close()
        interpreter = os.path.join(self.stand_in("interpreter", STAND_IN_WAITING_INTERPRETER,
                                                 ADAPTERS=ADAPTERS, ARCHIVE=archive), "interpreter")
        marks = [tools, token, archive]
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL) for pid in living(marks)])
        # The tool's work folder: beneath the extraction server's worker's, or beneath the adapter's
        # private folder where the adapter runs for the line.
        served = os.path.join(self.tmp, "braq-server-*", "*", "*", "*", "STARTED")
        per_line = os.path.join(self.tmp, "*", "*", "STARTED")
        routes = [("the built-in interpreter, served", self.env, served),
                  ("the built-in interpreter, one adapter per line",
                   dict(self.env, BRAQ_ADAPTERS=unserving_adapters(self)), per_line),
                  ("an interpreter that outlives braq", dict(self.env, COMSPEC=interpreter), per_line)]
        for label, env, started in routes:
            with self.subTest(label):
                run = subprocess.Popen([BRAQ, "1", "ARJ"], cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(run.wait)
                self.addCleanup(run.kill)
                deadline = time.monotonic() + 30
                while not glob.glob(started):
                    self.assertLess(time.monotonic(), deadline, "the stand-in never started")
                    time.sleep(0.05)
                run.send_signal(signal.SIGKILL)
                run.wait()
                # Once nothing of the run lives, nothing can deliver any more: whatever the
                # stand-in or its adapter would have left is in the board directory by then, and
                # an extraction server has removed its folder.
                deadline = time.monotonic() + 60
                while living(marks) or processes_within(self.root):
                    self.assertLess(time.monotonic(), deadline, "the run's extractor lives on")
                    time.sleep(0.05)
                self.assertEqual(sorted(os.listdir(self.work)), ["FILEAREA.DAT", "FILES"])
                self.assertEqual(os.listdir(self.tmp), [])


if __name__ == "__main__":
    unittest.main()
