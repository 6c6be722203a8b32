"""Nothing written: a run of the program (typing, both Copy buttons, Edit,
Clear, close) writes no file and no registry key beyond what Wine writes for
any program. A baseline run of a trivial GUI program (the probe showing a
plain window with an edit box, typed into, and using the clipboard) shows
what Wine writes by itself; the program's run may change only what that run
changed too. Compared: every file of the prefix by size and modification
time, the registry (*.reg) by key and value, and the folder that holds the
exe and the working directory (both fresh and empty).

Registry files are complete only once the wineserver has saved them, so
every Wine process of the prefix is ended before each snapshot.

The exe's own hardening (static linking, system DLLs only, DYNAMIC_BASE,
NX_COMPAT) is read from its PE header by the tests in tests/pe; here, Wine's
relay trace shows the safe DLL search order set at start."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL1, TEXT1, TEXT2  # noqa: E402

# The runs below change the working directory: paths must not be relative.
for _name in ("LETTRIMO_EXE", "LETTRIMO_PROBE"):
    if os.environ.get(_name):
        os.environ[_name] = str(Path(os.environ[_name]).resolve())


def file_state(root):
    """{relative path: (size, mtime in ns)} of every file under root, the
    registry files left to read_registry."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = Path(dirpath) / name
            rel = str(path.relative_to(root))
            if path.is_symlink() or (path.is_file() and rel.endswith(".reg") and "/" not in rel):
                continue
            st = path.stat()
            state[rel] = (st.st_size, st.st_mtime_ns) if path.is_file() else ("dir",)
    return state


def read_registry(root):
    """{(file, key, value name)} -> value text, for every value of every
    *.reg file of the prefix; keys as (file, key, None). The timestamps on
    key lines are left out."""
    entries = {}
    for reg in sorted(Path(root).glob("*.reg")):
        key = None
        pending = ""
        for raw in reg.read_text(encoding="utf-8", errors="replace").splitlines():
            line = pending + raw
            if line.endswith("\\") and not line.endswith("\\\\"):
                pending = line[:-1]
                continue
            pending = ""
            if line.startswith("["):
                key = line[:line.rindex("]") + 1]
                entries[(reg.name, key, None)] = ""
            elif key and line and not line.startswith("#") and not line.startswith(";"):
                name, _, value = line.partition("=")
                entries[(reg.name, key, name)] = value
    return entries


def changed(before, after):
    return {k for k in before.keys() | after.keys() if before.get(k) != after.get(k)}


class NothingWritten(harness.LettrimoTestCase):
    launch_in_setup = False

    def quiesce(self):
        """Ends every Wine process of the prefix, so that the registry is saved."""
        self.session.probe.stop()
        harness.kill_wineserver(self.session.prefix)

    def snapshot(self):
        self.quiesce()
        prefix = self.session.prefix
        return file_state(prefix), read_registry(prefix)

    def in_fresh_folder(self, run):
        """Runs run(folder) with a new empty working directory; gives what
        is in it afterwards."""
        folder = Path(tempfile.mkdtemp(prefix="lettrimo-cwd-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        back = os.getcwd()
        os.chdir(folder)
        try:
            run(folder)
        finally:
            os.chdir(back)
        return sorted(p.name for p in folder.iterdir())

    def trivial_program(self, folder):
        exe = folder / "plain.exe"
        shutil.copy(self.session.probe_exe, exe)
        self.session.probe.ensure()  # the desktop runs before the program starts
        proc = subprocess.Popen(["wine", str(exe), "show-window", "4000"], env=self.session.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(json.loads(proc.stdout.readline())["shown"])
            self.session.xdotool("mousemove", 150, 160, "click", 1, "type", "--delay", 20, "hello")
            self.probe("set-clipboard-text", "baseline")
            self.probe("clipboard")
            proc.wait(30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
            exe.unlink()

    def the_program(self, folder):
        exe = folder / "Lettrimo.exe"
        shutil.copy(os.environ["LETTRIMO_EXE"], exe)
        self.launch(exe=exe, log=harness.artifacts_dir() / "nothing-written.log")
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")
        self.click(TEXT1)
        self.type("hello\n")
        self.wait_until(lambda: self.text(TEXT1) == "hello\r\n", 5, "the typed text")
        for button in (COMMAND4, COMMAND3):
            self.click(button)
            self.wait_until(lambda: self.clipboard()["owner_pid"] == self.window()["pid"], 5,
                            "a copy")
        self.click(COMMAND2)
        self.wait_until(lambda: not self.controls()[TEXT2]["readonly"], 5, "the Edit toggle")
        self.click(COMMAND1)
        self.wait_until(lambda: self.text(TEXT1) == "", 5, "Clear")
        self.probe("close")
        self.assertEqual(self.app.wait_exit(30), 0)
        exe.unlink()

    def test_writes_nothing_of_its_own(self):
        self.session.probe_raw("window-tree")
        files0, reg0 = self.snapshot()
        left = self.in_fresh_folder(self.trivial_program)
        files1, reg1 = self.snapshot()
        self.assertEqual(left, [], "the trivial program left files in its folder")
        wine_files, wine_reg = changed(files0, files1), changed(reg0, reg1)

        left = self.in_fresh_folder(self.the_program)
        files2, reg2 = self.snapshot()
        self.assertEqual(left, [], "files left in the exe's folder and the working directory")
        own_files = changed(files1, files2) - wine_files
        own_reg = changed(reg1, reg2) - wine_reg
        self.assertEqual(sorted(own_files), [], "files the program wrote in the prefix")
        self.assertEqual(sorted(own_reg, key=str), [], "registry entries the program wrote")
        print(f"\nWine's own writes in the baseline: {len(wine_files)} files, "
              f"{len(wine_reg)} registry entries; the program's: none", file=sys.stderr)


class SafeDllSearch(harness.LettrimoTestCase):
    """Nothing loaded from odd places: before it makes a window, the program
    limits the DLL search to the system folder. Wine's relay trace shows the
    call and its flags (0x800: LOAD_LIBRARY_SEARCH_SYSTEM32)."""
    launch_in_setup = False

    def test_search_order_set_before_the_window(self):
        proc = subprocess.Popen(["wine", os.environ["LETTRIMO_EXE"]],
                                env=dict(self.session.env, WINEDEBUG="+relay"),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        calls = []
        watchdog = threading.Timer(60, proc.kill)  # nothing hangs if neither call comes
        watchdog.start()
        try:
            for raw in proc.stdout:
                line = raw.decode("utf-8", "replace")
                if "Call KERNEL32.SetDefaultDllDirectories(" in line:
                    calls.append(line.split("Call ", 1)[1].split(")")[0] + ")")
                if "Call user32.CreateWindowExW(" in line or len(calls) > 1:
                    break
        finally:
            watchdog.cancel()
            proc.kill()
            proc.wait()
            proc.stdout.close()
            harness.wait_until(lambda: not self.session.probe_raw("window")["ok"], 10,
                               what="no window left")
        self.assertEqual(calls, ["KERNEL32.SetDefaultDllDirectories(00000800)"])


if __name__ == "__main__":
    unittest.main()
