#!/usr/bin/python3
"""The harvest against the archivers' own cost: whole braq runs over one area of small real
archives, in turn with a shell loop that runs the very tool braq's adapter runs over the same
archives, asking for the same members, into a folder of the same kind (braq, loop, braq, loop
...). Per row the seconds of each (min, median, max) and the ratio braq / loop of each round
(min, median, max), beside the goal, which is printed, never checked. Rows: ZIP, LZH, ARJ, ARC
and ZOO, each serial (BRAQ_JOBS=1) and by default (no BRAQ_JOBS), and the floor: over the ZIP
area, a static stand-in adapter that reads nothing and only writes FILE_ID.DIZ, so what is left
is braq's own work and one start of a program per archive. All of it on every CPU, then pinned
to two (taskset -c 0,1). Last, a run over a ZIP bomb beside an ordinary ZIP: its time and the
peak resident size.

    BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/harvest_bench.py [most archives per row]
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import area_record, timed  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import archive_writers  # noqa: E402

ROUNDS = 5
VARIANTS = 4  # distinct archives of each type, copied in turn over its area
PINNED_CPUS = "0,1"
BOMB_MEGABYTES = 600

BUILD = os.path.abspath(os.environ.get("BRAQ_BUILD_DIR", "build"))
BRAQ = os.path.join(BUILD, "braq")
FLOOR_ADAPTERS = os.path.join(BUILD, "benchmarks", "floor_adapters")
MEMBERS = ["FILE_ID.DIZ", "README.TXT", "PROGRAM.COM"]
DIZ = b"A benchmark archive\r\nwith a two-line description\r\n"

# Per archive type: archives in its area; the archiver's command ({a}: the archive; the members
# follow), None where no Debian package writes the type (archive_writers does, members stored);
# the tool loop's command for one archive "$a"; the goals serial and with read-ahead. unar starts
# in about 20 ms, so ZOO's area is smaller.
TYPES = {
    "ZIP": (1000, ["zip", "-q", "-X", "{a}"], 'unzip -qq -o -C "$a" FILE_ID.DIZ DESC.SDI', (0.25, 0.08)),
    "LZH": (500, ["jlha", "a", "{a}"], 'lhasa eqf "$a" file_id.diz desc.sdi', (1.0, 0.3)),
    "ARJ": (500, ["arj", "a", "-y", "{a}"], 'arj e -p -y "$a" FILE_ID.DIZ DESC.SDI', (1.0, 0.3)),
    "ARC": (500, ["arc", "a", "{a}"], 'nomarch "$a" file_id.diz desc.sdi', (1.0, 0.3)),
    "ZOO": (100, None, 'unar -q -f -D -nr -k skip "$a" FILE_ID.DIZ DESC.SDI', (1.0, 0.3)),
}
# How braq runs: its extra environment and which goal applies.
MODES = [("BRAQ_JOBS=1", {"BRAQ_JOBS": "1"}, 0), ("default", {}, 1)]
ROW_FORMAT = "  %-18s %8s  %-23s %-23s %-20s %7s  %s"


class Row:
    def __init__(self, name, count, braq_env, goal):
        self.name, self.count, self.braq_env, self.goal = name, count, braq_env, goal
        self.braq, self.loop = [], []

    def print(self):
        ratios = [b / t for b, t in zip(self.braq, self.loop)]
        goal = "<= %.2f" % self.goal if self.goal is not None else "-"
        print(ROW_FORMAT % (self.name, self.count, spread(self.braq, 3), spread(self.loop, 3),
                            spread(ratios, 2), "%.2f" % (statistics.median(self.braq) / self.count * 1e3),
                            goal), flush=True)


def spread(values, digits):
    return " / ".join("%.*f" % (digits, value)
                      for value in (min(values), statistics.median(values), max(values)))


def member_data(variant):
    """FILE_ID.DIZ of a few lines, a text and a program of some KB each, unlike the other variants'."""
    chance = random.Random(variant)
    diz = b"".join(b"Upload %d of the benchmark, line %d\r\n" % (variant, line)
                   for line in range(1, 3 + variant % 3))
    words = [b"board", b"files", b"upload", b"sysop", b"archive", b"door", b"modem", b"node", b"the"]
    text = b"".join(b" ".join(chance.choice(words) for _ in range(11)) + b"\r\n"
                    for _ in range(60 + 40 * variant))
    return [diz, text, chance.randbytes(1500 + 1200 * variant)]


