"""A temporary board for whole runs: FILEAREA.DAT, archive folders, stand-in programs."""

import contextlib
import os
import shutil
import stat
import subprocess
import tempfile

from braqtest import BRAQ, run_in_terminal

RECORD_LENGTH = 303

# The adapters' exit codes for what came of an archive (src/harvest/extractors.h).
FAILED, ENCRYPTED, OVER_LIMIT, DAMAGED, UNDELIVERED = 1, 40, 41, 42, 43


def area_string(text: bytes, room: int, length=None) -> bytes:
    """One length byte and a fixed room."""
    length = len(text) if length is None else length
    return bytes([length]) + text[:room].ljust(room, b"\0")


def area_record(name=b"", primary=b"", secondaries=(b"", b"", b"")) -> bytes:
    record = area_string(name, 30) + area_string(primary, 67)
    for path in secondaries:
        record += area_string(path, 67)
    assert len(record) == RECORD_LENGTH
    return record


# A command interpreter that keeps the contract the program relies on: it logs
# each line, writes the description members a test archive holds into the
# current directory (the members live in $FIXTURES/<archive name>/), runs the archive's
# misbehaviour ($FIXTURES/<archive name>.sh) and then AFTER_EXTRACT, and keeps
# a copy of BRAQ.TMP when asked to import it.
STAND_IN_INTERPRETER = r"""#!/bin/sh
[ "$1" = "/C" ] || { echo "bad switch $1" >&2; exit 2; }
printf '%s\n' "$2" >> "$COMMAND_LOG"
set -f
set -- $2
case "$1" in
  WCFILE) [ -f BRAQ.TMP ] && cat BRAQ.TMP >> "$IMPORTED" ;;
  *) for word; do [ "$word" = FILE_ID.DIZ ] && break; archive=$word; done
     name=${archive##*\\}
     [ -f "$FIXTURES/$name.say" ] && cat "$FIXTURES/$name.say"
     [ -f "$FIXTURES/$name.sleep" ] && sleep "$(cat "$FIXTURES/$name.sleep")"
     set +f
     if [ -d "$FIXTURES/$name" ]; then cp -P "$FIXTURES/$name"/* . 2>/dev/null; fi
     [ -f "$FIXTURES/$name.sh" ] && sh "$FIXTURES/$name.sh"
     [ -n "$AFTER_EXTRACT" ] && sh -c "$AFTER_EXTRACT" ;;
esac
exit 0
"""


