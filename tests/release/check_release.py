"""scripts/release, run twice on the checkout's HEAD into two folders: the
same four files, byte for byte; SHA256SUMS matches them; and inside each
archive the entries are sorted, owned by root, 644 or 755, and stamped with
the commit's time.

    check_release.py --source . --version 1.0.0
"""

import argparse
import hashlib
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from datetime import datetime, timezone
from pathlib import Path

ARGS = None


def names(version):
    return [f"Lettrimo-{version}-win32.zip", f"lettrimo_{version}_amd64.deb",
            f"lettrimo-{version}.tar.gz", "SHA256SUMS"]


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
    EPOCH = int(subprocess.run(["git", "-C", ARGS.source, "log", "-1", "--format=%ct", "HEAD"],
                               check=True, capture_output=True, text=True).stdout)


def tearDownModule():
    TMP.cleanup()


class Release(unittest.TestCase):
    def setUp(self):
        self.zip, self.deb, self.tarball, self.sums = (RUNS[0] / n for n in names(ARGS.version))

    def test_two_runs_make_the_same_four_files(self):
        for run in RUNS:
            self.assertEqual(sorted(os.listdir(run)), sorted(names(ARGS.version)))
        for name in names(ARGS.version):
            with self.subTest(name):
                self.assertEqual((RUNS[0] / name).read_bytes(), (RUNS[1] / name).read_bytes())

    def test_sha256sums_lists_the_three(self):
        lines = self.sums.read_text().splitlines()
        want = [f"{hashlib.sha256((RUNS[0] / n).read_bytes()).hexdigest()}  {n}"
                for n in names(ARGS.version)[:3]]
        self.assertEqual(lines, want)
        subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=RUNS[0], check=True)

    def assert_modes(self, what, modes):
        odd = {name: oct(mode) for name, mode in modes.items()
               if mode not in (0o644, 0o755)}
        self.assertEqual(odd, {}, what)

    def test_zip_entries_sorted_root_owned_stamped(self):
        with zipfile.ZipFile(self.zip) as z:
            infos = z.infolist()
        self.assertEqual([i.filename for i in infos], sorted(i.filename for i in infos))
        self.assert_modes("zip", {i.filename: (i.external_attr >> 16) & 0o7777 for i in infos})
        stamp = datetime.fromtimestamp(EPOCH, timezone.utc)
        for info in infos:
            with self.subTest(info.filename):
                self.assertEqual(info.date_time[:5], stamp.timetuple()[:5])
                # The Unix owner field (0x7875): version 1, 4-byte uid 0, 4-byte gid 0.
                self.assertIn(bytes.fromhex("75780b000104000000000400000000"), info.extra)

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
        self.assertEqual(version, ARGS.version)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
