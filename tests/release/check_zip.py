"""The Windows download as a user gets it: CPack makes the zip from the
Windows build; it holds Lettrimo.exe and its three texts for Notepad, the
same files `cmake --install` lays out; unpacked into an empty folder, the
program starts from there under Wine and shows its window with its controls.

    check_zip.py --build build/windows --exe build/windows/ui/win32/Lettrimo.exe \\
        --source . --version 1.0.0
(LETTRIMO_PROBE names the probe; LETTRIMO_E2E_PREFIX the Wine prefix.)
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import launcher  # noqa: E402

ARGS = None
FILES = ["CHANGELOG.txt", "LICENSE.txt", "Lettrimo.exe", "README.txt"]


def setUpModule():
    global TMP, ZIP
    TMP = tempfile.TemporaryDirectory(prefix="lettrimo-zip-")
    out = Path(TMP.name) / "cpack"
    subprocess.run(["cpack", "-B", str(out)], cwd=ARGS.build, check=True,
                   stdout=subprocess.DEVNULL)
    ZIP = out / f"Lettrimo-{ARGS.version}-win32.zip"


def tearDownModule():
    TMP.cleanup()


def lines(data):
    return data.decode("utf-8").split("\r\n")


class Contents(unittest.TestCase):
    def setUp(self):
        self.zip = zipfile.ZipFile(ZIP)
        self.addCleanup(self.zip.close)

    def read(self, name):
        return self.zip.read(name)

    def test_the_four_files_at_the_root_in_name_order(self):
        self.assertEqual(self.zip.namelist(), FILES)
        self.assertIsNone(self.zip.testzip())

    def test_the_program_is_the_build_s_own(self):
        self.assertEqual(self.read("Lettrimo.exe"), Path(ARGS.exe).read_bytes())

    def test_texts_are_utf8_with_cr_lf_only(self):
        for name in FILES:
            if not name.endswith(".txt"):
                continue
            with self.subTest(name):
                data = self.read(name)
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a bare LF")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a bare CR")
                data.decode("utf-8")
                if name == "LICENSE.txt":
                    continue  # as the repository's file is
                too_long = [line for line in lines(data) if len(line) > 76 and "|" not in line
                            and " " in line.strip()]
                self.assertEqual(too_long, [])

    def test_licence_is_the_repository_s(self):
        source = (Path(ARGS.source) / "LICENSE").read_text()
        self.assertEqual(self.read("LICENSE.txt").decode(), source.replace("\n", "\r\n"))
        self.assertIn("Copyright (c) 2026 The Lettrimo developers", source)

    def test_readme_is_the_windows_user_guide_in_plain_text(self):
        text = lines(self.read("README.txt"))
        self.assertEqual(text[:2], [f"Lettrimo {ARGS.version}", "=" * len(f"Lettrimo {ARGS.version}")])
        body = "\n".join(text)
        # The guide's headings, underlined; none of the README's above it.
        for heading, rule in (("Install, run and remove", "="), ("What it does", "="),
                              ("About the array size", "-"), ("Licence", "=")):
            self.assertIn(f"\n{heading}\n{rule * len(heading)}\n", body)
        readme = (Path(ARGS.source) / "README.md").read_text()
        above = readme[:readme.index("<!-- user guide below -->")]
        for heading in (line.lstrip("#").strip() for line in above.splitlines()
                        if line.startswith("## ")):
            self.assertNotIn(f"\n{heading}\n", body)
        # What a user of the zip needs, and nothing of the Linux program.
        for words in ("Extract All", "delete the folder", "writes no settings", "MIT licence",
                      "LICENSE.txt"):
            self.assertIn(words, body.replace("\n", " "))
        for words in ("On Linux", "Linux", "apt ", "Qt", "/usr/share", "word joiner"):
            self.assertNotIn(words, body)
        # The code blocks as indented blocks; no Markdown marks left.
        self.assertIn('\n    new string[3];\n    format(string, sizeof(string), "abc");\n', body)
        for mark in ("**", "```", "`", "<!--", "](", "## ", "|"):
            self.assertNotIn(mark, body)
        # Backslashes come through as they are (the escapes \", \\ and \n).
        self.assertIn('\n- a quotation mark as \\"\n- a backslash as \\\\\n- a line break as \\n\n',
                      body)

    def test_changelog_opens_with_this_build_s_changes(self):
        body = "\n".join(lines(self.read("CHANGELOG.txt")))
        first = re.search(r"\n\[([^\]\n]+)\] - \d{4}-\d\d-\d\d\n=+\n", body)
        self.assertEqual(first.group(1), ARGS.version)
        self.assertNotIn("Unreleased", body)
        self.assertIn("On Windows:", body)

    def test_cmake_install_lays_out_the_same_files(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", ARGS.build, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            installed = sorted(str(p.relative_to(prefix)) for p in Path(prefix).rglob("*"))
            self.assertEqual(installed, FILES)
            for name in FILES:
                with self.subTest(name):
                    self.assertEqual((Path(prefix) / name).read_bytes(), self.read(name))


class Unpacked(unittest.TestCase):
    """Unzipped into an empty folder, Lettrimo.exe starts from there."""

    def test_program_starts_from_the_unpacked_folder_with_its_controls(self):
        with tempfile.TemporaryDirectory(prefix="lettrimo-unzipped-") as folder:
            with zipfile.ZipFile(ZIP) as z:
                z.extractall(folder)
            self.assertEqual(sorted(os.listdir(folder)), FILES)
            session = launcher.Session()
            self.addCleanup(session.stop)
            app = session.launch(exe=Path(folder) / "Lettrimo.exe")
            self.addCleanup(app.stop)
            window = session.probe_raw("window")
            self.assertTrue(window["ok"] and window["visible"], window)
            controls = {c["id"]: c for c in session.probe_raw("controls")["controls"]}
            # Ten child windows; the eleventh control, the timer, shows by
            # setting the counter.
            windows = sorted(cid for name, cid in launcher.CONTROL_IDS.items() if name != "Timer")
            self.assertEqual(sorted(controls), windows)
            self.assertTrue(all(c["visible"] for c in controls.values()), controls)
            launcher.wait_until(
                lambda: session.probe_raw("text", launcher.CONTROL_IDS["Label1"]).get("text")
                == "Characters: 0", 10, what="the timer's first tick")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for arg in ("--build", "--exe", "--source", "--version"):
        parser.add_argument(arg, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
