"""The small DOS programs of tests/e2e/dos, built with nasm into .COM files."""

import os
import shutil
import subprocess

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dos")
NASM = shutil.which("nasm", path="/usr/bin:/bin")
DOSBOX = shutil.which("dosbox", path="/usr/bin:/bin:/usr/games")


def build(program: str, path: str):
    """Assembles dos/<program>.asm into the file `path`."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([NASM, "-f", "bin", "-o", path, os.path.join(SOURCES, program + ".asm")],
                   check=True)


def side_lines(path: str):
    """What the side program wrote: pairs (command tail, current directory), one per run."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    assert lines[-1] == b"", lines
    pairs = []
    for tail, directory in zip(lines[0:-1:2], lines[1:-1:2]):
        assert tail.startswith(b"T:") and directory.startswith(b"D:"), (tail, directory)
        pairs.append((tail[2:], directory[2:]))
    return pairs
