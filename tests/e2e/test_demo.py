"""The sample board, an installed tree and the manual page."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from board import area_record, import_stand_in
from braqtest import built_with_sanitizers

BRAQ = os.environ.get("BRAQ", "")
BUILD = os.environ.get("BRAQ_BUILD_DIR", "")
SOURCE = os.environ.get("BRAQ_SOURCE_DIR", "")
BASE_ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/tmp"}


class DemoTest(unittest.TestCase):
    def test_demo_runs_to_the_end_without_a_terminal(self):
        build = tempfile.mkdtemp(prefix="braq-demo-")
        self.addCleanup(shutil.rmtree, build, True)
        # The demo wants the build tree's layout: the program and its adapter folder.
        os.symlink(BRAQ, os.path.join(build, "braq"))
        os.symlink(os.path.join(BUILD, "libexec"), os.path.join(build, "libexec"))
        result = subprocess.run([os.path.join(SOURCE, "demo", "run-demo"), build], env=BASE_ENV,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.replace(b"\r\n", b"\n")
        self.assertTrue(out.rstrip().endswith(b"That's all, folks!"), out[-400:])
        # What the stand-in shows is what the import would get.
        for text in (b"TOOLS.ZIP", b"a box of handy tools", b"GAME.ZIP", "╔".encode(), b"EXTRA.ZIP",
                     b"lower-case file_id.diz", b"nothing imported"):
            self.assertIn(text, out)
        imported = out[out.index(b"would get these descriptions"):]
        self.assertNotIn(b"PLAIN.ZIP", imported)
        self.assertIn(b"5 entries", imported)
        self.assertNotIn(b"never read", out)
        self.assertEqual(sorted(os.listdir(os.path.join(build, "demo"))), ["FILEAREA.DAT", "FILES"])
        if shutil.which("dosbox", path=BASE_ENV["PATH"]) and shutil.which("nasm", path=BASE_ENV["PATH"]):
            # The DOS route: the demo's WCFILE.COM under DOSBox got the line and the list.
            self.assertIn(b"T: /D:BRAQ.TMP /A:1 /P:1,12,15,87 /E /K /C /F\nD:C:\\\n", out)
            self.assertIn("TOOLS.ZIP     TOOLS 2.1".encode(), out[out.index(b"copied to SEEN.TMP"):])


class InstallTest(unittest.TestCase):
    def harvests_with_installed_adapters(self, program, scratch):
        board = os.path.join(scratch, "board")
        os.makedirs(os.path.join(board, "FILES"))
        with zipfile.ZipFile(os.path.join(board, "FILES", "ONE.ZIP"), "w") as z:
            z.writestr("FILE_ID.DIZ", b"installed adapters\r\n")
        with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
            f.write(area_record(b"AREA", b"FILES\\"))
        env = import_stand_in(os.path.join(scratch, "tools"), os.path.join(scratch, "imported"))
        result = subprocess.run([program, "1", "ZIP"], cwd=board, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)
        with open(os.path.join(scratch, "imported"), "rb") as f:
            self.assertEqual(f.read(), b"ONE.ZIP".ljust(14) + b"installed adapters".ljust(60) + b"\r\n")

    def test_installed_program_finds_its_adapters(self):
        prefix = tempfile.mkdtemp(prefix="braq-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        for path in ("bin/braq", "libexec/braq/PKUNZIP", "libexec/braq/ARJ", "libexec/braq/LHA",
                     "libexec/braq/ARC", "libexec/braq/PAK", "libexec/braq/ZOO", "libexec/braq/HYPER",
                     "share/man/man1/braq.1"):
            self.assertTrue(os.path.exists(os.path.join(prefix, path)), path)
        self.harvests_with_installed_adapters(os.path.join(prefix, "bin", "braq"), prefix)

    @unittest.skipIf(built_with_sanitizers(), "a plain build of its own; once is enough")
    def test_any_prefix_and_adapter_folder_a_packager_configures(self):
        # Configured as a packager would, without the tests, so without GoogleTest and Python.
        scratch = tempfile.mkdtemp(prefix="braq-packager-")
        self.addCleanup(shutil.rmtree, scratch, True)
        build = os.path.join(scratch, "build")
        configure = subprocess.run(
            ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON",
             "-DCMAKE_INSTALL_PREFIX=/opt/board", "-DCMAKE_INSTALL_LIBEXECDIR=lib"],
            capture_output=True, text=True)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        compiled = subprocess.run(["cmake", "--build", build, "-j", os.environ.get("JOBS", "2")],
                                  capture_output=True, text=True)
        self.assertEqual(compiled.returncode, 0, compiled.stdout[-3000:] + compiled.stderr)
        staging = os.path.join(scratch, "staging")
        subprocess.run(["cmake", "--install", build], env=dict(os.environ, DESTDIR=staging),
                       check=True, capture_output=True)
        prefix = os.path.join(staging, "opt", "board")
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "lib", "braq"))),
                         ["ARC", "ARJ", "HYPER", "LHA", "PAK", "PKUNZIP", "ZOO"])
        self.assertFalse(os.path.exists(os.path.join(prefix, "libexec")))
        self.harvests_with_installed_adapters(os.path.join(prefix, "bin", "braq"), scratch)


class ManualPageTest(unittest.TestCase):
    def test_manual_page_renders(self):
        result = subprocess.run(["man", "-l", os.path.join(SOURCE, "docs", "braq.1")],
                                env=dict(BASE_ENV, MANWIDTH="80"), capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        for text in (b"BRAQ_DRIVE_", b"COMSPEC", b"BRAQ_ADAPTERS", b"NO_COLOR", b"BRAQ.TMP", b"255", b"lhasa"):
            self.assertIn(text, result.stdout)
        self.assertLessEqual(max(len(line) for line in result.stdout.decode().splitlines()), 80)


if __name__ == "__main__":
    unittest.main()
