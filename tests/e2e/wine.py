"""The Windows program under Wine: its prefix, the Windows form of host paths, whole runs."""

import os
import secrets
import shutil
import subprocess

BRAQ_EXE = os.environ.get("BRAQ_EXE", "")
WINE_RUN = os.path.join(os.environ.get("BRAQ_SOURCE_DIR", ""), "scripts", "wine-run")
STAND_INS = os.environ.get("BRAQ_WINDOWS_STAND_INS", "")


def windows_path(path: str) -> str:
    """Wine's Z: drive is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineBoard:
    """A board's main directory under /tmp whose every folder name is a DOS name, so the
    catalogue can name its folders as Z:\\TMP\\BQxxxxxx\\..."""

    def __init__(self):
        self.root = "/tmp/bq" + secrets.token_hex(3)
        self.main = os.path.join(self.root, "MAIN")
        os.makedirs(self.main)
        self.log = os.path.join(self.root, "COMMANDS.LOG")
        self.imported = os.path.join(self.root, "IMPORTED.TMP")
        self.env = {
            "WINEPREFIX": os.environ["WINEPREFIX"],
            "WINEDEBUG": "-all",
            "HOME": os.environ.get("HOME", "/tmp"),
            "PATH": "/usr/bin:/bin",
            "LANG": "C.UTF-8",
            # Where cmd.exe finds the stand-in WCFILE.EXE.
            "WINEPATH": windows_path(STAND_INS),
            "COMMAND_LOG": windows_path(self.log),
            "IMPORTED": windows_path(self.imported),
        }

    def dos(self, *parts: str) -> bytes:
        """The DOS path of a folder below the board's root, with a closing backslash."""
        return (windows_path(os.path.join(self.root, *parts)) + "\\").upper().encode()

    def cleanup(self):
        for folder, _, files in os.walk(self.root):
            os.chmod(folder, 0o755)
            for name in files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o644)
        shutil.rmtree(self.root, ignore_errors=True)

    def folder(self, *parts: str) -> str:
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def main_file(self, name: str) -> str:
        return os.path.join(self.main, name)

    def read_imported(self) -> bytes:
        if not os.path.exists(self.imported):
            return b""
        with open(self.imported, "rb") as f:
            return f.read()

    def commands(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return f.read().decode("latin-1").splitlines()

    def run(self, *args, stdin=subprocess.DEVNULL, env=None, timeout=120, program=BRAQ_EXE):
        full = dict(self.env)
        full.update(env or {})
        return subprocess.run([WINE_RUN, program, *args], cwd=self.main,
                              env={k: v for k, v in full.items() if v is not None}, stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              start_new_session=True)

