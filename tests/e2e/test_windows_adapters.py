"""The Windows adapters under Wine, on archives Debian's archivers make at test time: ZIP and
LZH read by the built-in readers, ARJ through a stand-in 7z.exe (7-Zip for Windows is not on
this machine), ARC through a tool named in BRAQ_ARC_TOOL, HYP stored members. Each runs as the
harvest runs it, in a scratch folder that is its current directory."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import archive_writers
from board import DAMAGED, FAILED, OVER_LIMIT, UNDELIVERED
from wine import STAND_INS, WINE_RUN, windows_path

BUILD = os.environ.get("BRAQ_BUILD_DIR", "")

ADAPTERS = os.path.join(BUILD, "libexec", "braq")
SWITCH = {"ARC": ["E"], "ARJ": ["e"], "PKUNZIP": [], "HYPER": ["-x"], "LHA": ["e"], "ZOO": ["-extract"]}
NAMES = ["FILE_ID.DIZ", "DESC.SDI"]
DIZ = b"Fine tool\r\nline two \xb3\r\n"
SDI = b"\xc9\xcd\xbb desc\r\n"
LIMIT = 1 << 20


def wine_temp_folder() -> str:
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", os.environ.get("USER", "root"), "Temp")


class WineAdapterCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="braq-wine-")
        self.cwd = os.path.join(self.root, "cwd")
        os.mkdir(self.cwd)
        self.env = dict(os.environ)
        for setting in ("BRAQ_ARC_TOOL", "BRAQ_ARJ_TOOL", "BRAQ_PAK_TOOL", "BRAQ_ZOO_TOOL", "WINEPATH"):
            self.env.pop(setting, None)
        self.temp_before = set(os.listdir(wine_temp_folder()))

    def tearDown(self):
        shutil.rmtree(self.root)
        left = [name for name in set(os.listdir(wine_temp_folder())) - self.temp_before
                if name.startswith("braq-adapter-")]
        self.assertEqual(left, [], "private folders left behind")

    def source(self, members: dict) -> str:
        folder = tempfile.mkdtemp(dir=self.root)
        for name, data in members.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        return folder

    def archive(self, command: list, name: str, members: dict) -> str:
        path = os.path.join(self.root, name)
        subprocess.run(command + [path] + sorted(members), cwd=self.source(members), check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def run_adapter(self, adapter: str, archive: str, names=NAMES):
        ran = subprocess.run([WINE_RUN, os.path.join(ADAPTERS, adapter + ".exe")] + SWITCH[adapter]
                             + [windows_path(archive)] + names, cwd=self.cwd, env=self.env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        lines = [line for line in ran.stderr.decode("utf-8", "replace").splitlines() if line]
        return ran.returncode, lines

    def delivered(self) -> dict:
        found = {}
        for name in os.listdir(self.cwd):
            with open(os.path.join(self.cwd, name), "rb") as f:
                found[name] = f.read()
        return found


class BuiltInReaderTest(WineAdapterCase):
    def test_top_level_members_of_real_archives_land_and_the_others_do_not(self):
        members = {"FILE_ID.DIZ": DIZ, "DOCS/DESC.SDI": SDI, "README.TXT": b"r\r\n"}
        for adapter, command, name in (("PKUNZIP", ["zip", "-q"], "A.ZIP"),
                                       ("LHA", ["jlha", "a"], "A.LZH")):
            with self.subTest(adapter=adapter):
                archive = self.archive(command, name, members)
                code, lines = self.run_adapter(adapter, archive)
                self.assertEqual((code, lines), (0, []))
                self.assertEqual(self.delivered(), {"FILE_ID.DIZ": DIZ})
                os.remove(os.path.join(self.cwd, "FILE_ID.DIZ"))

    def test_names_match_without_regard_to_case_and_land_as_asked(self):
        archive = self.archive(["zip", "-q"], "LOWER.ZIP", {"file_id.diz": DIZ, "Desc.Sdi": SDI})
        self.assertEqual(self.run_adapter("PKUNZIP", archive), (0, []))
        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})

    def test_exactly_the_limit_is_delivered_and_one_byte_more_is_not(self):
        for adapter, command, name in (("PKUNZIP", ["zip", "-q"], "BIG.ZIP"),
                                       ("LHA", ["jlha", "a"], "BIG.LZH")):
            for size, lands in ((LIMIT, True), (LIMIT + 1, False)):
                with self.subTest(adapter=adapter, size=size):
                    data = (b"x" * 79 + b"\n") * (size // 80) + b"y" * (size % 80)
                    archive = self.archive(command, name, {"FILE_ID.DIZ": data, "DESC.SDI": SDI})
                    code, lines = self.run_adapter(adapter, archive)
                    if lands:
                        self.assertEqual((code, lines), (0, []))
                        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": data, "DESC.SDI": SDI})
                    else:
                        self.assertEqual(code, OVER_LIMIT)
                        self.assertEqual(len(lines), 1, lines)
                        self.assertIn("FILE_ID.DIZ is larger than 1048576 bytes; not extracted", lines[0])
                        self.assertEqual(self.delivered(), {"DESC.SDI": SDI})
                    for left in os.listdir(self.cwd):
                        os.remove(os.path.join(self.cwd, left))
                    os.remove(archive)

    def test_damaged_archives_leave_nothing_behind(self):
        good = self.archive(["zip", "-q"], "GOOD.ZIP", {"FILE_ID.DIZ": DIZ * 200})
        with open(good, "rb") as f:
            data = bytearray(f.read())
        data[data.index(b"PK\1\2") - 8] ^= 0xFF  # inside the packed member, before the directory
        bad_crc = os.path.join(self.root, "BADCRC.ZIP")
        with open(bad_crc, "wb") as f:
            f.write(data)
        lzh = self.archive(["jlha", "a"], "CUT.LZH", {"FILE_ID.DIZ": DIZ * 200})
        with open(lzh, "r+b") as f:
            f.truncate(os.path.getsize(lzh) // 2)
        not_zip = os.path.join(self.root, "TEXT.ZIP")
        with open(not_zip, "wb") as f:
            f.write(b"not an archive at all\r\n" * 10)
        for adapter, archive in (("PKUNZIP", bad_crc), ("LHA", lzh), ("PKUNZIP", not_zip)):
            with self.subTest(archive=os.path.basename(archive)):
                code, lines = self.run_adapter(adapter, archive)
                self.assertEqual(code, DAMAGED)
                self.assertEqual(len(lines), 1, lines)
                self.assertEqual(os.listdir(self.cwd), [])

    def test_a_folder_of_the_asked_name_is_left_alone(self):
        os.mkdir(os.path.join(self.cwd, "FILE_ID.DIZ"))
        archive = self.archive(["zip", "-q"], "A.ZIP", {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})
        code, lines = self.run_adapter("PKUNZIP", archive)
        self.assertEqual(code, UNDELIVERED)
        self.assertEqual(lines, ["PKUNZIP: FILE_ID.DIZ exists and is not a file; left alone"])
        self.assertTrue(os.path.isdir(os.path.join(self.cwd, "FILE_ID.DIZ")))
        with open(os.path.join(self.cwd, "DESC.SDI"), "rb") as f:
            self.assertEqual(f.read(), SDI)


class SevenZipTest(WineAdapterCase):
    """ARJ through 7z.exe found along PATH (the stand-in, to 7-Zip's contract for "x")."""

    def setUp(self):
        super().setUp()
        # A copy of its own, beside which the stand-in writes down what it got.
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        shutil.copy(os.path.join(STAND_INS, "7z.exe"), self.bin)
        self.env["WINEPATH"] = windows_path(self.bin)
        self.log = os.path.join(self.bin, "7z.log")
        open(self.log, "wb").close()

    def arj(self, name: str, members: dict) -> str:
        return self.archive(["arj", "a", "-m0", "-y"], name, members)

    def test_top_level_members_come_out_with_an_archive_name_cmd_would_misread(self):
        archive = self.arj("A&CALC ^%X%.ARJ", {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI,
                                               "SUB/DESC.SDI": b"deep\r\n"})
        self.assertEqual(self.run_adapter("ARJ", archive), (0, []))
        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})
        with open(self.log, "rb") as f:
            arguments = f.read().decode().splitlines()
        self.assertEqual(arguments[0:5], ["x", "-y", "-bd", "-ssc-", "-tarj"])
        self.assertEqual(arguments[6:], ["--", windows_path(archive)] + NAMES)

    def test_the_limit_and_a_damaged_member(self):
        big = self.arj("BIG.ARJ", {"FILE_ID.DIZ": b"x" * LIMIT, "DESC.SDI": b"y" * (LIMIT + 1)})
        code, lines = self.run_adapter("ARJ", big)
        self.assertEqual(code, OVER_LIMIT)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("DESC.SDI is larger than 1048576 bytes; not extracted", lines[0])
        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": b"x" * LIMIT})
        os.remove(os.path.join(self.cwd, "FILE_ID.DIZ"))
        damaged = self.arj("BAD.ARJ", {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})
        with open(damaged, "r+b") as f:
            data = f.read()
            f.seek(data.index(DIZ))
            f.write(b"X")
        code, lines = self.run_adapter("ARJ", damaged)
        self.assertEqual(code, DAMAGED)
        self.assertEqual(lines, ["ARJ: %s: FILE_ID.DIZ is damaged; not extracted" % windows_path(damaged)])
        self.assertEqual(self.delivered(), {"DESC.SDI": SDI})

    def test_lzh_headers_libarchive_refuses_go_to_7zip(self):
        # libarchive for Windows takes the bytes of an Amiga name as they are: no 7-Zip for that one.
        amiga = os.path.join(self.root, "AMIGA.LZH")
        with open(amiga, "wb") as f:
            f.write(archive_writers.amiga_upload(DIZ))
        self.assertEqual(self.run_adapter("LHA", amiga), (0, []))
        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": DIZ})
        self.assertEqual(os.path.getsize(self.log), 0)  # 7z.exe never ran
        os.remove(os.path.join(self.cwd, "FILE_ID.DIZ"))
        # A name longer than it takes stops it at that header: 7z.exe gets the archive as LZH.
        long_name = os.path.join(self.root, "LONG.LZH")
        with open(long_name, "wb") as f:
            f.write(archive_writers.lzh_archive([(b"L" * 225 + b".TXT", b"x"), (b"FILE_ID.DIZ", DIZ)]))
        self.run_adapter("LHA", long_name)
        with open(self.log, "rb") as f:
            arguments = f.read().decode().splitlines()
        self.assertEqual(arguments[0:5], ["x", "-y", "-bd", "-ssc-", "-tlzh"])
        self.assertEqual(arguments[6:10], ["--", windows_path(long_name)] + NAMES)

    def test_a_7z_exe_in_the_current_directory_is_never_run(self):
        # The harvest's PATH holds the board directory, where the adapters run.
        with open(os.path.join(self.cwd, "7z.exe"), "wb") as f:
            f.write(b"MZ not a program\r\n")
        self.env["WINEPATH"] = windows_path(self.cwd) + ";" + windows_path(self.bin)
        archive = self.arj("A.ARJ", {"FILE_ID.DIZ": DIZ})
        self.assertEqual(self.run_adapter("ARJ", archive), (0, []))
        self.assertEqual(self.delivered(), {"7z.exe": b"MZ not a program\r\n", "FILE_ID.DIZ": DIZ})

    def test_the_tool_gets_a_short_fixed_environment(self):
        self.env["BRAQ_SECRET_TOKEN"] = "TOKEN-%d" % os.getpid()
        open(os.path.join(self.bin, "7z.env"), "wb").close()
        archive = self.arj("A.ARJ", {"FILE_ID.DIZ": DIZ})
        self.assertEqual(self.run_adapter("ARJ", archive), (0, []))
        with open(os.path.join(self.bin, "7z.env"), "rb") as f:
            variables = dict(line.split("=", 1) for line in f.read().decode().splitlines())
        # Wine adds its own to every process it starts, and SystemDrive.
        ours = [name for name in variables if not name.startswith("WINE") and name != "SystemDrive"]
        self.assertEqual(sorted(ours, key=str.upper), ["HOME", "PATH", "SystemRoot", "TEMP", "TMP", "USERPROFILE"])
        self.assertNotIn(self.env["BRAQ_SECRET_TOKEN"], "".join(variables.values()))
        self.assertIn("braq-adapter-", variables["TEMP"])

    def test_without_7z_it_says_what_it_needs_and_extracts_nothing(self):
        del self.env["WINEPATH"]
        archive = self.arj("A.ARJ", {"FILE_ID.DIZ": DIZ})
        code, lines = self.run_adapter("ARJ", archive)
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("7-Zip (7z.exe) is needed", lines[0])
        self.assertEqual(os.listdir(self.cwd), [])


