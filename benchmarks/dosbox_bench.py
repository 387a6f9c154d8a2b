#!/usr/bin/python3
"""What a DOS program costs: whole braq runs over one archive whose WCFILE is a
DOS .COM run under DOSBox (headless), beside the same runs with a native WCFILE;
the difference is DOSBox's start-up and end per call. Also DOSBox alone with the
same kind of settings and nothing to run. Prints figures only.

    BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/dosbox_bench.py [rounds]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import area_record, timed  # noqa: E402

BUILD = os.path.abspath(os.environ.get("BRAQ_BUILD_DIR", "build"))
BRAQ = os.environ.get("BRAQ", os.path.join(BUILD, "braq"))
SIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "dos", "side.asm")


def median_of(rounds, command, cwd, env, before=None):
    times = []
    for _ in range(rounds):
        if before:
            before()
        times.append(timed(command, cwd, env))
    return statistics.median(times)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    dosbox = shutil.which("dosbox")
    if not dosbox or not shutil.which("nasm"):
        print("dosbox_bench: needs dosbox and nasm; nothing measured")
        return
    root = tempfile.mkdtemp(prefix="braq-dosbox-bench-")
    try:
        main_dir = os.path.join(root, "BBS")
        os.makedirs(os.path.join(root, "FILES"))
        os.makedirs(main_dir)
        with zipfile.ZipFile(os.path.join(root, "FILES", "ONE.ZIP"), "w") as z:
            z.writestr("FILE_ID.DIZ", b"one\r\n")
        with open(os.path.join(main_dir, "FILEAREA.DAT"), "wb") as f:
            f.write(area_record(b"C:\\FILES\\"))
        native = os.path.join(root, "bin")
        os.makedirs(native)
        with open(os.path.join(native, "wcfile"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(native, "wcfile"), 0o755)
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": root, "TMPDIR": root,
               "BRAQ_DRIVE_C": root, "BRAQ_ADAPTERS": os.path.join(BUILD, "libexec", "braq")}
        command = [BRAQ, "1", "ZIP"]
        native_env = dict(env, PATH=native + ":/usr/bin:/bin")
        native_run = median_of(rounds, command, main_dir, native_env)
        subprocess.run(["nasm", "-f", "bin", "-o", os.path.join(main_dir, "WCFILE.COM"), SIDE], check=True)
        dos_run = median_of(rounds, command, main_dir, env)

        settings = os.path.join(root, "bare.conf")
        with open(settings, "w") as f:
            f.write("[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n[autoexec]\nexit\n")
        bare_env = dict(env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        bare = median_of(rounds, [dosbox, "-conf", settings], root, bare_env)

        print("dosbox_bench: medians of %d runs" % rounds)
        print("  braq run, native WCFILE:            %6.3f s" % native_run)
        print("  braq run, WCFILE.COM under DOSBox:  %6.3f s" % dos_run)
        print("  DOSBox per call (difference):       %6.3f s" % (dos_run - native_run))
        print("  DOSBox alone, nothing to run:       %6.3f s" % bare)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
