"""The extractor adapters on real archives made by Debian's archivers (and,
for the formats none of them writes, by archive_writers), run the way the
program's interpreter runs them: argv split into words, in a scratch folder."""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest
import zipfile

import archive_writers
from board import area_record
from test_run import entry

BUILD = os.environ.get("BRAQ_BUILD_DIR", "")
BRAQ = os.environ.get("BRAQ", "")
ADAPTERS = os.path.join(BUILD, "libexec", "braq")

# Adapter name and the switch word the harvest puts before the archive.
SWITCH = {"ARC": ["E"], "ARJ": ["e"], "PKUNZIP": [], "HYPER": ["-x"],
          "LHA": ["e"], "PAK": ["E"], "ZOO": ["-extract"]}
DIZ = b"Fine tool\r\nline two \xb3\r\n"
SDI = b"\xc9\xcd\xbb desc\r\n"


def make_with_tool(kind: str, archive: str, members: dict, scratch: str):
    """Writes `members` (relative path -> bytes) into a folder and archives them with the real tool."""
    source = tempfile.mkdtemp(dir=scratch)
    for name, data in members.items():
        os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
        with open(os.path.join(source, name), "wb") as f:
            f.write(data)
    names = sorted(members)
    commands = {
        "ZIP": ["zip", "-q", archive] + names,
        "ARJ": ["arj", "a", "-y", archive] + names,
        "LZH": ["jlha", "a", archive] + names,
        "ARC": ["arc", "a", archive] + names,
    }
    subprocess.run(commands[kind], cwd=source, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(source)


def make_with_writer(kind: str, archive: str, members: dict):
    writer = {"PAK": archive_writers.arc_archive, "ZOO": archive_writers.zoo_archive}[kind]
    with open(archive, "wb") as f:
        f.write(writer([(name.encode(), data) for name, data in members.items()]))


ADAPTER_OF = {"ZIP": "PKUNZIP", "ARJ": "ARJ", "LZH": "LHA", "ARC": "ARC", "PAK": "PAK", "ZOO": "ZOO"}


class AdapterCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="braq-adapters-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.work = os.path.join(self.root, "work")      # the adapter's current directory
        self.tmp = os.path.join(self.root, "tmp")        # its TMPDIR, where the private folder goes
        self.outside = os.path.join(self.root, "outside")
        for folder in (self.work, self.tmp, self.outside):
            os.makedirs(folder)
        self.env = {"PATH": "/usr/bin:/bin", "TMPDIR": self.tmp, "HOME": self.root, "LANG": "C.UTF-8"}

    def run_adapter(self, name, archive, members=("FILE_ID.DIZ", "DESC.SDI"), env=None, stdin=None):
        """Runs with stdin a pty that nobody types into: a tool that asks would hang until the timeout."""
        master, slave = os.openpty()
        try:
            result = subprocess.run([os.path.join(ADAPTERS, name)] + SWITCH[name] + [archive, *members],
                                    cwd=self.work, env=env or self.env, stdin=slave if stdin is None else stdin,
                                    capture_output=True, timeout=60)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(os.listdir(self.tmp), [], "the private folder is left behind")
        return result

    def landed(self):
        out = {}
        for name in sorted(os.listdir(self.work)):
            path = os.path.join(self.work, name)
            self.assertTrue(stat.S_ISREG(os.lstat(path).st_mode), name + " is not a regular file")
            with open(path, "rb") as f:
                out[name] = f.read()
        return out

    def assert_outside_untouched(self, expected=()):
        self.assertEqual(sorted(os.listdir(self.outside)), sorted(expected))

    def clear_work(self):
        for name in os.listdir(self.work):
            os.unlink(os.path.join(self.work, name))


# Member sets and what must land; subfolder members only where the format has folders.
CASES = [
    ("description found", {"FILE_ID.DIZ": DIZ, "OTHER.TXT": b"x"}, {"FILE_ID.DIZ": DIZ}),
    ("lower-case name", {"file_id.diz": DIZ}, {"FILE_ID.DIZ": DIZ}),
    ("mixed-case name", {"Desc.Sdi": SDI}, {"DESC.SDI": SDI}),
    ("both", {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}, {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}),
    ("neither", {"README.TXT": b"r", "FILE_ID.TXT": b"t"}, {}),
    ("only in a subfolder", {"SUB/FILE_ID.DIZ": DIZ, "sub2/desc.sdi": SDI, "A.TXT": b"a"}, {}),
]
WITH_FOLDERS = {"ZIP", "ARJ", "LZH"}


class RealArchivesTest(AdapterCase):
    def test_members_that_land(self):
        for kind in ("ZIP", "ARJ", "LZH", "ARC", "PAK", "ZOO"):
            for label, members, expected in CASES:
                if "/" in "".join(members) and kind not in WITH_FOLDERS:
                    continue
                with self.subTest(kind=kind, case=label):
                    archive = os.path.join(self.root, "T%s.%s" % (abs(hash(label)) % 1000, kind))
                    if kind in ("PAK", "ZOO"):
                        make_with_writer(kind, archive, members)
                    else:
                        make_with_tool(kind, archive, members, self.root)
                    self.run_adapter(ADAPTER_OF[kind], archive)
                    self.assertEqual(self.landed(), expected)
                    self.clear_work()
                    os.unlink(archive)

    def test_only_the_asked_member(self):
        archive = os.path.join(self.root, "T.ZIP")
        make_with_tool("ZIP", archive, {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}, self.root)
        self.run_adapter("PKUNZIP", archive, members=("DESC.SDI",))
        self.assertEqual(self.landed(), {"DESC.SDI": SDI})

    def test_existing_files_are_replaced_without_a_question(self):
        for kind in ("ZIP", "ARJ", "LZH", "ARC"):
            with self.subTest(kind=kind):
                archive = os.path.join(self.root, "T." + kind)
                make_with_tool(kind, archive, {"FILE_ID.DIZ": DIZ}, self.root)
                with open(os.path.join(self.work, "FILE_ID.DIZ"), "wb") as f:
                    f.write(b"old")
                self.run_adapter(ADAPTER_OF[kind], archive)
                self.assertEqual(self.landed(), {"FILE_ID.DIZ": DIZ})
                self.clear_work()
                os.unlink(archive)

    def test_existing_link_is_replaced_not_written_through(self):
        target = os.path.join(self.outside, "target")
        with open(target, "wb") as f:
            f.write(b"keep")
        os.symlink(target, os.path.join(self.work, "FILE_ID.DIZ"))
        archive = os.path.join(self.root, "T.ZIP")
        make_with_tool("ZIP", archive, {"FILE_ID.DIZ": DIZ}, self.root)
        self.run_adapter("PKUNZIP", archive)
        self.assertEqual(self.landed(), {"FILE_ID.DIZ": DIZ})
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"keep")

    def test_existing_folder_of_the_name_is_left_alone(self):
        os.mkdir(os.path.join(self.work, "FILE_ID.DIZ"))
        archive = os.path.join(self.root, "T.ZIP")
        make_with_tool("ZIP", archive, {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}, self.root)
        result = self.run_adapter("PKUNZIP", archive)
        self.assertTrue(os.path.isdir(os.path.join(self.work, "FILE_ID.DIZ")))
        self.assertIn(b"FILE_ID.DIZ", result.stderr)
        with open(os.path.join(self.work, "DESC.SDI"), "rb") as f:
            self.assertEqual(f.read(), SDI)

    def test_encrypted_members_give_nothing_and_ask_nothing(self):
        for kind, command in (("ZIP", ["zip", "-q", "-P", "secret"]), ("ARJ", ["arj", "a", "-y", "-gsecret"])):
            with self.subTest(kind=kind):
                source = tempfile.mkdtemp(dir=self.root)
                with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as f:
                    f.write(DIZ)
                archive = os.path.join(self.root, "E." + kind)
                subprocess.run(command + [archive, "FILE_ID.DIZ"], cwd=source, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.run_adapter(ADAPTER_OF[kind], archive)
                self.assertEqual(self.landed(), {})

    def test_damaged_archives_end_cleanly(self):
        # Random bytes give nothing; an archive cut short may give a partial member, never more.
        for kind in ("ZIP", "ARJ", "LZH", "ARC", "PAK", "ZOO"):
            for label, allowed in (("garbage", set()), ("cut short", {"FILE_ID.DIZ"})):
                with self.subTest(kind=kind, case=label):
                    self.clear_work()
                    archive = os.path.join(self.root, "D%d.%s" % (len(label), kind))
                    if kind in ("PAK", "ZOO"):
                        make_with_writer(kind, archive, {"FILE_ID.DIZ": DIZ * 50})
                    else:
                        make_with_tool(kind, archive, {"FILE_ID.DIZ": DIZ * 50}, self.root)
                    with open(archive, "rb") as f:
                        data = f.read()
                    with open(archive, "wb") as f:
                        f.write(os.urandom(300) if label == "garbage" else data[:len(data) // 2])
                    self.run_adapter(ADAPTER_OF[kind], archive)
                    self.assertLessEqual(set(self.landed()), allowed)


def hostile_zip(path, entries):
    """entries: (name as stored, data, external attributes) set directly, no clean-up of names."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, attributes in entries:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = attributes << 16
            z.writestr(info, data)


class HostileArchivesTest(AdapterCase):
    def test_nothing_reaches_outside_the_current_directory(self):
        outside = self.outside
        regular = 0o100644
        link = 0o120777
        secret = os.path.join(outside, "secret")
        zip_cases = [
            ("member is a link to a file outside", [("FILE_ID.DIZ", secret.encode(), link)], {}),
            ("link to a folder outside, then a member through it",
             [("DIR", outside.encode(), link), ("DIR/FILE_ID.DIZ", DIZ, regular)], {}),
            ("member climbs with ..", [("../FILE_ID.DIZ", DIZ, regular), ("../../DESC.SDI", SDI, regular)],
             None),
            ("absolute member", [(outside + "/FILE_ID.DIZ", DIZ, regular)], None),
        ]
        with open(secret, "wb") as f:
            f.write(b"secret")
        for label, entries, expected in zip_cases:
            with self.subTest(kind="ZIP", case=label):
                archive = os.path.join(self.root, "H.ZIP")
                hostile_zip(archive, entries)
                self.run_adapter("PKUNZIP", archive)
                self.check_contained(expected)
        # Formats whose writer here can give a member any name.
        writer_cases = [
            ("LHA", archive_writers.lzh_archive, [(b"../FILE_ID.DIZ", DIZ), (b"../../DESC.SDI", SDI)]),
            ("LHA", archive_writers.lzh_archive, [(outside.encode() + b"/FILE_ID.DIZ", DIZ)]),
            ("ARC", archive_writers.arc_archive, [(b"../ID.DIZ", DIZ), (b"/tmp/ID.DIZ", DIZ)]),
            ("ZOO", archive_writers.zoo_archive, [(b"../ID.DIZ", DIZ), (b"/tmp/ID.DIZ", DIZ)]),
            ("PAK", archive_writers.arc_archive, [(b"../ID.DIZ", DIZ), (b"/tmp/ID.DIZ", DIZ)]),
        ]
        for adapter, writer, members in writer_cases:
            with self.subTest(kind=adapter, case=repr(members[0][0])):
                archive = os.path.join(self.root, "H.ARC")
                with open(archive, "wb") as f:
                    f.write(writer(members))
                self.run_adapter(adapter, archive, members=("FILE_ID.DIZ", "DESC.SDI", "ID.DIZ"))
                self.check_contained(None)
        self.assertFalse(os.path.exists("/tmp/ID.DIZ") or os.path.exists("/tmp/id.diz"))

    def check_contained(self, expected):
        """Nothing outside; what landed is regular files of the asked names (expected None: either way)."""
        self.assertEqual(sorted(os.listdir(self.outside)), ["secret"])
        self.assertLessEqual(set(os.listdir(self.root)), {"work", "tmp", "outside", "H.ZIP", "H.ARC"})
        landed = self.landed()
        self.assertLessEqual(set(landed), {"FILE_ID.DIZ", "DESC.SDI", "ID.DIZ"})
        if expected is not None:
            self.assertEqual(landed, expected)
        self.clear_work()


class AdapterEdgesTest(AdapterCase):
    def test_format_without_a_debian_tool_says_so(self):
        archive = os.path.join(self.root, "T.HYP")
        with open(archive, "wb") as f:
            f.write(b"\x1aHP%" + b"\0" * 40)
        result = self.run_adapter("HYPER", archive)
        self.assertEqual(self.landed(), {})
        self.assertEqual(len(result.stderr.splitlines()), 1)
        self.assertIn(b"no Debian tool", result.stderr)

    def test_missing_tool_names_its_package(self):
        archive = os.path.join(self.root, "T.ZIP")
        make_with_tool("ZIP", archive, {"FILE_ID.DIZ": DIZ}, self.root)
        result = self.run_adapter("PKUNZIP", archive, env=dict(self.env, PATH=self.outside))
        self.assertEqual(self.landed(), {})
        self.assertIn(b"unzip", result.stderr)

    def test_tool_settings_in_the_environment_are_not_used(self):
        # UNZIP=-: would let unzip keep ../ in names.
        archive = os.path.join(self.root, "H.ZIP")
        hostile_zip(archive, [("../../outside/FILE_ID.DIZ", DIZ, 0o100644)])
        self.run_adapter("PKUNZIP", archive, env=dict(self.env, UNZIP="-:", ARJ_SW="-jyc"))
        self.assertEqual(os.listdir(self.outside), [])

    def test_relative_archive_path(self):
        make_with_tool("ZIP", os.path.join(self.work, "-T.ZIP"), {"FILE_ID.DIZ": DIZ}, self.root)
        self.run_adapter("PKUNZIP", "-T.ZIP")
        self.assertEqual(self.landed()["FILE_ID.DIZ"], DIZ)

    def test_terminated_adapter_removes_its_folder(self):
        # A stand-in unzip that hangs after writing, so the signal comes mid-extraction.
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "unzip"), "w") as f:
            f.write("#!/bin/sh\necho x > FILE_ID.DIZ\ntouch \"$STARTED\"\nexec sleep 60\n")
        os.chmod(os.path.join(tools, "unzip"), 0o755)
        started = os.path.join(self.root, "started")
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number):
                if os.path.exists(started):
                    os.unlink(started)
                env = dict(self.env, PATH=tools + ":/usr/bin:/bin", STARTED=started)
                process = subprocess.Popen([os.path.join(ADAPTERS, "PKUNZIP"), "/none.zip", "FILE_ID.DIZ"],
                                           cwd=self.work, env=env, stdin=subprocess.DEVNULL)
                deadline = time.monotonic() + 30
                while not os.path.exists(started) and time.monotonic() < deadline:
                    time.sleep(0.01)
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=30), -number)
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertEqual(self.landed(), {})

    def test_reads_no_standard_input(self):
        archive = os.path.join(self.root, "T.ZIP")
        make_with_tool("ZIP", archive, {"FILE_ID.DIZ": DIZ}, self.root)
        read_end, write_end = os.pipe()
        os.write(write_end, b"y\nA\n")
        try:
            self.run_adapter("PKUNZIP", archive, stdin=read_end)
            self.assertEqual(os.read(read_end, 100), b"y\nA\n")
        finally:
            os.close(read_end)
            os.close(write_end)


def strip_high(text: bytes) -> bytes:
    return bytes(b for b in text if b < 128)


STAND_IN_WCFILE = "#!/bin/sh\ncp BRAQ.TMP \"$IMPORTED\"\n"


class WholeRunTest(AdapterCase):
    """braq over a folder of real archives with the built-in interpreter and the real adapters."""

    def test_import_list_from_real_archives(self):
        board = self.work
        files = os.path.join(board, "FILES")
        more = os.path.join(board, "MORE")
        os.makedirs(files)
        os.makedirs(more)
        archives = {
            ("FILES", "ALPHA.ZIP"): {"FILE_ID.DIZ": DIZ},
            ("FILES", "BETA.ZIP"): {"desc.sdi": SDI, "README": b"r"},
            ("FILES", "GAMMA.ZIP"): {"FILE_ID.DIZ": b"diz wins\r\n", "DESC.SDI": SDI},
            ("FILES", "DELTA.ZIP"): {"NOTHING.TXT": b"n"},
            ("FILES", "EPSILON.ZIP"): {"SUB/FILE_ID.DIZ": DIZ},
            ("MORE", "ZETA.ZIP"): {"file_id.diz": b"zeta\r\n"},
        }
        for (folder, name), members in archives.items():
            make_with_tool("ZIP", os.path.join(board, folder, name), members, self.root)
        hostile_zip(os.path.join(files, "ETA.ZIP"), [("FILE_ID.DIZ", os.path.join(self.outside, "x").encode(),
                                                      0o120777)])
        with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
            f.write(area_record(b"ZIPS", b"FILES\\", (b"MORE\\", b"", b"")))
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "WCFILE"), "w") as f:
            f.write(STAND_IN_WCFILE)
        os.chmod(os.path.join(tools, "WCFILE"), 0o755)
        imported = os.path.join(self.root, "imported")
        env = dict(self.env, PATH=tools + ":/usr/bin:/bin", IMPORTED=imported)
        result = subprocess.run([BRAQ, "1", "ZIP"], cwd=board, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"That's all, folks!", result.stdout)
        with open(imported, "rb") as f:
            self.assertEqual(f.read(),
                             entry("ALPHA.ZIP", *[strip_high(line) for line in DIZ.split(b"\r\n")[:2]]) +
                             entry("BETA.ZIP", SDI[:-2]) +
                             entry("GAMMA.ZIP", b"diz wins") +
                             entry("ZETA.ZIP", b"zeta"))
        self.assertEqual(sorted(os.listdir(board)), ["FILEAREA.DAT", "FILES", "MORE"])
        self.assertEqual(os.listdir(self.outside), [])


if __name__ == "__main__":
    unittest.main()
