"""Runs the built binary under a pseudo-terminal shown by a pyte screen.

`run_in_terminal` starts the binary as the session leader of a new 80 by 25
pty (so /dev/tty is that pty), feeds everything it writes to a pyte screen,
answers the terminal's cursor queries as a terminal would, and carries out
timed or text-triggered steps: keys to type or signals to send.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time
from dataclasses import dataclass, field

import pyte

BRAQ = os.environ.get("BRAQ", "")
COLUMNS = 80
ROWS = 25


class AnsweringScreen(pyte.Screen):
    """A pyte screen that sends its answers (cursor reports) back to the program."""

    def __init__(self, columns, lines, master):
        super().__init__(columns, lines)
        self.master = master

    def write_process_input(self, data):
        os.write(self.master, data.encode())


@dataclass
class Step:
    """One step of a run: when it happens and what it does.

    `when` is a text (the step waits until the screen shows it) or a number of
    seconds after the step before. `keys` are typed on the terminal; `signal`
    is sent to the program; `call` is called with the pty's slave descriptor
    (to look at the terminal's modes while the program runs).
    """
    when: object
    keys: bytes = b""
    signal: int = 0
    call: object = None


@dataclass
class TerminalRun:
    screen: pyte.Screen
    output: bytes                 # every byte the program wrote to the terminal
    status: int                   # exit code, or minus the signal's number
    modes_before: list = field(default_factory=list)
    modes_after: list = field(default_factory=list)
    steps_done: int = 0

    def rows(self):
        return self.screen.display

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def cell(self, row, column):
        """The pyte character at a 1-based row and column."""
        return self.screen.buffer[row - 1][column - 1]


def built_with_sanitizers():
    """True when the binary under test is the sanitizer build."""
    cache = os.path.join(os.environ.get("BRAQ_BUILD_DIR", ""), "CMakeCache.txt")
    if not os.path.exists(cache):
        return False
    with open(cache) as f:
        return "BRAQ_SANITIZE:BOOL=ON" in f.read()


def type_ahead(keys):
    """A step that types keys before the program has started."""
    return Step(when=None, keys=keys)


def _become_terminal_session():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def open_terminal(rows=ROWS, columns=COLUMNS):
    """A fresh pty that reports the given size: (master, slave)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    return master, slave


def _end_at_terminal(process, master, slave):
    """The program killed if it still runs, the pty closed."""
    if process.poll() is None:
        process.kill()
    process.wait()
    os.close(master)
    os.close(slave)


def start_at_terminal(args, slave, env, cwd=None, stdout=None, stdin=None):
    """The binary started as the session leader of the pty's slave, so /dev/tty is that pty;
    `stdout`/`stdin`, when given, replace the terminal for that stream."""
    return subprocess.Popen(
        [BRAQ, *args], cwd=cwd, env=env,
        stdin=stdin if stdin is not None else slave,
        stdout=stdout if stdout is not None else slave,
        stderr=slave, preexec_fn=_become_terminal_session, close_fds=True)


def run_in_terminal(args=(), env=None, cwd=None, steps=(), stdout=None, stdin=None,
                    prefill=b"", timeout=60, rows=ROWS, columns=COLUMNS):
    """Runs the binary with `args` under a fresh pty and returns a TerminalRun.

    `env` replaces the environment (TERM=xterm and LANG=C.UTF-8 unless given).
    `stdout`/`stdin`, when given, are file objects that replace the terminal for
    that stream. `prefill` is shown on the screen before the program starts, as
    what was on the user's terminal. Steps run in order; when the program ends
    the steps left are dropped.
    """
    master, slave = open_terminal(rows, columns)
    screen = AnsweringScreen(columns, rows, master)
    stream = pyte.ByteStream(screen)
    stream.feed(prefill)
    modes_before = termios.tcgetattr(slave)
    full_env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8"}
    full_env.update(env or {})
    full_env = {k: v for k, v in full_env.items() if v is not None}

    steps = list(steps)
    for step in steps:
        if step.when is None:
            os.write(master, step.keys)
    steps = [step for step in steps if step.when is not None]

    process = start_at_terminal(args, slave, full_env, cwd=cwd, stdout=stdout, stdin=stdin)

    output = bytearray()
    deadline = time.monotonic() + timeout
    step_started = time.monotonic()
    done = 0

    def read_some(wait):
        ready, _, _ = select.select([master], [], [], wait)
        if not ready:
            return False
        try:
            data = os.read(master, 65536)
        except OSError:
            return False
        output.extend(data)
        stream.feed(data)
        return bool(data)

    try:
        while process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n" +
                                     "\n".join(screen.display))
            read_some(0.02)
            if done < len(steps):
                step = steps[done]
                if isinstance(step.when, str):
                    due = step.when in "\n".join(screen.display)
                else:
                    due = time.monotonic() - step_started >= step.when
                if due:
                    if step.keys:
                        os.write(master, step.keys)
                    if step.call:
                        step.call(slave)
                    if step.signal:
                        process.send_signal(step.signal)
                    done += 1
                    step_started = time.monotonic()
        while read_some(0.1):
            pass
        modes_after = termios.tcgetattr(slave)
    finally:
        _end_at_terminal(process, master, slave)
    return TerminalRun(screen=screen, output=bytes(output), status=process.returncode,
                       modes_before=modes_before, modes_after=modes_after, steps_done=done)


def run_at_terminal_of_size(rows, columns, args, env, cwd=None):
    """The binary on a pty that reports the given size, without a screen emulator (one that
    size would not fit); gives the exit status and what the program wrote."""
    master, slave = open_terminal(rows, columns)
    process = start_at_terminal(args, slave, env, cwd=cwd)
    output = bytearray()
    try:
        while process.poll() is None or select.select([master], [], [], 0.1)[0]:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    output += os.read(master, 1 << 16)
                except OSError:
                    break
    finally:
        _end_at_terminal(process, master, slave)
    return process.returncode, bytes(output)


def keys_until_end(first_when, keys, repeat_every=0.3, times=20):
    """A key typed at `first_when`, then again now and then until the program ends."""
    return [Step(first_when, keys)] + [Step(repeat_every, keys) for _ in range(times)]


__all__ = ["BRAQ", "COLUMNS", "ROWS", "Step", "TerminalRun", "run_in_terminal", "open_terminal",
           "start_at_terminal", "run_at_terminal_of_size", "type_ahead", "keys_until_end", "signal"]
