"""The Windows release file: what it holds, and a whole run of the braq.exe unpacked from it,
which must find its adapters in the zip's own layout."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from board import area_record, entry
from test_windows_run import zip_archive
from wine import WineBoard

SOURCE = os.environ.get("BRAQ_SOURCE_DIR", "")
BUILD = os.environ.get("BRAQ_BUILD_DIR", "")
ADAPTERS = ["ARC", "ARJ", "HYPER", "LHA", "PAK", "PKUNZIP", "ZOO"]


class WindowsDistTest(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.mkdtemp(prefix="braq-dist-")
        self.addCleanup(shutil.rmtree, self.out, True)
        made = subprocess.run([os.path.join(SOURCE, "scripts", "windows-dist"), BUILD, self.out],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        self.zip_path = made.stdout.decode().strip()

    def test_the_zip_holds_the_program_its_adapters_a_windows_guide_and_the_licence(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            names = archive.namelist()
            top = names[0].split("/")[0]
            self.assertRegex(top, r"^braq-[0-9.]+-windows-x64$")
            files = sorted(n[len(top) + 1:] for n in names if not n.endswith("/"))
            self.assertEqual(files, ["LICENSE.txt", "README.txt", "braq.exe"] +
                             ["libexec/braq/%s.exe" % a for a in ADAPTERS])
            guide = archive.read(top + "/README.txt")
            licence = archive.read(top + "/LICENSE.txt")
        for text in (guide, licence):
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
        self.assertIn(b"WCFILE must be a Windows program", guide)
        # Nothing of the Linux manual: no flock, no drive settings, no /usr/libexec.
        for linux in (b"flock", b"BRAQ_DRIVE_", b"/usr/libexec", b"DOSBox is needed"):
            self.assertNotIn(linux, guide)
        self.assertTrue(licence.startswith(b"MIT License\r\n\r\nCopyright (c) "), licence[:80])
        self.assertIn(b"Permission is hereby granted, free of charge", licence)
        self.assertIn(b"\r\n\r\nThe above copyright notice", licence)

    def test_the_unpacked_program_harvests_a_zip_with_its_own_adapter(self):
        unpacked = os.path.join(self.out, "unpacked")
        with zipfile.ZipFile(self.zip_path) as archive:
            archive.extractall(unpacked)
            top = archive.namelist()[0].split("/")[0]
        board = WineBoard()
        self.addCleanup(board.cleanup)
        zip_archive(os.path.join(board.folder("FILES"), "TOOL.ZIP"), {"FILE_ID.DIZ": b"Packed\r\n"})
        with open(board.main_file("FILEAREA.DAT"), "wb") as f:
            f.write(area_record(b"DIST", board.dos("FILES")))
        result = board.run("1", "ZIP", program=os.path.join(unpacked, top, "braq.exe"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(board.read_imported(), entry("TOOL.ZIP", b"Packed"))


if __name__ == "__main__":
    unittest.main()
