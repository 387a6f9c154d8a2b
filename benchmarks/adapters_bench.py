#!/usr/bin/python3
"""Wall time of a whole braq run over 1,000 archives beside a shell loop that
runs the archiver itself over the same archives, and the time and peak resident
size of a run over a ZIP bomb (600 MiB of zeros) beside an ordinary ZIP; prints
figures only.

    BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/adapters_bench.py [count]
"""

import os
import shutil
import zlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import area_record, timed  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import archive_writers  # noqa: E402

BUILD = os.path.abspath(os.environ.get("BRAQ_BUILD_DIR", "build"))
BRAQ = os.path.join(BUILD, "braq")
ADAPTERS = os.path.join(BUILD, "libexec", "braq")
DIZ = b"A benchmark archive\r\nwith a two-line description\r\n"

# type: how one archive is made, the adapter, its switch, the plain tool loop's command.
TYPES = {
    "ZIP": (["zip", "-q", "{a}", "FILE_ID.DIZ", "OTHER.TXT"], "PKUNZIP", "",
            'unzip -qq -o -C "$a" FILE_ID.DIZ DESC.SDI'),
    "ARJ": (["arj", "a", "-y", "{a}", "FILE_ID.DIZ", "OTHER.TXT"], "ARJ", "e",
            'arj e -y "$a" FILE_ID.DIZ DESC.SDI'),
    "LZH": (["jlha", "a", "{a}", "FILE_ID.DIZ", "OTHER.TXT"], "LHA", "e",
            'lhasa eqf "$a" file_id.diz desc.sdi'),
}


def bench(kind, count, root):
    make, adapter, switch, loop = TYPES[kind]
    board = os.path.join(root, kind)
    files = os.path.join(board, "FILES")
    os.makedirs(files)
    source = os.path.join(root, kind + "-source")
    os.makedirs(source)
    with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as f:
        f.write(DIZ)
    with open(os.path.join(source, "OTHER.TXT"), "wb") as f:
        f.write(os.urandom(20000).hex().encode())
    model = os.path.join(source, "MODEL." + kind)
    subprocess.run([part.replace("{a}", model) for part in make], cwd=source, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for i in range(count):
        shutil.copyfile(model, os.path.join(files, "A%05d.%s" % (i, kind)))
    with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
        f.write(area_record(b"FILES\\"))
    tools = os.path.join(root, "tools")
    os.makedirs(tools, exist_ok=True)
    with open(os.path.join(tools, "WCFILE"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(tools, "WCFILE"), 0o755)
    env = {"PATH": tools + ":/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": root, "TMPDIR": root}

    out = os.path.join(root, kind + "-out")
    os.makedirs(out)
    tool_loop = timed(["sh", "-c", 'for a in "$0"/*; do %s; done' % loop, files], out, env)
    adapter_loop = timed(["sh", "-c", 'for a in "$0"/*; do "$1" %s "$a" FILE_ID.DIZ DESC.SDI; done' % switch,
                          files, os.path.join(ADAPTERS, adapter)], out, env)
    # The run reads its key polls from standard input: blanks, never ESC, never the end.
    keys = os.path.join(root, "keys")
    with open(keys, "wb") as f:
        f.write(b" " * (count + 10))
    with open(keys, "rb") as stdin:
        whole_run = timed([BRAQ, "1", kind], board, env, stdin)
    print("%s  %5d archives:  %-8s loop %6.2f s   adapter loop %6.2f s   braq run %6.2f s   "
          "braq / %s loop %.2f" % (kind, count, loop.split()[0], tool_loop, adapter_loop, whole_run,
                                   loop.split()[0], whole_run / tool_loop))


def bench_bomb(root, megabytes=600):
    board = os.path.join(root, "BOMB")
    files = os.path.join(board, "FILES")
    os.makedirs(files)
    with open(os.path.join(files, "BOMB.ZIP"), "wb") as f:
        f.write(archive_writers.zip_bomb(b"FILE_ID.DIZ", megabytes))
    with open(os.path.join(files, "GOOD.ZIP"), "wb") as f:
        f.write(archive_writers.zip_archive([(b"FILE_ID.DIZ", 0, DIZ, zlib.crc32(DIZ), len(DIZ))]))
    with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
        f.write(area_record(b"FILES\\"))
    env = {"PATH": os.path.join(root, "tools") + ":/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": root,
           "TMPDIR": root}
    figures = os.path.join(root, "bomb-figures")
    # /usr/bin/time: the peak of braq and of every program it started, as the kernel counts it.
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", figures, BRAQ, "1", "ZIP"], cwd=board, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(figures) as f:
        seconds, kilobytes = f.read().split()[-2:]
    print("ZIP bomb (%d MiB member) beside an ordinary ZIP:  braq run %.2f s, peak resident size %.1f MB"
          % (megabytes, float(seconds), int(kilobytes) / 1024))


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    root = tempfile.mkdtemp(prefix="braq-bench-")
    try:
        for kind in TYPES:
            bench(kind, count, root)
        bench_bomb(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
