"""The Debian package, built from the sources as a packager builds it, then unpacked and run."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from board import area_record, import_stand_in

SOURCE = os.environ.get("BRAQ_SOURCE_DIR", "")
BASE_ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/tmp"}
# CI sets this: there the package is part of the test and may not be left out.
REQUIRED = os.environ.get("BRAQ_REQUIRE_PACKAGE") == "1"
PROGRAMS = ["usr/bin/braq"] + ["usr/libexec/braq/" + name
                               for name in ("ARC", "ARJ", "HYPER", "LHA", "PAK", "PKUNZIP", "ZOO")]

packages = None   # the folder with the .deb and .changes, once built
unpacked = None   # the .deb's contents, as dpkg-deb -x leaves them


def setUpModule():
    global packages, unpacked
    missing = [tool for tool in ("dpkg-buildpackage", "dh", "lintian", "hardening-check")
               if shutil.which(tool, path=BASE_ENV["PATH"]) is None]
    if missing:
        if REQUIRED:
            raise RuntimeError("the package test needs " + ", ".join(missing))
        raise unittest.SkipTest("not a Debian build host: no " + ", ".join(missing))
    packages = tempfile.mkdtemp(prefix="braq-deb-")
    jobs = os.environ.get("JOBS") or str(os.cpu_count() or 1)
    # Debian's flags with warnings as errors: a new warning fails here, never in a user's build.
    build = subprocess.run([os.path.join(SOURCE, "scripts", "build-package"), packages, "-j" + jobs],
                           env=dict(os.environ, DEB_CXXFLAGS_APPEND="-Werror"),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=1200)
    if build.returncode != 0:
        raise RuntimeError("dpkg-buildpackage failed:\n" + build.stdout.decode()[-4000:]
                           + build.stderr.decode()[-4000:])
    unpacked = os.path.join(packages, "root")
    subprocess.run(["dpkg-deb", "-x", the_deb(), unpacked], check=True)


def tearDownModule():
    if packages:
        shutil.rmtree(packages, True)


def the_deb():
    (deb,) = glob.glob(os.path.join(packages, "braq_*.deb"))
    return deb


class UnpackedPackageTest(unittest.TestCase):
    def test_its_braq_harvests_zip_and_arj_with_its_own_adapters(self):
        for path in PROGRAMS + ["usr/share/man/man1/braq.1.gz", "usr/share/doc/braq/copyright"]:
            self.assertTrue(os.path.isfile(os.path.join(unpacked, path)), path)
        board = tempfile.mkdtemp(prefix="braq-deb-board-")
        self.addCleanup(shutil.rmtree, board, True)
        for folder in ("ZIP", "ARJ"):
            os.makedirs(os.path.join(board, "FILES", folder))
        with zipfile.ZipFile(os.path.join(board, "FILES", "ZIP", "ONE.ZIP"), "w",
                             zipfile.ZIP_DEFLATED) as z:
            z.writestr("FILE_ID.DIZ", b"from the package's PKUNZIP\r\n")
        scratch = os.path.join(board, "scratch")
        os.makedirs(scratch)
        with open(os.path.join(scratch, "FILE_ID.DIZ"), "wb") as f:
            f.write(b"from the package's ARJ\r\n")
        subprocess.run(["arj", "a", "-y", os.path.join(board, "FILES", "ARJ", "TWO.ARJ"), "FILE_ID.DIZ"],
                       cwd=scratch, check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        with open(os.path.join(board, "FILEAREA.DAT"), "wb") as f:
            f.write(area_record(b"ZIPS", b"FILES\\ZIP\\") + area_record(b"ARJS", b"FILES\\ARJ\\"))
        imported = os.path.join(board, "imported")
        env = import_stand_in(os.path.join(board, "tools"), imported)
        for area, kind in (("1", "ZIP"), ("2", "ARJ")):
            result = subprocess.run([os.path.join(unpacked, "usr", "bin", "braq"), area, kind], cwd=board,
                                    env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stdout)
        with open(imported, "rb") as f:
            self.assertEqual(f.read(), b"ONE.ZIP".ljust(14) + b"from the package's PKUNZIP".ljust(60) + b"\r\n"
                             + b"TWO.ARJ".ljust(14) + b"from the package's ARJ".ljust(60) + b"\r\n")

    def test_it_depends_on_the_archivers_and_the_libraries_it_loads(self):
        fields = subprocess.run(["dpkg-deb", "-f", the_deb(), "Depends", "Suggests"], check=True,
                                capture_output=True, text=True).stdout
        depends = {word.split()[0] for word in fields.split("\n")[0].split(":", 1)[1].split(",")}
        self.assertLessEqual({"arj", "nomarch", "unar", "unzip", "lhasa", "libarchive13", "libseccomp2", "libc6"}, depends)
        self.assertIn("Suggests: dosbox", fields)


class PackageChecksTest(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        (changes,) = glob.glob(os.path.join(packages, "braq_*.changes"))
        result = subprocess.run(["lintian", "--fail-on", "error,warning", changes],
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")

    def test_every_program_passes_hardening_check(self):
        # Debian 12's C library starts every program with code that carries no CET mark, so the
        # linker leaves the mark off and this check cannot pass there; the next test stands for it.
        result = subprocess.run(["hardening-check", "--nocfprotection"]
                                + [os.path.join(unpacked, path) for path in PROGRAMS],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_all_its_code_is_built_with_stack_clash_and_control_flow_protection(self):
        # Each compile unit's producer string (its debug data, in the -dbgsym package) names the
        # flags it was compiled with; hardening-check only sees clash probes of run-time sized frames.
        (dbgsym,) = glob.glob(os.path.join(packages, "braq-dbgsym_*.deb"))
        debug = os.path.join(packages, "debug")
        subprocess.run(["dpkg-deb", "-x", dbgsym, debug], check=True)
        producers = set()
        for folder, _, names in os.walk(os.path.join(debug, "usr", "lib", "debug")):
            for name in names:
                strings = subprocess.run(["readelf", "-z", "-p", ".debug_str", os.path.join(folder, name)],
                                         check=True, capture_output=True, text=True).stdout
                producers.update(re.findall(r"(?m)^\s*\[\s*\w+\]\s+(GNU C.*)$", strings))
        self.assertTrue(producers, "no compile unit found in " + dbgsym)
        for producer in producers:
            self.assertIn("-fstack-clash-protection", producer.split())
            self.assertTrue(any(flag.startswith("-fcf-protection") for flag in producer.split()), producer)


if __name__ == "__main__":
    unittest.main()
