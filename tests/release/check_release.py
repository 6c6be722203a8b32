"""scripts/release, run twice on the checkout's HEAD into two folders: the
same five files, byte for byte, named by HEAD's version; SHA256SUMS matches
them; inside each archive the entries are sorted, owned by root (the zip:
by no one), 644 or 755, and stamped with the commit's time; every file of
the release names the same version; the package's program is hardened as
Debian's are and lintian finds nothing in the package.

    check_release.py --source . --version 1.1.0-dev+20270104.gec4154f
"""

import argparse
import gzip
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from datetime import datetime, timezone
from pathlib import Path

ARGS = None


def debian(version):
    return version.replace("-", "~", 1)


def names(version):
    return [f"Lettrimo-{version}-win32.zip", f"lettrimo_{debian(version)}_amd64.deb",
            f"lettrimo-{version}-web.zip", f"lettrimo-{version}.tar.gz", "SHA256SUMS"]


def setUpModule():
    global TMP, RUNS, EPOCH
    TMP = tempfile.TemporaryDirectory(prefix="lettrimo-release-test-")
    env = dict(os.environ, LETTRIMO_RELEASE_JOBS=os.environ.get("LETTRIMO_RELEASE_JOBS", "4"))
    env.pop("SOURCE_DATE_EPOCH", None)
    RUNS = []
    for run in ("first", "second"):
        out = Path(TMP.name) / run
        subprocess.run([str(Path(ARGS.source) / "scripts" / "release"), "--out", str(out)],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        RUNS.append(out)
    global COMMIT
    COMMIT, epoch = subprocess.run(["git", "-C", ARGS.source, "log", "-1", "--format=%H %ct", "HEAD"],
                                   check=True, capture_output=True, text=True).stdout.split()
    EPOCH = int(epoch)


def tearDownModule():
    TMP.cleanup()


class Release(unittest.TestCase):
    def setUp(self):
        self.zip, self.deb, self.web_zip, self.tarball, self.sums = \
            (RUNS[0] / n for n in names(ARGS.version))

    def test_two_runs_make_the_same_files(self):
        for run in RUNS:
            self.assertEqual(sorted(os.listdir(run)), sorted(names(ARGS.version)))
        for name in names(ARGS.version):
            with self.subTest(name):
                self.assertEqual((RUNS[0] / name).read_bytes(), (RUNS[1] / name).read_bytes())

    def test_sha256sums_lists_the_others(self):
        lines = self.sums.read_text().splitlines()
        want = [f"{hashlib.sha256((RUNS[0] / n).read_bytes()).hexdigest()}  {n}"
                for n in names(ARGS.version)[:-1]]
        self.assertEqual(lines, want)
        subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=RUNS[0], check=True)

    def assert_modes(self, what, modes):
        odd = {name: oct(mode) for name, mode in modes.items()
               if mode not in (0o644, 0o755)}
        self.assertEqual(odd, {}, what)

    def test_the_version_is_head_s(self):
        base = re.search(r"^project\(Lettrimo VERSION ([0-9.]+)[ )]",
                         (Path(ARGS.source) / "CMakeLists.txt").read_text(), re.M).group(1)
        day = datetime.fromtimestamp(EPOCH, timezone.utc).strftime("%Y%m%d")
        self.assertIn(ARGS.version, (base, f"{base}-dev+{day}.g{COMMIT[:7]}"))

    def test_zip_entries_sorted_stamped_with_no_owner(self):
        for path in (self.zip, self.web_zip):
            with self.subTest(path.name):
                self.check_zip(path)

    def test_web_zip_is_the_page(self):
        """Unpacked and served as a static host would: the page comes up,
        takes typing and builds its snippet."""
        with zipfile.ZipFile(self.web_zip) as z:
            names_in = sorted(z.namelist())
            folder = Path(TMP.name) / "web"
            z.extractall(folder)
        for needed in ("index.html", "lettrimo.js", "lettrimo.wasm", "sw.js",
                       "lettrimo.webmanifest", "icon-192.png", "icon-512.png", "LICENSE.txt"):
            self.assertIn(needed, names_in)
        sys.path.insert(0, str(Path(ARGS.source) / "tests" / "e2e"))
        import browser
        with browser.Browser(folder) as b:
            b.open()
            b.js("var t = document.getElementById('Text1'); t.focus();"
                 "document.execCommand('insertText', false, 'abc')")
            browser.wait_until(lambda: b.js("return document.getElementById('Text2').value")
                               .startswith("new string[3];"), 30, "the snippet")

    def check_zip(self, path):
        with zipfile.ZipFile(path) as z:
            infos = z.infolist()
        self.assertEqual([i.filename for i in infos], sorted(i.filename for i in infos))
        self.assert_modes("zip", {i.filename: (i.external_attr >> 16) & 0o7777 for i in infos})
        stamp = datetime.fromtimestamp(EPOCH, timezone.utc)
        for info in infos:
            with self.subTest(info.filename):
                # A zip keeps even seconds, and zip rounds an odd one up: a
                # commit at 09:39:59 is stamped 09:40:00.
                got = datetime(*info.date_time, tzinfo=timezone.utc)
                self.assertLessEqual(abs((got - stamp).total_seconds()), 1, info.date_time)
                # No extra fields: no owner of the packer's, no access or change time.
                self.assertEqual(info.extra, b"")

    def check_tar(self, what, tar):
        members = tar.getmembers()
        # Sorted by path, a folder's path ending in "/" (as git orders trees).
        paths = [m.name + "/" if m.isdir() else m.name for m in members]
        self.assertEqual(paths, sorted(paths), what)
        self.assert_modes(what, {m.name: m.mode for m in members if not m.isdir()})
        for m in members:
            with self.subTest(what, member=m.name):
                self.assertEqual((m.uid, m.gid), (0, 0))
                self.assertEqual(m.mtime, EPOCH)
                if m.isdir():
                    self.assertEqual(m.mode, 0o755)

    def test_tarball_entries_sorted_root_owned_stamped(self):
        with tarfile.open(self.tarball) as tar:
            self.check_tar("tarball", tar)
            self.assertTrue(all(m.name.startswith(f"lettrimo-{ARGS.version}/")
                                for m in tar.getmembers()[1:]))
            # The tarball's identity without git: the commit's hash and time.
            commit = tar.extractfile(f"lettrimo-{ARGS.version}/cmake/commit.txt").read()
            self.assertEqual(commit.decode(), f"{COMMIT} {EPOCH}\n")
        # gzip itself: no file name, no time stamp.
        head = self.tarball.read_bytes()[:10]
        self.assertEqual((head[3] & 0x08, head[4:8]), (0, b"\0\0\0\0"))

    def test_package_data_sorted_root_owned_stamped(self):
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(self.deb)], check=True,
                              capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            self.check_tar("package", tar)
        version = subprocess.run(["dpkg-deb", "-f", str(self.deb), "Version"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        self.assertEqual(version, debian(ARGS.version))


class OneVersion(unittest.TestCase):
    """The program, its metadata, manual page, change logs and guides all
    name the release's version; the package's program is hardened."""

    @classmethod
    def setUpClass(cls):
        cls.root = Path(TMP.name) / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(RUNS[0] / names(ARGS.version)[1]), str(cls.root)],
                       check=True)
        cls.dev = "-" in ARGS.version
        cls.date = datetime.fromtimestamp(EPOCH, timezone.utc).strftime("%Y-%m-%d")

    def doc(self, name):
        return gzip.decompress((self.root / "usr/share/doc/lettrimo" / name).read_bytes()).decode()

    def test_the_linux_files(self):
        run = subprocess.run([str(self.root / "usr/bin/lettrimo"), "--version"],
                             capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.assertEqual((run.returncode, run.stdout), (0, f"lettrimo {ARGS.version}\n"))
        metainfo = (self.root / "usr/share/metainfo/org.example.lettrimo.metainfo.xml").read_text()
        first = re.search(r"<release ([^>]*)/>", metainfo).group(1)
        self.assertIn(f'version="{ARGS.version}"', first)
        self.assertEqual('type="development"' in first, self.dev)
        page = gzip.decompress((self.root / "usr/share/man/man1/lettrimo.1.gz").read_bytes()).decode()
        self.assertRegex(page.splitlines()[0], rf'^\.TH LETTRIMO 1 "\d{{4}}-\d\d-\d\d" "Lettrimo {re.escape(ARGS.version)}"')
        if self.dev:
            self.assertIn(f'"{self.date}"', page.splitlines()[0])
        changelog = self.doc("changelog.gz")
        self.assertEqual(changelog.splitlines()[0],
                         f"lettrimo ({debian(ARGS.version)}) unstable; urgency=medium")
        self.assertIn("\n -- Lettrimo developers <lettrimo@example.org>  ", changelog)
        readme = self.doc("README.gz")
        self.assertEqual(readme.splitlines()[0], f"Lettrimo {ARGS.version}")
        self.assertIn("sudo apt remove lettrimo", readme)

    def test_the_windows_files(self):
        with zipfile.ZipFile(RUNS[0] / names(ARGS.version)[0]) as z:
            readme = z.read("README.txt").decode()
            changes = z.read("CHANGELOG.txt").decode()
        self.assertEqual(readme.split("\r\n")[0], f"Lettrimo {ARGS.version}")
        # The first section is this build's changes, under its name.
        first = re.search(r"\r\n\[([^\]\r\n]+)\] - (\d{4}-\d\d-\d\d)\r\n=+\r\n", changes)
        self.assertEqual(first.group(1), ARGS.version)
        if self.dev:
            self.assertEqual(first.group(2), self.date)
        self.assertNotIn("Unreleased", changes)

    def test_the_program_is_hardened_and_lintian_finds_nothing(self):
        startup = subprocess.run(["c++", "-print-file-name=Scrt1.o"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        notes = subprocess.run(["readelf", "-n", startup], check=True, capture_output=True,
                               text=True).stdout
        # Control-flow protection needs the C library's start-up files to have it.
        cfi = [] if "x86 feature: IBT, SHSTK" in notes else ["--nocfprotection"]
        run = subprocess.run(["hardening-check", *cfi, str(self.root / "usr/bin/lettrimo")],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        lines = run.stdout.splitlines()[1:]
        self.assertGreaterEqual(len(lines), 6, run.stdout)
        for line in lines:
            with self.subTest(line.split(":")[0].strip()):
                self.assertTrue(line.endswith(": yes") or "(ignored)" in line or ": yes (" in line
                                or "no -fstack-clash-protection instructions found" in line, line)
        tags = subprocess.run(["lintian", "--pedantic", str(RUNS[0] / names(ARGS.version)[1])],
                              capture_output=True, text=True)
        found = [t for t in (tags.stdout + tags.stderr).splitlines()
                 if t and "running with root privileges" not in t]
        self.assertEqual(found, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