class NamedToolTest(WineAdapterCase):
    """ARC, PAK and ZOO through the command the sysop's setting names (the stand-in again)."""

    def test_the_setting_runs_with_archive_folder_and_members_in_place(self):
        archive = self.archive(["arj", "a", "-m0", "-y"], "A B.ARC", {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})
        self.env["BRAQ_ARC_TOOL"] = '"%s" x -o{folder} {archive} {members}' % windows_path(
            os.path.join(STAND_INS, "7z.exe"))
        self.assertEqual(self.run_adapter("ARC", archive), (0, []))
        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})

    def test_without_a_usable_setting_one_line_says_what_is_needed(self):
        archive = self.archive(["arj", "a", "-m0", "-y"], "A.ZOO", {"FILE_ID.DIZ": DIZ})
        batch = os.path.join(self.root, "UNZOO.BAT")
        with open(batch, "w") as f:
            f.write("@echo off\r\n")
        cases = [(None, "BRAQ_ZOO_TOOL must name one"),
                 ("unzoo.exe x {archive}", "names unzoo.exe, which is not there"),
                 ("%s {folder}" % windows_path(batch), "BRAQ_ZOO_TOOL has no {archive}"),
                 ("%s x {archive}" % windows_path(batch), "names a batch file")]
        for setting, words in cases:
            with self.subTest(setting=setting):
                if setting is None:
                    self.env.pop("BRAQ_ZOO_TOOL", None)
                else:
                    self.env["BRAQ_ZOO_TOOL"] = setting
                code, lines = self.run_adapter("ZOO", archive)
                self.assertEqual(code, 1)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(words, lines[0])
                self.assertEqual(os.listdir(self.cwd), [])


