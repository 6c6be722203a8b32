"""The source tarball as a user gets it: scripts/release --source-only makes
it from the checkout's HEAD; it holds exactly the commit's files under
lettrimo-VERSION/, and unpacked outside any git repository (with git unable
to find one) its own test command, scripts/test, passes the native preset's
tests and names the build by the tarball's version.

    check_tarball.py --source . --version 1.1.0-dev+20270104.gec4154f
"""

import argparse
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

ARGS = None


def setUpModule():
    global TMP, TARBALL
    TMP = tempfile.TemporaryDirectory(prefix="lettrimo-tarball-test-")
    out = Path(TMP.name) / "out"
    subprocess.run([str(Path(ARGS.source) / "scripts" / "release"), "--source-only", "--out",
                    str(out)], check=True, stdout=subprocess.DEVNULL)
    TARBALL = out / f"lettrimo-{ARGS.version}.tar.gz"


def tearDownModule():
    TMP.cleanup()


class Tarball(unittest.TestCase):
    def test_holds_the_commit_s_files_under_one_folder(self):
        tracked = subprocess.run(["git", "-C", ARGS.source, "ls-tree", "-r", "--name-only", "HEAD"],
                                 check=True, capture_output=True, text=True).stdout.split("\n")
        with tarfile.open(TARBALL) as tar:
            files = [m.name for m in tar.getmembers() if not m.isdir()]
        prefix = f"lettrimo-{ARGS.version}/"
        self.assertTrue(all(f.startswith(prefix) for f in files))
        self.assertEqual(sorted(f[len(prefix):] for f in files), sorted(t for t in tracked if t))

    def test_its_test_command_passes_outside_git(self):
        src = Path(TMP.name) / "unpacked"
        src.mkdir()
        with tarfile.open(TARBALL) as tar:
            tar.extractall(src, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
        tree = src / f"lettrimo-{ARGS.version}"
        # No repository around, and git told not to look for one.
        env = dict(os.environ, GIT_DIR=str(src / "no-repository"), GIT_CEILING_DIRECTORIES=str(src))
        self.assertNotEqual(subprocess.run(["git", "rev-parse", "--git-dir"], cwd=tree, env=env,
                                           capture_output=True).returncode, 0)
        run = subprocess.run([str(tree / "scripts" / "test"), "native"], cwd=tree, env=env,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, (run.stdout + run.stderr)[-4000:])
        self.assertRegex(run.stdout, r"tests: [1-9][0-9]* passed, 0 failed")
        configured = (tree / "build" / "native" / "CMakeCache.txt").exists()
        self.assertTrue(configured)
        log = subprocess.run(["cmake", "--preset", "native"], cwd=tree, env=env,
                             capture_output=True, text=True).stdout
        self.assertIn(f"-- Lettrimo {ARGS.version}\n", log)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
