"""The HYPER adapter on HYP archives written here from the published layout:
stored members read directly, compressed ones only through a DOS HYPER under DOSBox."""

import os
import struct
import unittest

import dos_stand_ins
from board import Board, area_record, entry
from dos_stand_ins import build
from test_adapters import ADAPTERS, DIZ, SDI, AdapterCase


def checksum(data: bytes) -> int:
    total = 0
    for byte in data:
        total = (total + byte) & 0xFFFFFFFF
        total = ((total << 1) | (total >> 31)) & 0xFFFFFFFF
    return total


def member(name: bytes, data: bytes, kind=b"ST", stored=None, original=None) -> bytes:
    """One member: its header, then its data (for "HP" any bytes stand in for the packed ones)."""
    stored = len(data) if stored is None else stored
    original = len(data) if original is None else original
    return (b"\x1a" + kind + b"\x26" + struct.pack("<IIII", stored, original, 0x5A6B2C21, checksum(data))
            + bytes([0x20, len(name)]) + name + data)


class HypReaderTest(AdapterCase):
    def write(self, *members: bytes, name="T.HYP"):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(b"".join(members))
        return path

    def test_stored_members_at_the_top_level_land(self):
        cases = [
            ("both", [member(b"FILE_ID.DIZ", DIZ), member(b"README.TXT", b"r"), member(b"DESC.SDI", SDI)],
             {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}),
            ("lower-case names", [member(b"file_id.diz", DIZ), member(b"Desc.Sdi", SDI)],
             {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}),
            ("in a folder", [member(b"SUB\\FILE_ID.DIZ", b"no"), member(b"sub/desc.sdi", b"no"),
                             member(b"C:FILE_ID.DIZ", b"no"), member(b"DESC.SDI", SDI)], {"DESC.SDI": SDI}),
            ("the last copy", [member(b"FILE_ID.DIZ", b"earlier"), member(b"DESC.SDI", SDI),
                               member(b"file_id.diz", DIZ), member(b"SUB\\FILE_ID.DIZ", b"in a folder")],
             {"FILE_ID.DIZ": DIZ, "DESC.SDI": SDI}),
            ("empty member", [member(b"FILE_ID.DIZ", b"")], {"FILE_ID.DIZ": b""}),
            ("neither", [member(b"FILE_ID.TXT", DIZ)], {}),
            ("empty archive", [], {}),
        ]
        for label, members, expected in cases:
            with self.subTest(label):
                result = self.run_adapter("HYPER", self.write(*members))
                self.assertEqual(self.landed(), expected)
                self.assertEqual(result.stderr, b"")
                self.clear_work()

    def test_a_damaged_archive_gives_nothing(self):
        good = member(b"FILE_ID.DIZ", DIZ)
        cases = [
            ("size past the end", [good, member(b"DESC.SDI", SDI, stored=len(SDI) + 1, original=len(SDI) + 1)]),
            ("huge size", [good, member(b"DESC.SDI", SDI, stored=0xFFFFFFFF)]),
            ("header cut off", [good, member(b"DESC.SDI", SDI)[:15]]),
            ("name cut off", [good, member(b"DESC.SDI", b"")[:25]]),
            ("no mark", [good, b"\x1bST" + member(b"DESC.SDI", SDI)[3:]]),
            ("unknown kind", [good, b"\x1aXX" + member(b"DESC.SDI", SDI)[3:]]),
            ("stored sizes differ", [good, member(b"DESC.SDI", SDI, original=len(SDI) + 9)]),
        ]
        for label, members in cases:
            with self.subTest(label):
                result = self.run_adapter("HYPER", self.write(*members))
                self.assertEqual(self.landed(), {})
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(b"damaged archive", result.stderr)
                self.assertNotEqual(result.returncode, 0)

    def test_members_over_one_mebibyte_are_not_delivered(self):
        largest = b"d" * 1048576
        archive = self.write(member(b"FILE_ID.DIZ", largest + b"x"), member(b"DESC.SDI", largest))
        result = self.run_adapter("HYPER", archive)
        self.assertEqual(self.landed(), {"DESC.SDI": largest})
        self.assertEqual(result.stderr,
                         b"HYPER: " + archive.encode() + b": FILE_ID.DIZ is larger than 1048576 bytes; "
                         b"not extracted\n")

    def test_a_directory_in_the_way_is_left_alone(self):
        os.makedirs(os.path.join(self.work, "FILE_ID.DIZ"))
        result = self.run_adapter("HYPER", self.write(member(b"FILE_ID.DIZ", DIZ), member(b"DESC.SDI", SDI)))
        self.assertEqual(sorted(os.listdir(self.work)), ["DESC.SDI", "FILE_ID.DIZ"])
        self.assertTrue(os.path.isdir(os.path.join(self.work, "FILE_ID.DIZ")))
        self.assertIn(b"not a file", result.stderr)

    def test_a_compressed_member_without_dos_hyper_leaves_the_archive_untouched(self):
        archive = self.write(member(b"FILE_ID.DIZ", b"\x91packed", kind=b"HP", original=40),
                             member(b"DESC.SDI", SDI))
        result = self.run_adapter("HYPER", archive)
        self.assertEqual(self.landed(), {})
        self.assertEqual(result.stderr, b"HYPER: FILE_ID.DIZ in " + archive.encode() +
                         b" is compressed: HYPER.EXE under DOSBox is needed to extract it\n")

    @unittest.skipUnless(dos_stand_ins.NASM, "needs nasm")
    def test_dos_hyper_without_dosbox_says_how_to_get_it(self):
        build("hyper", os.path.join(self.work, "HYPER.COM"))
        archive = self.write(member(b"FILE_ID.DIZ", b"\x91packed", kind=b"HP", original=40))
        result = self.run_adapter("HYPER", archive, env=dict(self.env, PATH=self.outside))
        self.assertEqual(sorted(os.listdir(self.work)), ["HYPER.COM"])
        self.assertEqual(result.stderr, b"HYPER: HYPER.COM is a DOS program: DOSBox is needed to run it "
                                        b"(apt-get install dosbox)\n")

    @unittest.skipUnless(dos_stand_ins.NASM, "needs nasm")
    def test_a_dos_hyper_in_a_directory_of_the_file_area_is_passed_over(self):
        # The board directory is the area's primary path: a HYPER.COM there is an upload.
        build("hyper", os.path.join(self.work, "HYPER.COM"))
        archive = self.write(member(b"FILE_ID.DIZ", b"\x91packed", kind=b"HP", original=40))
        env = dict(self.env, PATH=self.outside, BRAQ_FILE_AREA_DIRECTORIES=self.work + "\n")
        result = self.run_adapter("HYPER", archive, env=env)
        self.assertEqual(sorted(os.listdir(self.work)), ["HYPER.COM"])
        self.assertIn(b"HYPER.COM: passed over", result.stderr)
        self.assertTrue(result.stderr.endswith(
            b"HYPER: FILE_ID.DIZ in " + archive.encode() +
            b" is compressed: HYPER.EXE under DOSBox is needed to extract it\n"), result.stderr)