def import_stand_in(folder, imported):
    """A WCFILE in `folder` that appends the import list it is given to the file `imported`;
    returns the plain environment with `folder` first on PATH."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "WCFILE")
    with open(path, "w") as f:
        f.write("#!/bin/sh\ncat BRAQ.TMP >> '%s'\n" % imported)
    os.chmod(path, 0o755)
    return {"PATH": folder + ":/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/tmp"}


def entry(name: str, *lines: bytes) -> bytes:
    """An import entry as the program writes it: the name column, the first line cut to 60, the
    others to 72, each padded and ended with CR LF."""
    out = name.encode().ljust(14) + lines[0][:72].ljust(72)[:60] + b"\r\n"
    for line in lines[1:]:
        out += b" " * 14 + line[:72].ljust(72) + b"\r\n"
    return out


class Board:
    """A board's main directory with drives, archives and stand-in programs.

    By default the commands go through a stand-in interpreter named by COMSPEC. With
    `built_in=True` COMSPEC is unset, so the program's own interpreter runs them and finds the
    programs `program` writes into bin/, first on PATH.
    """

    def __init__(self, built_in=False):
        self.root = tempfile.mkdtemp(prefix="braq-board-")
        os.chmod(self.root, 0o755)  # runs as an unprivileged user must get in
        self.main = os.path.join(self.root, "main")
        self.fixtures = os.path.join(self.root, "fixtures")
        self.bin = os.path.join(self.root, "bin")
        self.log = os.path.join(self.root, "commands.log")
        self.imported = os.path.join(self.root, "imported.tmp")
        for folder in (self.main, self.fixtures, self.bin, os.path.join(self.root, "no-adapters")):
            os.makedirs(folder)
        self.interpreter = os.path.join(self.root, "interpreter")
        self.write_program(self.interpreter, STAND_IN_INTERPRETER)
        self.env = {
            "PATH": (self.bin + ":" if built_in else "") + "/usr/bin:/bin",
            "HOME": self.root,
            "LANG": "C.UTF-8",
            "COMSPEC": None if built_in else self.interpreter,
            "COMMAND_LOG": self.log,
            "IMPORTED": self.imported,
            "FIXTURES": self.fixtures,
            "BRAQ_DRIVE_C": self.root,
            "BRAQ_ADAPTERS": os.path.join(self.root, "no-adapters"),
        }

    def cleanup(self):
        for folder, _, files in os.walk(self.root):
            with contextlib.suppress(OSError):
                os.chmod(folder, 0o755)
            for name in files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    with contextlib.suppress(OSError):
                        os.chmod(path, 0o644)
        shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def write_program(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def program(self, name, text, folder=None):
        """A program the built-in interpreter finds: in bin/, or in the folder given."""
        return self.write_program(os.path.join(folder or self.bin, name), text)

    def catalogue(self, *records: bytes, tail: bytes = b""):
        with open(os.path.join(self.main, "FILEAREA.DAT"), "wb") as f:
            f.write(b"".join(records) + tail)

    def archive(self, folder: str, name: str, members=None, misbehaviour=None):
        """An archive file in a folder below the drive root, with the members its extraction
        yields; `misbehaviour` is shell text the stand-in runs after it has copied them."""
        directory = os.path.join(self.root, folder)
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, name), "wb") as f:
            f.write(b"test archive")
        fixture = os.path.join(self.fixtures, name.upper())
        os.makedirs(fixture, exist_ok=True)
        for member, content in (members or {}).items():
            with open(os.path.join(fixture, member), "wb") as f:
                f.write(content)
        if misbehaviour:
            with open(os.path.join(self.fixtures, name.upper() + ".sh"), "w") as f:
                f.write(misbehaviour + "\n")

    def extraction_says(self, name: str, text: bytes):
        """What the stand-in writes to its standard output while it extracts this archive."""
        with open(os.path.join(self.fixtures, name + ".say"), "wb") as f:
            f.write(text)

    def extraction_takes(self, name: str, seconds: float):
        with open(os.path.join(self.fixtures, name + ".sleep"), "w") as f:
            f.write(str(seconds))

    def main_file(self, name):
        return os.path.join(self.main, name)

    @staticmethod
    def read(path, missing=None):
        if missing is not None and not os.path.exists(path):
            return missing
        with open(path, "rb") as f:
            return f.read()

    def commands(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return f.read().decode("latin-1").splitlines()

    def full_env(self, env=None):
        full = dict(self.env)
        full.update(env or {})
        return {k: v for k, v in full.items() if v is not None}

    def run(self, *args, stdin=subprocess.DEVNULL, env=None, preexec_fn=None, timeout=60,
            program=BRAQ):
        """The binary with output redirected and no controlling terminal (a session of its own
        unless `preexec_fn` makes one)."""
        return subprocess.run([program, *args], cwd=self.main, env=self.full_env(env), stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              preexec_fn=preexec_fn, start_new_session=preexec_fn is None)

    def run_at_terminal(self, *args, steps=(), env=None, timeout=60):
        return run_in_terminal(args, env=self.full_env(env), cwd=self.main, steps=steps,
                               timeout=timeout)


def utilities_board(b):
    """Area 4, UTILITIES: two ARJ archives in C:\\FILES\\UTIL\\ (stored in small letters) and
    secondary path 1 D:\\MORE\\ without any."""
    b.catalogue(*[area_record(b"AREA %d" % n, b"c:\\files\\") for n in range(1, 4)],
                area_record(b"UTILITIES", b"c:\\files\\util\\", (b"D:\\MORE\\", b"", b"")))
    b.archive("files/util", "TOOLS.ARJ", {"FILE_ID.DIZ": b"Tool box\r\nSecond line\r\n"})
    b.archive("files/util", "arc1.arj", {"DESC.SDI": b"Desc \xb0\xb1\xb2 kept\r\n"})
    os.makedirs(os.path.join(b.root, "more", "MORE"))
    b.env["BRAQ_DRIVE_D"] = os.path.join(b.root, "more")


def living(pid):
    """The process is there and not a zombie waiting to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def read_only(path):
    os.chmod(path, os.stat(path).st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
