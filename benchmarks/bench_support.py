"""What the benchmark scripts share: a one-area catalogue and a timed run."""

import subprocess
import time


def area_record(primary: bytes) -> bytes:
    """A FILEAREA.DAT record of area BENCH with the given primary path and no secondary ones."""
    field = lambda text, room: bytes([len(text)]) + text.ljust(room, b"\0")  # noqa: E731
    return field(b"BENCH", 30) + field(primary, 67) + field(b"", 67) * 3


def timed(command, cwd, env, stdin=subprocess.DEVNULL):
    """Seconds the command takes, its output discarded."""
    start = time.monotonic()
    subprocess.run(command, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start
