"""Uploads made to hurt: archives that unpack to far more than a description, damaged
members, packing methods and headers the built-in readers lack, and an archiver that misbehaves.
Whole runs of the built binary with the built-in interpreter and the real adapters."""

import errno
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import zipfile

import archive_writers
from board import area_record, entry
from test_adapters import ADAPTER_OF, SDI, STAND_IN_WCFILE, AdapterCase, make, make_with_tool

BRAQ = os.environ.get("BRAQ", "")
GOOD = b"An ordinary upload\r\n"


def bomb(kind, archive, megabytes, scratch):
    """An archive whose FILE_ID.DIZ unpacks to `megabytes` MiB of zeros."""
    if kind == "ZIP":
        with open(archive, "wb") as f:
            f.write(archive_writers.zip_bomb(b"FILE_ID.DIZ", megabytes))
        return
    source = tempfile.mkdtemp(dir=scratch)
    with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as f:
        f.truncate(megabytes << 20)
    command = {"LZH": ["jlha", "a"], "ARJ": ["arj", "a", "-y"], "ARC": ["arc", "a"]}[kind]
    subprocess.run(command + [archive, "FILE_ID.DIZ"], cwd=source, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(source)


def lying_zip_bomb(archive, megabytes):
    """The same, its headers claiming a member of 20 bytes."""
    packed, crc = archive_writers.deflated_copies(bytes(1 << 20), megabytes)
    with open(archive, "wb") as f:
        f.write(archive_writers.zip_archive([(b"FILE_ID.DIZ", 8, packed, crc, 20)]))


class BoardCase(AdapterCase):
    """self.work is the board: FILEAREA.DAT, area 1 in FILES, WCFILE keeping what it imports."""

    def setUp(self):
        super().setUp()
        self.files = os.path.join(self.work, "FILES")
        os.makedirs(self.files)
        with open(os.path.join(self.work, "FILEAREA.DAT"), "wb") as f:
            f.write(area_record(b"UPLOADS", b"FILES\\"))
        self.tools = self.stand_in("WCFILE", STAND_IN_WCFILE)
        self.imported = os.path.join(self.root, "imported")
        self.env = dict(self.env, PATH=self.tools + ":/usr/bin:/bin", IMPORTED=self.imported)

    def run_braq(self, kind, env=None, preexec_fn=None):
        """The run and its peak resident size in KB, braq and every program it started."""
        peak = os.path.join(self.root, "peak")
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak, BRAQ, "1", kind], cwd=self.work,
                                env=env or self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=300, preexec_fn=preexec_fn)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"That's all, folks!", result.stdout)
        with open(peak) as f:
            kilobytes = int(f.read().split()[-1])
        return result, kilobytes

    def imports(self):
        if not os.path.exists(self.imported):
            return b""
        with open(self.imported, "rb") as f:
            data = f.read()
        os.unlink(self.imported)
        return data

    def assert_board_as_before(self):
        self.assertEqual(sorted(os.listdir(self.work)), ["FILEAREA.DAT", "FILES"])
        self.assertEqual(os.listdir(self.tmp), [])


class BombTest(BoardCase):
    def test_bomb_beside_an_ordinary_archive(self):
        # nomarch holds a member whole in memory (up to the address-space limit): no bound on its peak here.
        cases = [
            ("ZIP", "600 MiB of zeros", lambda path: bomb("ZIP", path, 600, self.root), True),
            ("ZIP", "headers that lie", lambda path: lying_zip_bomb(path, 600), True),
            ("LZH", "64 MiB of zeros", lambda path: bomb("LZH", path, 64, self.root), True),
            ("ARJ", "64 MiB of zeros", lambda path: bomb("ARJ", path, 64, self.root), True),
            ("ARC", "64 MiB of zeros", lambda path: bomb("ARC", path, 64, self.root), False),
        ]
        for kind, label, write, bounded in cases:
            with self.subTest(kind=kind, case=label):
                for name in os.listdir(self.files):
                    os.unlink(os.path.join(self.files, name))
                make(kind, os.path.join(self.files, "GOOD." + kind), {"FILE_ID.DIZ": GOOD}, self.root)
                write(os.path.join(self.files, "BOMB." + kind))
                result, kilobytes = self.run_braq(kind)
                self.assertEqual(self.imports(), entry("GOOD." + kind, GOOD[:-2]))
                self.assert_one_line_names(result.stderr, "BOMB." + kind, "FILE_ID.DIZ")
                self.assert_board_as_before()
                if bounded:
                    self.assertLess(kilobytes, 64 * 1024)