def make_area(root, kind, count):
    """The board folder of one type: FILEAREA.DAT and the area FILES of `count` archives."""
    archiver = TYPES[kind][1]
    board = os.path.join(root, kind)
    files = os.path.join(board, "FILES")
    os.makedirs(files)
    models = []
    for variant in range(VARIANTS):
        source = os.path.join(root, "%s-source-%d" % (kind, variant))
        os.makedirs(source)
        data = member_data(variant)
        for name, content in zip(MEMBERS, data):
            with open(os.path.join(source, name), "wb") as f:
                f.write(content)
        model = os.path.join(source, "MODEL." + kind)
        if archiver is None:
            with open(model, "wb") as f:
                f.write(archive_writers.zoo_archive([(n.encode(), d) for n, d in zip(MEMBERS, data)]))
        else:
            subprocess.run([part.replace("{a}", model) for part in archiver] + MEMBERS, cwd=source,
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        models.append(model)
    for number in range(count):
        shutil.copyfile(models[number % VARIANTS], os.path.join(files, "A%05d.%s" % (number, kind)))
    with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
        f.write(area_record(b"FILES\\"))
    return board


class Bench:
    """The folders one benchmark run shares: the stand-in WCFILE, which keeps the import list,
    the key polls (blanks, never ESC, never the end) and the tool loops' output."""

    def __init__(self, root, prefix):
        self.root, self.prefix = root, prefix
        tools = os.path.join(root, "tools")
        os.makedirs(tools, exist_ok=True)
        self.imported = os.path.join(root, "imported")
        with open(os.path.join(tools, "WCFILE"), "w") as f:
            f.write("#!/bin/sh\nexec cp BRAQ.TMP '%s'\n" % self.imported)
        os.chmod(os.path.join(tools, "WCFILE"), 0o755)
        self.env = {"PATH": tools + ":/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": root, "TMPDIR": root}
        self.keys = os.path.join(root, "keys")
        with open(self.keys, "wb") as f:
            f.write(b" " * 100000)

    def braq(self, board, kind, extra_env):
        with open(self.keys, "rb") as stdin:
            return timed(self.prefix + [BRAQ, "1", kind], board, dict(self.env, **extra_env), stdin)

    def loop(self, board, loop, out):
        script = 'for a in "$0"/*; do %s; done' % loop
        return timed(self.prefix + ["sh", "-c", script, os.path.join(board, "FILES")], out, self.env)

    def warm_up(self, board, kind, loop, out, rows):
        """One uncounted run of each, looked at: a benchmark of runs that fail measures nothing."""
        for row in rows:
            if os.path.exists(self.imported):
                os.remove(self.imported)
            self.braq(board, kind, row.braq_env)
            entries = 0
            if os.path.exists(self.imported):
                with open(self.imported, "rb") as f:
                    entries = sum(1 for line in f if not line.startswith(b" "))
            if entries != row.count:
                print("  %s: braq gave %d entries for %d archives" % (row.name, entries, row.count))
        self.loop(board, loop, out)
        if "file_id.diz" not in [name.lower() for name in os.listdir(out)]:
            print("  %s: the tool loop left no FILE_ID.DIZ" % kind)

    def measure(self, board, kind, loop, rows):
        out = tempfile.mkdtemp(prefix="loop-", dir=self.root)
        self.warm_up(board, kind, loop, out, rows)
        for _ in range(ROUNDS):
            for row in rows:
                row.braq.append(self.braq(board, kind, row.braq_env))
                row.loop.append(self.loop(board, loop, out))
        shutil.rmtree(out)
        for row in rows:
            row.print()


def missing_tools(kind):
    archiver, loop = TYPES[kind][1], TYPES[kind][2]
    needed = ([archiver[0]] if archiver else []) + [loop.split()[0]]
    return [tool for tool in needed if not shutil.which(tool)]


def table(bench, boards):
    print(ROW_FORMAT % ("row", "archives", "braq s", "tool loop s", "ratio", "braq ms", "goal"))
    for kind, board in boards.items():
        count, _, loop, goals = TYPES[kind]
        rows = [Row("%s %s" % (kind, mode), count, env, goals[goal]) for mode, env, goal in MODES]
        bench.measure(board, kind, loop, rows)
        if kind == "ZIP" and os.path.isdir(FLOOR_ADAPTERS):
            floor = [Row("floor %s" % mode, count, dict(env, BRAQ_ADAPTERS=FLOOR_ADAPTERS), None)
                     for mode, env, _ in MODES]
            bench.measure(board, kind, loop, floor)


def bench_bomb(bench):
    board = os.path.join(bench.root, "BOMB")
    files = os.path.join(board, "FILES")
    os.makedirs(files)
    with open(os.path.join(files, "BOMB.ZIP"), "wb") as f:
        f.write(archive_writers.zip_bomb(b"FILE_ID.DIZ", BOMB_MEGABYTES))
    with open(os.path.join(files, "GOOD.ZIP"), "wb") as f:
        f.write(archive_writers.zip_archive([(b"FILE_ID.DIZ", 0, DIZ, zlib.crc32(DIZ), len(DIZ))]))
    with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
        f.write(area_record(b"FILES\\"))
    figures = os.path.join(bench.root, "bomb-figures")
    # /usr/bin/time: the peak of braq and of every program it started, as the kernel counts it.
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", figures, BRAQ, "1", "ZIP"], cwd=board,
                   env=bench.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    with open(figures) as f:
        seconds, kilobytes = f.read().split()[-2:]
    print("ZIP bomb (%d MiB member) beside an ordinary ZIP:  braq run %.2f s, peak resident size %.1f MB"
          % (BOMB_MEGABYTES, float(seconds), int(kilobytes) / 1024))


def main():
    most = int(sys.argv[1]) if len(sys.argv) > 1 else None
    if most is not None:
        for kind, (count, archiver, loop, goals) in TYPES.items():
            TYPES[kind] = (min(count, most), archiver, loop, goals)
    root = tempfile.mkdtemp(prefix="braq-harvest-bench-")
    try:
        boards = {}
        for kind in TYPES:
            if missing_tools(kind):
                print("%s: needs %s; not measured" % (kind, ", ".join(missing_tools(kind))))
            else:
                boards[kind] = make_area(root, kind, TYPES[kind][0])
        print("Whole runs over one area: braq, then the tool loop, %d rounds; seconds min / median / max;"
              % ROUNDS)
        print("ratio: braq / the loop of the same round; braq ms: per archive, of the median run.")
        print("Tool loops, run in an empty folder:  for a in FILES/*; do ...; done")
        for kind, (_, _, loop, _) in TYPES.items():
            print("  %s%s  %s" % (kind, ", floor" if kind == "ZIP" else "", loop))
        print("floor: BRAQ_ADAPTERS holds only a static PKUNZIP that reads nothing and writes FILE_ID.DIZ")
        if not os.path.isdir(FLOOR_ADAPTERS):
            print("floor: %s is not built; not measured" % FLOOR_ADAPTERS)

        print("\nOn all %d CPUs:" % len(os.sched_getaffinity(0)))
        table(Bench(root, []), boards)
        pinned = {int(cpu) for cpu in PINNED_CPUS.split(",")}
        if shutil.which("taskset") and pinned <= os.sched_getaffinity(0):
            print("\nOn 2 CPUs (taskset -c %s):" % PINNED_CPUS)
            table(Bench(root, ["taskset", "-c", PINNED_CPUS]), boards)
        else:
            print("\nNo run on 2 CPUs: taskset or CPUs %s are missing" % PINNED_CPUS)
        print()
        bench_bomb(Bench(root, []))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
