"""A busy clipboard: another process holds it open while Copy is clicked.
Held for a moment, the copy waits its turn and succeeds; held for seconds,
the run-time error report names the clipboard operation, nothing is written
to the clipboard, and the program ends.

The program's OpenClipboard calls are counted from Wine's clipboard trace
(WINEDEBUG=+clipboard), to show that the short hold really made it wait."""

import json
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND4, LABEL1, TEXT1  # noqa: E402

MARKER = "held by someone else"


class Holder:
    """A second probe process that holds the clipboard open for ms."""

    def __init__(self, session, ms):
        self.proc = subprocess.Popen(["wine", str(session.probe_exe), "hold-clipboard", str(ms)],
                                     env=session.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        first = json.loads(self.proc.stdout.readline() or b"{}")
        self.held_at = time.monotonic()
        if not first.get("held"):
            self.proc.kill()
            raise harness.HarnessError(f"the clipboard was not held: {first}")

    def wait(self):
        out, _ = self.proc.communicate(timeout=30)
        return json.loads(out.decode().strip().splitlines()[-1])


class BusyClipboard(harness.LettrimoTestCase):
    launch_in_setup = False

    def start(self, name):
        self.log = harness.artifacts_dir() / f"busy-clipboard-{name}.log"
        self.launch(log=self.log, env_extra={"WINEDEBUG": "+clipboard"})
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")
        self.click(TEXT1)
        self.type("copy me")
        self.wait_until(lambda: self.text(TEXT1) == "copy me", 5, "the typed text")
        self.probe("set-clipboard-text", MARKER)

    def open_calls(self):
        return sum("NtUserOpenClipboard" in line
                   for line in self.log.read_text(errors="replace").splitlines())

    def test_held_for_a_moment(self):
        self.start("moment")
        before = self.open_calls()
        # Pressed first, released while held: the Click comes on the release.
        self.mouse_down(COMMAND4)
        holder = Holder(self.session, 150)
        self.mouse_up()
        self.assertEqual(holder.wait()["held_ms"], 150)
        self.wait_until(lambda: self.clipboard()["text"] == "copy me", 5, "the copy")
        self.assertEqual(self.clipboard()["owner_pid"], self.window()["pid"])
        # Clear and SetText open it once each when free: more means it waited.
        self.assertGreater(self.open_calls() - before, 2, "the copy did not wait for the clipboard")
        self.assertTrue(self.app.running)

    def test_held_for_seconds(self):
        self.start("seconds")
        holder = Holder(self.session, 3000)
        self.click(COMMAND4)
        pid = self.window()["pid"]
        box = self.wait_until(
            lambda: [w for w in self.probe("window-tree", pid)["windows"] if w["class"] == "#32770"],
            10, "the run-time error report")
        self.assertEqual(len(box), 1)
        texts = [c["text"] for c in box[0]["children"] if c["class"].lower() == "static" and c["text"]]
        self.assertEqual(len(texts), 1)
        self.assertTrue(texts[0].startswith("Run-time error: Clipboard (Clipboard): Clear failed"),
                        texts[0])
        holder.wait()
        # Free again, and the program does not try again: nothing was written.
        time.sleep(0.5)
        board = self.clipboard()
        self.assertEqual(board["text"], MARKER)
        self.assertNotEqual(board["owner_pid"], pid)
        self.assertEqual(self.text(TEXT1), "copy me")

        ok = next(c for c in box[0]["children"] if c["class"].lower() == "button")
        r = ok["rect"]
        self.session.xdotool("mousemove", r["x"] + r["w"] // 2, r["y"] + r["h"] // 2, "click", 1)
        self.assertEqual(self.app.wait_exit(30), 1)
        self.assertEqual(self.clipboard()["text"], MARKER)


if __name__ == "__main__":
    unittest.main()