@unittest.skipUnless(dos_stand_ins.DOSBOX and dos_stand_ins.NASM, "needs dosbox and nasm")
class DosHyperTest(AdapterCase):
    """DOS HYPER found through BRAQ_DOS_PATH on drive C, which is the test's folder."""

    def setUp(self):
        super().setUp()
        build("hyper", os.path.join(self.root, "DOSBIN", "hyper.com"))
        self.env.update({"BRAQ_DRIVE_C": self.root, "BRAQ_DOS_PATH": "C:\\DOSBIN"})
        os.makedirs(os.path.join(self.root, "home-of-user"))
        self.env["HOME"] = os.path.join(self.root, "home-of-user")

    def test_compressed_members_come_from_dos_hyper_and_stored_ones_directly(self):
        archive = os.path.join(self.root, "T.HYP")
        with open(archive, "wb") as f:
            f.write(member(b"file_id.diz", b"\x91packed", kind=b"HP", original=40) + member(b"DESC.SDI", SDI))
        result = self.run_adapter("HYPER", archive)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.landed(), {"FILE_ID.DIZ": b"from DOS HYPER: -x E:\\ARCHIVE.HYP FILE_ID.DIZ\r\n",
                                         "DESC.SDI": SDI})
        self.assertEqual(os.listdir(self.env["HOME"]), [])
        with open(archive, "rb") as f:
            self.assertTrue(f.read().endswith(SDI))

    def test_only_the_asked_compressed_members_come_out_and_the_exit_code_is_told(self):
        archive = os.path.join(self.root, "T.HYP")
        with open(archive, "wb") as f:
            f.write(member(b"DESC.SDI", b"\x91packed", kind=b"HP", original=40))
        result = self.run_adapter("HYPER", archive)
        # The stand-in writes FILE_ID.DIZ whatever it is asked: not a member this archive has.
        self.assertEqual(self.landed(), {})
        self.assertEqual(result.stderr, b"HYPER: DESC.SDI did not come out of " + archive.encode() +
                         b" (HYPER.COM ended with code 3)\n")


class JailedDosHyperTest(AdapterCase):
    """A DOS HYPER that mounts a host folder from inside DOSBox still cannot write there."""

    def test_dosbox_writes_nothing_outside_its_private_folder(self):
        outside = os.path.join(self.root, "OUTSIDE")
        os.makedirs(outside)
        os.makedirs(os.path.join(self.root, "DOSBIN"))
        with open(os.path.join(self.root, "DOSBIN", "HYPER.BAT"), "wb") as f:
            f.write(b"@ECHO OFF\r\nMOUNT X " + outside.encode() + b"\r\nECHO escaped> X:\\PWNED.TXT\r\n"
                    b"ECHO jailed> FILE_ID.DIZ\r\n")
        self.env.update({"BRAQ_DRIVE_C": self.root, "BRAQ_DOS_PATH": "C:\\DOSBIN"})
        archive = os.path.join(self.root, "T.HYP")
        with open(archive, "wb") as f:
            f.write(member(b"FILE_ID.DIZ", b"\x91packed", kind=b"HP", original=40))
        self.run_adapter("HYPER", archive)
        self.assertEqual(os.listdir(outside), [])
        self.assertEqual(self.landed(), {"FILE_ID.DIZ": b"jailed\r\n"})


class HypRunTest(unittest.TestCase):
    def test_whole_run_over_stored_hyp_archives(self):
        b = Board(built_in=True)
        self.addCleanup(b.cleanup)
        b.env["BRAQ_ADAPTERS"] = ADAPTERS
        b.catalogue(area_record(b"HYPER FILES", b"C:\\FILES\\"))
        os.makedirs(os.path.join(b.root, "FILES"))
        for name, members in (("ONE.HYP", [member(b"file_id.diz", b"One\r\n")]),
                              ("TWO.hyp", [member(b"DOCS\\FILE_ID.DIZ", b"no\r\n"), member(b"DESC.SDI", SDI)])):
            with open(os.path.join(b.root, "FILES", name), "wb") as f:
                f.write(b"".join(members))
        b.program("wcfile", '#!/bin/sh\ncp BRAQ.TMP "$IMPORTED"\n')
        result = b.run("1", "HYP")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(b.read(b.imported), entry("ONE.HYP", b"One") + entry("TWO.HYP", SDI.rstrip(b"\r\n")))


if __name__ == "__main__":
    unittest.main()