class HypTest(WineAdapterCase):
    def write(self, name: str, *members: bytes) -> str:
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(b"".join(members))
        return path

    def test_stored_members_land_compressed_and_damaged_ones_give_nothing(self):
        from test_hyp import member
        stored = self.write("S.HYP", member(b"FILE_ID.DIZ", DIZ), member(b"DOCS\\DESC.SDI", SDI),
                            member(b"DESC.SDI", SDI))
        self.assertEqual(self.run_adapter("HYPER", stored), (0, []))
        self.assertEqual(self.delivered(), {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI})
        for name in NAMES:
            os.remove(os.path.join(self.cwd, name))
        packed = self.write("P.HYP", member(b"FILE_ID.DIZ", DIZ), member(b"DESC.SDI", b"packed", kind=b"HP"))
        cut = self.write("C.HYP", member(b"FILE_ID.DIZ", DIZ)[:-3])
        for archive, words, verdict in (
                (packed, "DESC.SDI in %s is compressed and cannot be extracted here"
                 % windows_path(packed), FAILED), (cut, "damaged archive", DAMAGED)):
            with self.subTest(archive=os.path.basename(archive)):
                code, lines = self.run_adapter("HYPER", archive)
                self.assertEqual(code, verdict)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(words, lines[0])
                self.assertEqual(os.listdir(self.cwd), [])


if __name__ == "__main__":
    unittest.main()
