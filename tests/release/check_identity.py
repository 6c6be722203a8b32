"""The name a tree gives its release, in a scratch clone of the checkout's
HEAD: a development build is named by its commit and refused as a release
with one line; a commit that dates the version in CHANGELOG.md releases as
that version, and its tarball, built outside git, names that version and
date in the program, the metadata, the manual page and the package's
changelog; a tag must agree with the tree; changes under [Unreleased] after
the dated version are refused.

    check_identity.py --source . --version 1.1.0-dev+20270104.gec4154f
"""

import argparse
import gzip
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
from datetime import datetime, timezone
from pathlib import Path

ARGS = None
DAY = "2027-01-04"
# Monday 4 January 2027, 00:30 UTC: the dated commit's time.
STAMP = "2027-01-04T00:30:00+0000"


def setUpModule():
    global TMP, CLONE, BASE, DEV, PREVIOUS
    TMP = tempfile.TemporaryDirectory(prefix="lettrimo-identity-test-")
    CLONE = Path(TMP.name) / "clone"
    head = subprocess.run(["git", "-C", ARGS.source, "rev-parse", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    subprocess.run(["git", "clone", "-q", "--no-checkout", ARGS.source, str(CLONE)], check=True)
    git("checkout", "-q", "-B", "scratch", head)
    for tag in git("tag", "--list").split():
        git("tag", "-d", tag)
    for key, value in (("user.name", "Identity Test"), ("user.email", "test@example.org")):
        git("config", key, value)
    # The last version dated in the checkout's change log: the entry after
    # the one a release of this tree adds.
    PREVIOUS = re.search(r"^## \[([0-9][0-9.]*)\] - ", (CLONE / "CHANGELOG.md").read_text(),
                         re.M).group(1)
    cmake = CLONE / "CMakeLists.txt"
    BASE = re.search(r"^project\(Lettrimo VERSION ([0-9.]+)[ )]", cmake.read_text(), re.M).group(1)
    if "-dev+" not in ARGS.version:
        # HEAD is a release: the next version's first change starts from it.
        major, minor, _ = BASE.split(".")
        BASE = f"{major}.{int(minor) + 1}.0"
        cmake.write_text(re.sub(r"^project\(Lettrimo VERSION [0-9.]+", f"project(Lettrimo VERSION {BASE}",
                                cmake.read_text(), count=1, flags=re.M))
        commit("Next version", (CLONE / "CHANGELOG.md").read_text().replace(
            "\n## [Unreleased]\n", "\n## [Unreleased]\n\n### Fixed\n\n- A fault.\n", 1))
    full, epoch = git("log", "-1", "--format=%H %ct").split()
    day = datetime.fromtimestamp(int(epoch), timezone.utc).strftime("%Y%m%d")
    DEV = f"{BASE}-dev+{day}.g{full[:7]}"


def tearDownModule():
    TMP.cleanup()


def git(*args):
    return subprocess.run(["git", "-C", str(CLONE), *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def commit(message, changelog):
    (CLONE / "CHANGELOG.md").write_text(changelog)
    env = dict(os.environ, GIT_AUTHOR_DATE=STAMP, GIT_COMMITTER_DATE=STAMP)
    subprocess.run(["git", "-C", str(CLONE), "commit", "-q", "-am", message], check=True, env=env)


def release(*args):
    out = Path(tempfile.mkdtemp(dir=TMP.name))
    run = subprocess.run([str(CLONE / "scripts" / "release"), "--source-only", "--out", str(out),
                          *args], capture_output=True, text=True)
    return run, out


class Identity(unittest.TestCase):
    # The cases build on each other: a development build, then a commit that
    # dates the version, its tags, then a change after it.
    def test_a_development_build_then_a_release(self):
        with self.subTest("development build"):
            run, out = release()
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(os.listdir(out), [f"lettrimo-{DEV}.tar.gz"])
            run, out = release("--release")
            self.assertEqual(run.returncode, 1)
            self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
            self.assertIn(f"is a development build ({DEV})", run.stderr)
            self.assertEqual(os.listdir(out), [])

        dev_commit = git("rev-parse", "HEAD")
        changelog = (CLONE / "CHANGELOG.md").read_text()
        self.assertIn("\n## [Unreleased]\n", changelog)
        dated = changelog.replace("\n## [Unreleased]\n", f"\n## [Unreleased]\n\n## [{BASE}] - {DAY}\n", 1)
        commit(f"Release {BASE}", dated)

        with self.subTest("a tag elsewhere or of another version"):
            for tag, where, says in ((f"v{BASE}", dev_commit, f"tag v{BASE} is on {dev_commit[:7]}"),
                                     ("v0.9.0", "HEAD", f"which builds as {BASE}")):
                git("tag", tag, where)
                run, out = release("--release")
                git("tag", "-d", tag)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertIn(says, run.stderr)
                self.assertEqual(os.listdir(out), [])

        with self.subTest("release"):
            git("tag", f"v{BASE}", "HEAD")
            run, out = release("--release")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(os.listdir(out), [f"lettrimo-{BASE}.tar.gz"])
            self.check_release_tree(out / f"lettrimo-{BASE}.tar.gz")

        with self.subTest("changes after the dated version"):
            commit("A change", dated.replace("\n## [Unreleased]\n", "\n## [Unreleased]\n\n### Fixed\n\n- A fault.\n", 1))
            run, out = release()
            self.assertEqual(run.returncode, 1)
            self.assertIn("raise project(Lettrimo VERSION", run.stderr)
            self.assertEqual(os.listdir(out), [])

    def check_release_tree(self, tarball):
        unpacked = Path(tempfile.mkdtemp(dir=TMP.name))
        with tarfile.open(tarball) as tar:
            tar.extractall(unpacked, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
        tree = unpacked / f"lettrimo-{BASE}"
        env = dict(os.environ, GIT_DIR=str(unpacked / "no-repository"),
                   GIT_CEILING_DIRECTORIES=str(unpacked))
        for step in (["cmake", "--preset", "qt", "-DLETTRIMO_TESTS=OFF"],
                     ["cmake", "--build", "--preset", "qt", "--target", "lettrimo_docs"]):
            run = subprocess.run(step, cwd=tree, env=env, capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, (run.stdout + run.stderr)[-3000:])
        build = tree / "build" / "qt"
        self.assertIn(f'#define LETTRIMO_VERSION "{BASE}"',
                      (build / "ui/qt/generated/ui/qt/version.h").read_text())
        metainfo = (build / "packaging/linux/org.example.lettrimo.metainfo.xml").read_text()
        releases = re.findall(r"<release [^>]*/>", metainfo)
        self.assertEqual(releases[0], f'<release version="{BASE}" date="{DAY}"/>')
        self.assertNotIn("development", metainfo)
        page = (build / "packaging/linux/lettrimo.1").read_text()
        self.assertEqual(page.splitlines()[0],
                         f'.TH LETTRIMO 1 "{DAY}" "Lettrimo {BASE}" "User Commands"')
        changelog = gzip.decompress((build / "packaging/linux/changelog.gz").read_bytes()).decode()
        entries = re.findall(r"^lettrimo \(([^)]+)\) unstable; urgency=medium$", changelog, re.M)
        self.assertEqual(entries[:2], [BASE, PREVIOUS])
        self.assertIn(" -- Lettrimo developers <lettrimo@example.org>  Mon, 04 Jan 2027 00:00:00 +0000\n",
                      changelog)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