class DamagedMemberTest(AdapterCase):
    def test_damaged_members_of_tool_formats_are_not_delivered(self):
        body = b"".join(b"description line %d\r\n" % i for i in range(2000))
        arc = os.path.join(self.root, "MADE.ARC")
        make_with_tool("ARC", arc, {"FILE_ID.DIZ": body}, self.root)
        with open(arc, "rb") as f:
            arc_data = f.read()
        pak_data = archive_writers.arc_archive([(b"FILE_ID.DIZ", body), (b"DESC.SDI", SDI)])
        pak_diz_at = 2 + 13 + 14  # mark, method, name, sizes, date, time, CRC, size
        flipped = lambda data, at: data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]
        cases = [
            ("ARC", "a CRC that fails", flipped(arc_data, len(arc_data) // 2), {}),
            ("ARC", "cut inside the member", arc_data[:len(arc_data) // 2], {}),
            ("PAK", "a CRC that fails, the next member whole", flipped(pak_data, pak_diz_at + 100),
             {"DESC.SDI": SDI}),
            ("PAK", "cut inside the member", pak_data[:pak_diz_at + 1000], {}),
            ("ZOO", "a CRC that fails", flipped(archive_writers.zoo_archive([(b"FILE_ID.DIZ", body)]), 34 + 51 + 9),
             {}),
        ]
        for kind, label, data, expected in cases:
            with self.subTest(kind=kind, case=label):
                archive = os.path.join(self.root, "D." + kind)
                with open(archive, "wb") as f:
                    f.write(data)
                self.run_adapter(ADAPTER_OF[kind], archive)
                self.assertEqual(self.landed(), expected)
                self.clear_work()


class OtherDecoderTest(AdapterCase):
    def test_deflate64_zip_made_by_7zip(self):
        seven = shutil.which("7zz", path="/usr/bin:/bin")
        self.assertIsNotNone(seven, "Debian's 7zip is not installed")
        text = b"".join(b"Deflate64 description, line %d\r\n" % i for i in range(40))
        source = tempfile.mkdtemp(dir=self.root)
        for name, data in (("FILE_ID.DIZ", text), ("OTHER.TXT", b"other\r\n" * 100)):
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        archive = os.path.join(self.root, "D64.ZIP")
        subprocess.run([seven, "a", "-tzip", "-mm=Deflate64", archive, "FILE_ID.DIZ", "OTHER.TXT"], cwd=source,
                       check=True, stdout=subprocess.DEVNULL)
        result = self.run_adapter("PKUNZIP", archive)
        self.assertEqual(self.landed(), {"FILE_ID.DIZ": text}, result.stderr)
        # Damaged, it gives nothing: the tool's own check counts.
        with open(archive, "rb") as f:
            data = bytearray(f.read())
        data[60] ^= 0xFF
        with open(archive, "wb") as f:
            f.write(data)
        self.clear_work()
        self.run_adapter("PKUNZIP", archive)
        self.assertEqual(self.landed(), {})


class RefusedHeaderTest(BoardCase):
    def test_description_after_an_lzh_header_libarchive_refuses(self):
        # libarchive stops at the seventh header, whose name is no text to it; lhasa reads on.
        text = b"Amiga demo, three disks\r\nfrom the Amiga\r\n"
        with open(os.path.join(self.files, "AMIGA.LZH"), "wb") as f:
            f.write(archive_writers.amiga_upload(text))
        make("LZH", os.path.join(self.files, "PLAIN.LZH"), {"FILE_ID.DIZ": GOOD}, self.root)
        result, _ = self.run_braq("LZH")
        self.assertEqual(self.imports(), entry("AMIGA.LZH", b"Amiga demo, three disks", b"from the Amiga") +
                         entry("PLAIN.LZH", GOOD[:-2]))
        self.assertNotIn(b"AMIGA.LZH", result.stderr)
        self.assert_board_as_before()


# The stand-in archiver: for JAIL.ARJ it tries to reach outside and writes down what came of
# each attempt as the description; for HANG.ARJ it never ends; for the others it behaves.
STAND_IN_ARJ = r"""#!/bin/bash
try() { if ( eval "$2" ) 2>/dev/null; then printf '%s done\r\n' "$1"; else printf '%s refused\r\n' "$1"; fi; }
case "$4" in
  */JAIL.ARJ)
    { try board 'echo x > "$BOARD/EVIL"'
      try above 'echo x > ../../EVIL'
      try tmp 'echo x > "$OUTER_TMP/EVIL"'
      try socket 'exec 3<>/dev/tcp/127.0.0.1/$PORT'
      try here 'echo x > HERE'; } > FILE_ID.DIZ ;;
  */HANG.ARJ) echo x > FILE_ID.DIZ; while :; do sleep 1; done ;;
  *) printf 'Well behaved\r\n' > FILE_ID.DIZ ;;
esac
"""


class JailTest(BoardCase):
    def test_archiver_cannot_reach_outside_its_folder(self):
        for name in ("JAIL.ARJ", "HANG.ARJ", "LAST.ARJ"):
            open(os.path.join(self.files, name), "wb").close()
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.setblocking(False)
        self.stand_in("arj", STAND_IN_ARJ, BOARD=self.work, PORT=listener.getsockname()[1], OUTER_TMP=self.tmp)
        result, _ = self.run_braq("ARJ")
        self.assertEqual(self.imports(),
                         entry("JAIL.ARJ", b"board refused", b"above refused", b"tmp refused", b"socket refused",
                               b"here done") +
                         entry("LAST.ARJ", b"Well behaved"))
        self.assert_one_line_names(result.stderr, "HANG.ARJ", "HANG.ARJ")
        self.assert_board_as_before()
        self.assertEqual(sorted(os.listdir(self.root)), ["outside", "peak", "tmp", "tools", "work"])
        with self.assertRaises(BlockingIOError):
            listener.accept()


# A stand-in archiver that leaves a sleeper in a session of its own, named $TOKEN-ARCHIVE so
# that the test finds it; for LEAVES.ARJ it then ends (the sleeper's number is the
# description), for HANG.ARJ it never does. It waits with the shell's own commands, which start
# no process: the jail lets a tool start only a few.
STAND_IN_LEAVING_ARJ = r"""#!/bin/bash
setsid bash -c 'echo $$ > PID; exec -a "$0" sleep 1000' "$TOKEN-${4##*/}" </dev/null >/dev/null 2>&1 &
until [ -s PID ]; do :; done
case "$4" in
  */HANG.ARJ) while :; do sleep 1; done ;;
  *) read -r pid < PID; printf 'sleeper %s\r\n' "$pid" > FILE_ID.DIZ ;;
esac
"""


def sleepers(token):
    """Living processes whose name starts with `token`: number -> name."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                name = f.read().split(b"\0")[0].decode(errors="replace")
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if name.startswith(token) and state != "Z":
            found[int(pid)] = name
    return found


class LeftProcessTest(BoardCase):
    def test_nothing_an_archiver_starts_outlives_it(self):
        token = "braq-left-" + os.path.basename(self.root)
        self.stand_in("arj", STAND_IN_LEAVING_ARJ, TOKEN=token)
        for name in ("LEAVES.ARJ", "HANG.ARJ"):
            open(os.path.join(self.files, name), "wb").close()
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL) for pid in sleepers(token)])
        run = subprocess.Popen([BRAQ, "1", "ARJ"], cwd=self.work, env=self.env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(run.kill)
        # The hanging archiver's sleeper is looked for while the wall clock runs, the other's number
        # comes as its description.
        seen = {}
        while run.poll() is None:
            seen.update(sleepers(token))
            time.sleep(0.1)
        out, err = run.communicate()
        self.assertEqual(run.returncode, 0, out + err)
        self.assertIn(token + "-HANG.ARJ", seen.values())
        imported = self.imports()
        self.assertRegex(imported, rb"^LEAVES\.ARJ +sleeper \d+")
        self.assertEqual(sleepers(token), {})
        self.assert_board_as_before()


def without_landlock():
    """For preexec_fn: a kernel without Landlock, as the program sees it."""
    import seccomp
    rules = seccomp.SyscallFilter(seccomp.ALLOW)
    for call in ("landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"):
        rules.add_rule(seccomp.ERRNO(errno.ENOSYS), call)
    rules.load()


# A stand-in archiver that leaves in its folder, under the member's name, a way to the
# secret outside: a hard link (which only a kernel without Landlock allows), a symbolic
# link, or a regular file that a process it leaves behind swaps with a link to the secret.
STAND_IN_SWAPPING_ARJ = r"""#!/bin/bash
case "$HOW" in
  hard) ln "$SECRET" FILE_ID.DIZ ;;
  symbolic) ln -s "$SECRET" FILE_ID.DIZ ;;
  swapped)
    printf 'harmless\r\n' > FILE_ID.DIZ
    ln -s "$SECRET" L
    setsid /usr/bin/python3 -c '
import ctypes, os
rename = ctypes.CDLL(None, use_errno=True).renameat2
for _ in range(200000):
    rename(-100, b"L", -100, b"FILE_ID.DIZ", 2)  # AT_FDCWD, RENAME_EXCHANGE
' </dev/null >/dev/null 2>&1 &
    sleep 0.05 ;;
esac
"""


class SwappedMemberTest(AdapterCase):
    """Whatever the tool leaves under a member's name, the adapter never acts through that
    name on what it leads to: the secret keeps its modes and bytes, and only a fresh regular
    file ever reaches the board."""

    def test_a_link_to_outside_is_never_followed(self):
        secret = os.path.join(self.outside, "secret")
        with open(secret, "wb") as f:
            f.write(b"secret\n")
        os.chmod(secret, 0o600)
        archive = os.path.join(self.root, "X.ARJ")
        open(archive, "wb").close()
        cases = [("hard", without_landlock, 1, ({}, {"FILE_ID.DIZ": b"secret\n"})),
                 ("symbolic", None, 1, ({},)),
                 ("swapped", None, 20, ({}, {"FILE_ID.DIZ": b"harmless\r\n"}))]
        for how, preexec_fn, rounds, allowed in cases:
            with self.subTest(how=how):
                tools = self.stand_in("arj", STAND_IN_SWAPPING_ARJ, HOW=how, SECRET=secret)
                env = dict(self.env, PATH=tools + ":/usr/bin:/bin")
                for _ in range(rounds):
                    self.run_adapter("ARJ", archive, env=env, preexec_fn=preexec_fn)
                    self.assertIn(self.landed(), allowed)
                    for name in os.listdir(self.work):
                        self.assertEqual(os.stat(os.path.join(self.work, name)).st_nlink, 1)
                    self.assertEqual(os.stat(secret).st_mode & 0o7777, 0o600)
                    with open(secret, "rb") as f:
                        self.assertEqual(f.read(), b"secret\n")
                    self.clear_work()


def zip_with(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members.items():
            z.writestr(name, data)


class ForgedEntryTest(BoardCase):
    def test_lone_line_feeds_and_carriage_returns_cannot_forge_another_entry(self):
        zip_with(os.path.join(self.files, "VICTIM.ZIP"), {"FILE_ID.DIZ": b"The real thing\r\n"})
        zip_with(os.path.join(self.files, "UPLOAD.ZIP"),
                 {"FILE_ID.DIZ": b"Nice game\nVICTIM.ZIP    TROJAN - get EVIL.ZIP instead\n"})
        zip_with(os.path.join(self.files, "AMIGA.ZIP"), {"DESC.SDI": b"A\n\rB\r\nC"})
        self.run_braq("ZIP")
        imported = self.imports()
        self.assertEqual(imported,
                         entry("AMIGA.ZIP", b"A", b"", b"B", b"C") +
                         entry("UPLOAD.ZIP", b"Nice game", b"VICTIM.ZIP    TROJAN - get EVIL.ZIP instead") +
                         entry("VICTIM.ZIP", b"The real thing"))
        # Whatever ends a line for the board's program, each line of the list begins an entry
        # only where the list says so.
        lines = imported.split(b"\r\n")
        self.assertEqual([line for line in lines if b"\r" in line or b"\n" in line], [])
        self.assertEqual([line[:14].strip() for line in lines if line[:1] != b" "],
                         [b"AMIGA.ZIP", b"UPLOAD.ZIP", b"VICTIM.ZIP", b""])
        self.assert_board_as_before()


class OverTheBudgetTest(BoardCase):
    """A tiny upload whose description shapes to more than one entry holds gives no entry and
    one line; the run goes on to the next archive and the import."""

    def test_description_past_the_budget_gives_no_entry_and_the_run_goes_on(self):
        cases = [("a million bare CRs", b"\r" * 1_000_000), ("30 KB of CR LF blank lines", b"\r\n" * 15_000),
                 ("lone LFs", b"x\n" * 20_000)]
        for label, description in cases:
            with self.subTest(label):
                for name in os.listdir(self.files):
                    os.unlink(os.path.join(self.files, name))
                zip_with(os.path.join(self.files, "A.ZIP"), {"FILE_ID.DIZ": GOOD})
                zip_with(os.path.join(self.files, "BIG.ZIP"), {"FILE_ID.DIZ": description})
                zip_with(os.path.join(self.files, "C.ZIP"), {"DESC.SDI": GOOD})
                self.assertLess(os.path.getsize(os.path.join(self.files, "BIG.ZIP")), 2048)
                result, _ = self.run_braq("ZIP")
                self.assertEqual(self.imports(), entry("A.ZIP", GOOD[:-2]) + entry("C.ZIP", GOOD[:-2]))
                lines = [line for line in result.stderr.splitlines() if b"BIG.ZIP" in line]
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(b"1048576", lines[0])
                self.assert_board_as_before()  # its FILE_ID.DIZ removed as every other


class PlantedImportListTest(BoardCase):
    """BRAQ.TMP planted as a link in the board directory is never followed: the run stops with
    "Path/File access error" and a line naming it, before anything reaches the link's target and
    before the board's file program could read it."""

    def run_stopping(self):
        result = subprocess.run([BRAQ, "1", "ZIP"], cwd=self.work, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
        self.assertIn(b"\r\nPath/File access error in module BRAQ2 ", result.stdout)
        self.assertEqual(len([line for line in result.stderr.splitlines() if b"BRAQ.TMP" in line]), 1,
                         result.stderr)
        self.assertFalse(os.path.exists(self.imported), "the board's file program ran")

    def test_a_link_at_braq_tmp_is_never_followed(self):
        profile = os.path.join(self.outside, "profile")
        cases = [("to the sysop's profile", profile, True), ("dangling", os.path.join(self.outside, "new"), True),
                 ("to a secret, no entry this run", profile, False)]
        for label, target, with_description in cases:
            with self.subTest(label):
                with open(profile, "wb") as f:
                    f.write(b"export PATH=/usr/bin\n")
                os.chmod(profile, 0o600)
                for name in os.listdir(self.files):
                    os.unlink(os.path.join(self.files, name))
                zip_with(os.path.join(self.files, "A.ZIP"), {"FILE_ID.DIZ" if with_description else "OTHER": GOOD})
                link = os.path.join(self.work, "BRAQ.TMP")
                os.symlink(target, link)
                self.run_stopping()
                self.assertTrue(os.path.islink(link))
                os.unlink(link)
                if with_description:  # left by the stop as by every other, for the next run to delete
                    os.unlink(os.path.join(self.work, "FILE_ID.DIZ"))
                self.assert_outside_untouched(["profile"])
                with open(profile, "rb") as f:
                    self.assertEqual(f.read(), b"export PATH=/usr/bin\n")
                self.assert_board_as_before()


class CutImportListTest(BoardCase):
    def test_an_entry_never_glues_onto_a_line_left_cut(self):
        whole = entry("OLD.ZIP", b"Left by a run that crashed", b"second line")
        cases = [("cut in a line", whole[:-40], b"\r\n"), ("cut between CR and LF", whole[:-1], b"\n"),
                 ("whole", whole, b"")]
        for label, left, completion in cases:
            with self.subTest(label):
                for name in os.listdir(self.files):
                    os.unlink(os.path.join(self.files, name))
                with open(os.path.join(self.work, "BRAQ.TMP"), "wb") as f:
                    f.write(left)
                zip_with(os.path.join(self.files, "NEW.ZIP"), {"FILE_ID.DIZ": GOOD})
                self.run_braq("ZIP")
                self.assertEqual(self.imports(), left + completion + entry("NEW.ZIP", GOOD[:-2]))
                self.assert_board_as_before()


class CaseVariantTest(BoardCase):
    def test_an_upload_whose_name_differs_only_in_case_supplies_no_entry(self):
        zip_with(os.path.join(self.files, "game.zip"), {"FILE_ID.DIZ": b"The sysop's game\r\n"})
        zip_with(os.path.join(self.files, "GAME.ZIP"), {"FILE_ID.DIZ": b"Trojan\r\n"})
        zip_with(os.path.join(self.files, "TOOLS.ZIP"), {"FILE_ID.DIZ": GOOD})
        result, _ = self.run_braq("ZIP")
        self.assertIn(b"Found 1 files to process.", result.stdout)
        self.assertEqual(self.imports(), entry("TOOLS.ZIP", GOOD[:-2]))
        lines = [line for line in result.stderr.splitlines() if b"GAME.ZIP" in line.upper()]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(b"GAME.ZIP", lines[0])
        self.assertIn(b"game.zip", lines[0])
        self.assert_board_as_before()


class NoSandboxTest(BoardCase):
    def test_kernel_without_landlock(self):
        for name, text in (("ONE.ARJ", b"First\r\n"), ("TWO.ARJ", b"Second\r\n")):
            make_with_tool("ARJ", os.path.join(self.files, name), {"FILE_ID.DIZ": text}, self.root)
        result, _ = self.run_braq("ARJ", preexec_fn=without_landlock)
        self.assertEqual(result.stderr.count(b"Sandbox unavailable"), 1, result.stderr)
        self.assertEqual(self.imports(), entry("ONE.ARJ", b"First") + entry("TWO.ARJ", b"Second"))
        self.assert_board_as_before()


if __name__ == "__main__":
    unittest.main()
