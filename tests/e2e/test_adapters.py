"""The extractor adapters on real archives made by Debian's archivers (and,
for the formats none of them writes, by archive_writers), run the way the
program's interpreter runs them: argv split into words, in a scratch folder."""

import glob
import os
import shutil
import signal
import stat
import subprocess
import tarfile
import tempfile
import threading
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
LIMIT = 1 << 20  # the largest member an adapter delivers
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


def make(kind: str, archive: str, members: dict, scratch: str):
    """With the real tool where Debian has one that writes the format, else with archive_writers."""
    if kind in ("PAK", "ZOO"):
        make_with_writer(kind, archive, members)
    else:
        make_with_tool(kind, archive, members, scratch)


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

    def run_adapter(self, name, archive, members=("FILE_ID.DIZ", "DESC.SDI"), env=None, stdin=None,
                    preexec_fn=None):
        """Runs with stdin a pty that nobody types into: a tool that asks would hang until the timeout."""
        master, slave = os.openpty()
        try:
            result = subprocess.run([os.path.join(ADAPTERS, name)] + SWITCH[name] + [archive, *members],
                                    cwd=self.work, env=env or self.env, stdin=slave if stdin is None else stdin,
                                    capture_output=True, timeout=60, preexec_fn=preexec_fn)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(os.listdir(self.tmp), [], "the private folder is left behind")
        return result

    def stand_in(self, name, text, **values):
        """A stand-in program in the tools folder, which goes first on PATH; gives that folder.
        `values` become shell variables at the script's top: a jailed tool gets none of the
        caller's environment."""
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools, exist_ok=True)
        first, _, rest = text.partition("\n")
        settings = "".join("%s='%s'\n" % item for item in values.items())
        with open(os.path.join(tools, name), "w") as f:
            f.write(first + "\n" + settings + rest)
        os.chmod(os.path.join(tools, name), 0o755)
        return tools

    def landed(self):
        out = {}
        for name in sorted(os.listdir(self.work)):
            path = os.path.join(self.work, name)
            self.assertTrue(stat.S_ISREG(os.lstat(path).st_mode), name + " is not a regular file")
            with open(path, "rb") as f:
                out[name] = f.read()
        return out

    def assert_one_line_names(self, stderr, archive, member):
        """The adapter said why on one line of standard error, naming the archive and the member."""
        lines = [line for line in stderr.splitlines() if member.encode() in line]
        self.assertEqual(len(lines), 1, stderr)
        self.assertIn(os.path.basename(archive).encode(), lines[0])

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
        # landed() sees hidden files too: no partial file may be left behind.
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

    def test_plain_member_beside_an_encrypted_one_still_lands(self):
        source = tempfile.mkdtemp(dir=self.root)
        for name, data in (("FILE_ID.DIZ", DIZ), ("DESC.SDI", SDI)):
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        archive = os.path.join(self.root, "E.ZIP")
        for command in (["zip", "-q", "-P", "secret", archive, "FILE_ID.DIZ"], ["zip", "-q", archive, "DESC.SDI"]):
            subprocess.run(command, cwd=source, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = self.run_adapter("PKUNZIP", archive)
        self.assertEqual(self.landed(), {"DESC.SDI": SDI})
        self.assertIn(b"FILE_ID.DIZ", result.stderr)

    def test_members_up_to_the_limit_and_no_larger(self):
        # Several read blocks' worth, part compressible and part not.
        at_limit = (b"".join(b"line %06d of a long description\r\n" % i for i in range(40000))[:LIMIT - 300000]
                    + os.urandom(300000))
        self.assertEqual(len(at_limit), LIMIT)
        for kind in ("ZIP", "LZH", "ARJ", "ARC", "PAK", "ZOO"):
            for label, data in (("at the limit", at_limit), ("one byte more", at_limit + b"x")):
                with self.subTest(kind=kind, case=label):
                    archive = os.path.join(self.root, "L." + kind)
                    make(kind, archive, {"FILE_ID.DIZ": data, "DESC.SDI": SDI}, self.root)
                    result = self.run_adapter(ADAPTER_OF[kind], archive)
                    if len(data) == LIMIT:
                        self.assertEqual(self.landed(), {"FILE_ID.DIZ": data, "DESC.SDI": SDI})
                    else:
                        self.assertEqual(self.landed(), {"DESC.SDI": SDI})
                        self.assert_one_line_names(result.stderr, archive, "FILE_ID.DIZ")
                    self.clear_work()
                    os.unlink(archive)

    def test_damaged_archives_end_cleanly(self):
        # Random bytes give nothing; an archive cut short may give its member only whole.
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
                    self.assertLessEqual(set(self.landed().values()), {DIZ * 50})


def hostile_zip(path, entries):
    """entries: (name as stored, data, external attributes) set directly, no clean-up of names."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, attributes in entries:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = attributes << 16
            z.writestr(info, data)


def stored_zip(entries) -> bytes:
    """A zip of stored members in the order given, duplicates kept; with data offsets for damaging them."""
    import io
    import warnings
    out = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns about duplicate names
        with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
            for name, data in entries:
                z.writestr(name, data)
            offsets = [info.header_offset + 30 + len(info.filename.encode()) for info in z.infolist()]
    return out.getvalue(), offsets


def stored_lzh(entries):
    offsets, at = [], 0
    for name, data in entries:
        head = archive_writers.lzh_archive([(name.encode(), data)])[:-1]
        offsets.append(at + len(head) - len(data))
        at += len(head)
    return archive_writers.lzh_archive([(name.encode(), data) for name, data in entries]), offsets


def damaged(archive_and_offsets, which):
    """Flips a byte in the data of member `which`, so its check value no longer matches."""
    data, offsets = archive_and_offsets
    data = bytearray(data)
    data[offsets[which]] ^= 0xFF
    return bytes(data)


def cut_inside(archive_and_offsets, which):
    """The archive up to the middle of member `which`'s data."""
    data, offsets = archive_and_offsets
    return data[:offsets[which] + 5000]


class InProcessReadingTest(AdapterCase):
    """What PKUNZIP and LHA do now that they read the archive themselves."""

    def test_archive_of_another_kind_gives_nothing(self):
        source = tempfile.mkdtemp(dir=self.root)
        with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as f:
            f.write(DIZ)
        tar = os.path.join(self.root, "member.tar")
        with tarfile.open(tar, "w") as t:
            t.add(os.path.join(source, "FILE_ID.DIZ"), "FILE_ID.DIZ")
        zipped = os.path.join(self.root, "member.zip")
        make_with_tool("ZIP", zipped, {"FILE_ID.DIZ": DIZ}, self.root)
        gzipped = os.path.join(self.root, "member.zip.gz")
        with open(zipped, "rb") as f, open(gzipped, "wb") as g:
            g.write(subprocess.run(["gzip", "-c"], stdin=f, capture_output=True, check=True).stdout)
        lzh = os.path.join(self.root, "member.lzh")
        make_with_tool("LZH", lzh, {"FILE_ID.DIZ": DIZ}, self.root)
        for adapter, archive in (("PKUNZIP", tar), ("PKUNZIP", gzipped), ("PKUNZIP", lzh),
                                 ("LHA", tar), ("LHA", zipped)):
            with self.subTest(adapter=adapter, archive=os.path.basename(archive)):
                self.run_adapter(adapter, archive)
                self.assertEqual(self.landed(), {})

    def test_repeated_and_damaged_members(self):
        first, second = b"first copy\r\n", b"second copy\r\n"
        cases = [
            ("the last of two copies wins", lambda build: build([("FILE_ID.DIZ", first), ("file_id.diz", second)])[0],
             {"FILE_ID.DIZ": second}),
            ("a damaged member gives nothing", lambda build: damaged(build([("FILE_ID.DIZ", DIZ)]), 0), {}),
            ("a damaged later copy keeps the good one",
             lambda build: damaged(build([("FILE_ID.DIZ", first), ("FILE_ID.DIZ", second)]), 1),
             {"FILE_ID.DIZ": first}),
            ("cut off inside the member", lambda build: cut_inside(build([("FILE_ID.DIZ", DIZ * 1000)]), 0), {}),
            ("a damaged member does not stop the next",
             lambda build: damaged(build([("FILE_ID.DIZ", DIZ), ("DESC.SDI", SDI)]), 0), {"DESC.SDI": SDI}),
        ]
        for adapter, build in (("PKUNZIP", stored_zip), ("LHA", stored_lzh)):
            for label, make, expected in cases:
                with self.subTest(adapter=adapter, case=label):
                    archive = os.path.join(self.root, "R.ARC")
                    with open(archive, "wb") as f:
                        f.write(make(build))
                    self.run_adapter(adapter, archive)
                    self.assertEqual(self.landed(), expected)
                    self.clear_work()

    def test_lzh_headers_libarchive_refuses_are_read_by_lhasa(self):
        amiga = archive_writers.amiga_lzh_archive
        cases = [
            ("a name of bytes 0xB7 before the description", archive_writers.amiga_upload(DIZ),
             {"FILE_ID.DIZ": DIZ}),
            ("a name longer than libarchive takes",
             archive_writers.lzh_archive([(b"L" * 225 + b".TXT", b"x"), (b"FILE_ID.DIZ", DIZ)]),
             {"FILE_ID.DIZ": DIZ}),
            ("the description before it, DESC.SDI after",
             amiga([(b"FILE_ID.DIZ", b"", DIZ), (b"\xb7AD\xb7", b"note", b"ad"), (b"DESC.SDI", b"", SDI)]),
             {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}),
        ]
        for label, data, expected in cases:
            with self.subTest(case=label):
                archive = os.path.join(self.root, "R.LZH")
                with open(archive, "wb") as f:
                    f.write(data)
                result = self.run_adapter("LHA", archive)
                self.assertEqual((self.landed(), result.returncode, result.stderr), (expected, 0, b""))
                self.clear_work()

    def test_lhasa_is_asked_only_for_what_libarchive_could_not_reach(self):
        # A stand-in lhasa that writes each name it is asked for: what lands tells who read what.
        tools = self.stand_in("lhasa", '#!/bin/sh\nshift 2\nfor name; do printf "lhasa\\r\\n" > "$name"; done\n')
        lhasa = b"lhasa\r\n"
        amiga = archive_writers.amiga_lzh_archive
        refused, diz, sdi = (b"\xb7AD\xb7", b"note", b"ad"), (b"FILE_ID.DIZ", b"", DIZ), (b"DESC.SDI", b"", SDI)
        diz_end = len(amiga([diz])) - 1
        then_more = amiga([diz, (b"MORE.TXT", b"", b"m" * 100)])
        bad_sum = bytearray(amiga([(b"BAD.TXT", b"", b"b")])[:-1])
        bad_sum[1] ^= 1
        cases = [
            ("refused before both", amiga([refused, diz]), {"FILE_ID.DIZ": lhasa, "DESC.SDI": lhasa}),
            ("refused after the description", amiga([diz, refused, sdi]), {"FILE_ID.DIZ": DIZ, "DESC.SDI": lhasa}),
            ("refused after both", amiga([diz, sdi, refused]), {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}),
            ("cut inside the next header", then_more[:diz_end + 10], {"FILE_ID.DIZ": DIZ}),
            ("cut inside the next member", then_more[:-20], {"FILE_ID.DIZ": DIZ}),
            ("a header sum that fails after the description", then_more[:diz_end] + bad_sum,
             {"FILE_ID.DIZ": DIZ}),
            ("a header sum that fails before the description", bytes(bad_sum) + amiga([diz]), {}),
        ]
        for label, data, expected in cases:
            with self.subTest(case=label):
                archive = os.path.join(self.root, "R.LZH")
                with open(archive, "wb") as f:
                    f.write(data)
                self.run_adapter("LHA", archive, env=dict(self.env, PATH=tools + ":/usr/bin:/bin"))
                self.assertEqual(self.landed(), expected)
                self.clear_work()

    def test_existing_file_stays_when_the_member_is_damaged(self):
        with open(os.path.join(self.work, "FILE_ID.DIZ"), "wb") as f:
            f.write(b"old")
        archive = os.path.join(self.root, "R.ZIP")
        with open(archive, "wb") as f:
            f.write(damaged(stored_zip([("FILE_ID.DIZ", DIZ)]), 0))
        self.run_adapter("PKUNZIP", archive)
        self.assertEqual(self.landed(), {"FILE_ID.DIZ": b"old"})


class HostileArchivesTest(AdapterCase):
    def test_nothing_reaches_outside_the_current_directory(self):
        outside = self.outside
        regular = 0o100644
        link = 0o120777
        secret = os.path.join(outside, "secret")
        zip_cases = [
            ("member is a link to a file outside", [("FILE_ID.DIZ", secret.encode(), link)], {}),
            ("member is a link to another member", [("FILE_ID.DIZ", b"DESC.SDI", link), ("DESC.SDI", SDI, regular)],
             {"DESC.SDI": SDI}),
            ("member is a folder", [("FILE_ID.DIZ/", b"", 0o040755), ("FILE_ID.DIZ/DESC.SDI", SDI, regular)], {}),
            ("member under ./ is at the top", [("./FILE_ID.DIZ", DIZ, regular)], {"FILE_ID.DIZ": DIZ}),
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
    def test_missing_tool_names_its_package(self):
        archive = os.path.join(self.root, "T.ARJ")
        make_with_tool("ARJ", archive, {"FILE_ID.DIZ": DIZ}, self.root)
        result = self.run_adapter("ARJ", archive, env=dict(self.env, PATH=self.outside))
        self.assertEqual(self.landed(), {})
        self.assertIn(b"arj", result.stderr)

    def test_zip_and_lzh_need_no_tool_on_the_path(self):
        for kind in ("ZIP", "LZH"):
            with self.subTest(kind=kind):
                archive = os.path.join(self.root, "T." + kind)
                make_with_tool(kind, archive, {"FILE_ID.DIZ": DIZ}, self.root)
                self.run_adapter(ADAPTER_OF[kind], archive, env=dict(self.env, PATH=self.outside))
                self.assertEqual(self.landed(), {"FILE_ID.DIZ": DIZ})
                self.clear_work()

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
        # A stand-in arj that hangs after writing, so the signal comes mid-extraction.
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "arj"), "w") as f:
            f.write("#!/bin/sh\necho x > FILE_ID.DIZ\nexec sleep 60\n")
        os.chmod(os.path.join(tools, "arj"), 0o755)
        # The jail keeps the tool from saying anything outside: its file in the private folder tells.
        started = os.path.join(self.tmp, "braq-adapter-*", "x", "FILE_ID.DIZ")
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number):
                env = dict(self.env, PATH=tools + ":/usr/bin:/bin")
                process = subprocess.Popen([os.path.join(ADAPTERS, "ARJ"), "e", "/none.arj", "FILE_ID.DIZ"],
                                           cwd=self.work, env=env, stdin=subprocess.DEVNULL)
                deadline = time.monotonic() + 30
                while not glob.glob(started) and time.monotonic() < deadline:
                    time.sleep(0.01)
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=30), -number)
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertEqual(self.landed(), {})

    def test_terminated_reading_leaves_nothing(self):
        # The archive comes through a pipe that stalls halfway into the member, so the
        # signal arrives while the jailed reader holds part of it.
        big = os.urandom(200000)
        zipped, _ = stored_zip([("FILE_ID.DIZ", big)])
        lzh, _ = stored_lzh([("FILE_ID.DIZ", big)])
        pipe = os.path.join(self.root, "archive.pipe")
        for adapter, data in (("PKUNZIP", zipped), ("LHA", lzh)):
            for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(adapter=adapter, signal=number):
                    os.mkfifo(pipe)
                    halfway, release = threading.Event(), threading.Event()

                    def feed():
                        # The half is more than a pipe holds: once written, the reader is in the member.
                        with open(pipe, "wb") as f:
                            f.write(data[:len(data) // 2])
                            f.flush()
                            halfway.set()
                            release.wait(30)

                    feeder = threading.Thread(target=feed)
                    feeder.start()
                    process = subprocess.Popen([os.path.join(ADAPTERS, adapter)] + SWITCH[adapter] +
                                               [pipe, "FILE_ID.DIZ"], cwd=self.work, env=self.env,
                                               stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    try:
                        self.assertTrue(halfway.wait(30))
                        process.send_signal(number)
                        self.assertEqual(process.wait(timeout=30), -number)
                        self.assertEqual(os.listdir(self.work), [])
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                        release.set()
                        feeder.join()
                        os.unlink(pipe)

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
        tools = self.stand_in("WCFILE", STAND_IN_WCFILE)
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
