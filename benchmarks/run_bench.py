#!/usr/bin/python3
"""What the program's own command interpreter costs: a whole braq run over 2,000
archives whose extractor does nothing, beside a shell loop that starts the same
do-nothing program 2,000 times; the peak memory of a run over one 200 MB
FILE_ID.DIZ made of a single line, and over one made of short lines (past the entry's budget:
no entry); and a whole run over a directory of 30,000 archives among 30,000 other files, ended by
ESC after the first archive, beside `ls -f DIR | LC_ALL=C sort`. Prints figures only.

    BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/run_bench.py [count]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import area_record, timed  # noqa: E402

BUILD = os.path.abspath(os.environ.get("BRAQ_BUILD_DIR", "build"))
BRAQ = os.environ.get("BRAQ", os.path.join(BUILD, "braq"))
ROUNDS = 3
LISTED = 30000
LISTING_ROUNDS = 9

# The extractor and WCFILE: nothing at all, or, when told, a link to the prepared
# description for the extractor and a link to the import list for WCFILE.
STAND_IN = r"""
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char** argv) {
  const char* prepared = getenv("PREPARED_DIZ");
  const char* keep = getenv("KEEP_IMPORT");
  if (argc > 1 && strncmp(argv[1], "/D:", 3) == 0) return keep && link("BRAQ.TMP", keep) != 0;
  return prepared && link(prepared, "FILE_ID.DIZ") != 0;
}
"""


def board_with_area(root, main_name, area_folder):
    """A board directory whose area 1 is the folder `area_folder` beside it."""
    main = os.path.join(root, main_name)
    files = os.path.join(root, area_folder)
    os.makedirs(main)
    os.makedirs(files)
    with open(os.path.join(main, "FILEAREA.DAT"), "wb") as f:
        f.write(area_record(b"C:\\" + area_folder.encode() + b"\\"))
    return main, files


def make_board(root, count):
    main, files = board_with_area(root, "main", "FILES")
    for number in range(count):
        open(os.path.join(files, "A%04d.ZIP" % number), "wb").close()
    return main, files


def listing_run(root, env):
    """The listing as the sysop meets it: a whole run over a large directory (half of
    its archives in lower case), ended by ESC after the first archive."""
    main, files = board_with_area(root, "listing-main", "LISTING")
    for number in range(LISTED):
        name = "arc%05d.zip" if number % 2 == 0 else "ARC%05d.ZIP"
        open(os.path.join(files, name % number), "wb").close()
        open(os.path.join(files, "txt%05d.txt" % number), "wb").close()
    escape = os.path.join(root, "escape")
    with open(escape, "wb") as f:
        f.write(b"\x1b")
    with open(escape, "rb") as keys:
        first = subprocess.run([BRAQ, "1", "ZIP"], cwd=main, env=env, stdin=keys,
                               capture_output=True, check=False).stdout
    if b"Found %d files" % LISTED not in first or b"aborted" not in first:
        print("the ESC-aborted run did not list %d archives and stop" % LISTED)
    pipeline = "ls -f '%s' | LC_ALL=C sort > /dev/null" % files
    braq_times, pipeline_times = [], []
    for _ in range(LISTING_ROUNDS):
        with open(escape, "rb") as keys:
            braq_times.append(timed([BRAQ, "1", "ZIP"], main, env, stdin=keys))
        pipeline_times.append(timed(["/bin/sh", "-c", pipeline], main, env))
    run, shell = statistics.median(braq_times), statistics.median(pipeline_times)
    print("ESC-aborted run, %d archives among %d other files, median of %d rounds:"
          % (LISTED, LISTED, LISTING_ROUNDS))
    print("  braq %.1f ms   ls -f | LC_ALL=C sort %.1f ms   ratio %.2f"
          % (run * 1e3, shell * 1e3, run / shell))
    shutil.rmtree(files)


def peak_kilobytes(command, cwd, env):
    """The largest resident size of the command and what it waited for."""
    probe = ("import resource, subprocess, sys; "
             "subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, "
             "stderr=subprocess.DEVNULL); "
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run(["/usr/bin/python3", "-c", probe, *command], cwd=cwd, env=env,
                         capture_output=True, check=True)
    return int(out.stdout)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    root = tempfile.mkdtemp(prefix="braq-run-bench-")
    try:
        bin_dir = os.path.join(root, "bin")
        os.makedirs(bin_dir)
        os.makedirs(os.path.join(root, "no-adapters"))
        source = os.path.join(root, "stand_in.c")
        with open(source, "w") as f:
            f.write(STAND_IN)
        subprocess.run(["cc", "-O2", "-o", os.path.join(bin_dir, "pkunzip"), source], check=True)
        shutil.copy(os.path.join(bin_dir, "pkunzip"), os.path.join(bin_dir, "wcfile"))
        main_dir, files = make_board(root, count)
        env = {"PATH": bin_dir + ":/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": root,
               "BRAQ_DRIVE_C": root, "BRAQ_ADAPTERS": os.path.join(root, "no-adapters")}
        loop = ('i=0; while [ $i -lt %d ]; do n=$(printf %%04d $i); '
                'pkunzip "%s/A$n.ZIP" FILE_ID.DIZ DESC.SDI > /dev/null; i=$((i+1)); done' % (count, files))
        # printf is a builtin of the shell, so the loop starts one process per archive too.
        braq_times, loop_times = [], []
        for _ in range(ROUNDS):
            braq_times.append(timed([BRAQ, "1", "ZIP"], main_dir, env))
            loop_times.append(timed(["/bin/sh", "-c", loop], main_dir, env))
        best_braq, best_loop = min(braq_times), min(loop_times)
        print("archives: %d, best of %d rounds" % (count, ROUNDS))
        print("braq run, built-in interpreter: %.3f s (%.0f us per archive)"
              % (best_braq, best_braq / count * 1e6))
        print("shell loop, same stand-in:      %.3f s (%.0f us per archive)"
              % (best_loop, best_loop / count * 1e6))
        print("ratio braq / shell loop:        %.3f" % (best_braq / best_loop))

        shutil.rmtree(files)
        os.makedirs(files)
        open(os.path.join(files, "BIG.ZIP"), "wb").close()
        prepared = os.path.join(root, "prepared.diz")
        with open(prepared, "wb") as f:
            chunk = b"x" * (1 << 20)
            for _ in range(200):
                f.write(chunk)
            f.write(b"\r\n")
        kept = os.path.join(root, "imported")
        big_env = dict(env, PREPARED_DIZ=prepared, KEEP_IMPORT=kept)
        kilobytes = peak_kilobytes([BRAQ, "1", "ZIP"], main_dir, big_env)
        print("peak resident size, one 200 MB one-line FILE_ID.DIZ: %.1f MB" % (kilobytes / 1024))
        imported = os.path.getsize(kept) if os.path.exists(kept) else 0
        print("import entry of that run: %d bytes%s" % (imported, "" if imported else " (none: not read?)"))

        # Past the entry's budget the archive gets no entry: the cost must not grow with the file.
        with open(prepared, "wb") as f:
            chunk = b"ab\r\n" * (1 << 18)
            for _ in range(200):
                f.write(chunk)
        start = time.monotonic()
        kilobytes = peak_kilobytes([BRAQ, "1", "ZIP"], main_dir, big_env)
        print("200 MB FILE_ID.DIZ of 52 million short lines: %.3f s, peak resident size %.1f MB"
              % (time.monotonic() - start, kilobytes / 1024))

        listing_run(root, env)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
