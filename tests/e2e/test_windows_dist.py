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

    def test_the_zip_holds_the_program_its_adapters_and_the_manual_as_text(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            names = archive.namelist()
            top = names[0].split("/")[0]
            self.assertRegex(top, r"^braq-[0-9.]+-windows-x64$")
            files = sorted(n[len(top) + 1:] for n in names if not n.endswith("/"))
            self.assertEqual(files, ["braq.exe", "braq.txt"] +
                             ["libexec/braq/%s.exe" % a for a in ADAPTERS])
            manual = archive.read(top + "/braq.txt")
        self.assertIn(b"SYNOPSIS\r\n", manual)
        self.assertNotIn(b"\x08", manual)  # no overstriking left by the formatter
        self.assertEqual(manual.count(b"\n"), manual.count(b"\r\n"))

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
