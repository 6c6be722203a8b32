"""What only the Win32 build can show, beside the shared table (test_table.py):
the Win32 controls' classes and styles, the DPI Wine reports, the counter's
"Characters: 200" caught before the first tick by suspending the GUI thread,
closing with Alt+F4 (Wine's own frame handles it; a native X client leaves
that to a window manager), and the failure paths whose handler shares its
call with the timer, reached by posting input at the moment the window shows.
"""

import os
import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from cases import A, INTERFACE, OPERATION_TEXT, snippet  # noqa: E402
from harness import (COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL, LABEL1, LABEL2,  # noqa: E402
                     TEXT1, TEXT2, TEXT3)

CLASSES = {COMMAND1: "Button", COMMAND2: "Button", COMMAND3: "Button", COMMAND4: "Button",
           TEXT1: "Edit", TEXT2: "Edit", TEXT3: "Edit",
           LABEL: "Static", LABEL1: "Static", LABEL2: "Static"}
TEXT_BOXES = {  # id: (multi-line, read-only, scroll bars)
    TEXT1: (True, False, False),
    TEXT2: (True, True, True),
    TEXT3: (False, False, False),
}
LABEL_ALIGN = {LABEL: harness.SS_CENTER, LABEL2: harness.SS_CENTER, LABEL1: harness.SS_LEFT}
BUTTONS = (COMMAND1, COMMAND2, COMMAND3, COMMAND4)


def flags(style, mask):
    return (style & mask) == mask


class Win32Window(harness.LettrimoTestCase):

    def test_window_frame(self):
        w = self.window()
        # The table's pixel figures hold at 96 DPI only.
        self.assertEqual(w["dpi"], 96)
        self.assertFalse(w["menu"])
        self.assertTrue(w["visible"])
        self.wait_until(lambda: self.focus() == TEXT1, 5, "focus in Text1")
        self.assertTrue(self.probe("focus")["active"])

    def test_control_classes_and_settings(self):
        controls = self.controls()
        # Ten windows: the timer has none.
        self.assertEqual(sorted(controls), sorted(CLASSES))
        for cid, cls in CLASSES.items():
            with self.subTest(harness.NAMES[cid]):
                self.assertEqual(controls[cid]["class"].lower(), cls.lower())
                self.assertTrue(controls[cid]["visible"])
                self.assertTrue(controls[cid]["enabled"])
        for cid, (multiline, readonly, scroll) in TEXT_BOXES.items():
            with self.subTest(harness.NAMES[cid]):
                style = controls[cid]["style"]
                self.assertEqual(flags(style, harness.ES_MULTILINE), multiline)
                self.assertEqual(controls[cid]["readonly"], readonly)
                self.assertEqual(flags(style, harness.WS_HSCROLL), scroll)
                self.assertEqual(flags(style, harness.WS_VSCROLL), scroll)
                self.assertTrue(flags(style, harness.WS_TABSTOP))
        for cid in (TEXT1, TEXT2):
            with self.subTest(harness.NAMES[cid], setting="text limit"):
                # The default 30,000 characters is lifted.
                self.assertGreater(controls[cid]["limit"], 1_000_000)
        for cid in BUTTONS:
            with self.subTest(harness.NAMES[cid]):
                style = controls[cid]["style"]
                self.assertEqual(style & harness.BS_TYPEMASK, harness.BS_OWNERDRAW)
                self.assertTrue(flags(style, harness.WS_TABSTOP))
        for cid, align in LABEL_ALIGN.items():
            with self.subTest(harness.NAMES[cid]):
                style = controls[cid]["style"]
                self.assertEqual(style & harness.SS_TYPEMASK, align)
                self.assertFalse(flags(style, harness.WS_TABSTOP))

    def test_alt_f4_with_text_ends_the_program_at_once(self):
        self.click(TEXT1)
        self.type("unsaved")
        self.wait_until(lambda: self.text(TEXT1) == "unsaved", 5, "typing into Text1")
        self.key("alt+F4")
        self.assertEqual(self.app.wait_exit(30), 0)


class CounterBeforeFirstTick(harness.LettrimoTestCase):
    # The probe has to be watching before the program starts.
    launch_in_setup = False

    def test_counter_reads_200_until_the_first_tick(self):
        # The probe suspends the program's GUI thread step by step and reads
        # the label while the thread is stopped, at the first moment the
        # window is shown: before the message loop can deliver any tick.
        probe = self.session.probe
        deadline = harness.WINDOW_DEADLINE
        probe.send("catch-startup", LABEL1, deadline * 1000)
        app = self.launch(before_window=lambda: probe.reply(deadline + 30))
        self.assertTrue(app.early["ok"], app.early.get("error"))
        self.assertEqual(app.early["text"], "Characters: 200")
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")


# Text1's SelStart and Label1's Caption are also the timer's, every ~10 ms,
# so a count from start-up cannot reach Text1_Change's or Command1_Click's
# calls of them through X input: these cases post their input to the window
# at the moment it is shown, before its first tick, and check from Wine's
# message trace that no tick came first. (handler, plan, posted, what stands.)
WM_CHAR, BM_CLICK = 0x0102, 0x00F5
POSTED_NAMES = {WM_CHAR: "WM_CHAR", BM_CLICK: "BM_CLICK"}
EARLY_CASES = [
    ("Text1_Change", "Text1:ReadSelStart:1", [(TEXT1, WM_CHAR, ord("a"))],
     {"text1": "a", "text2": "", "label1": "Characters: 200"}),
    # The Change of "a" reads it first, the Clear's own Change second.
    ("Command1_Click", "Text1:ReadSelStart:2", [(TEXT1, WM_CHAR, ord("a")), (COMMAND1, BM_CLICK, 0)],
     {"text1": "", "text2": A, "label1": "Characters: 200"}),
    ("Command1_Click", "Text1:ReadSelStart:3", [(TEXT1, WM_CHAR, ord("a")), (COMMAND1, BM_CLICK, 0)],
     {"text1": "", "text2": snippet("string", 0, ""), "label1": "Characters: 200"}),
    ("Command1_Click", "Label1:WriteCaption:1", [(TEXT1, WM_CHAR, ord("a")), (COMMAND1, BM_CLICK, 0)],
     {"text1": "", "text2": snippet("string", 0, ""), "label1": "Characters: 200"}),
]


@unittest.skipUnless(os.environ.get("LETTRIMO_FAULTS_EXE"), "LETTRIMO_FAULTS_EXE is not set")
class FailuresSharedWithTheTimer(harness.LettrimoTestCase):
    launch_in_setup = False

    def boxes(self, pid):
        tree = self.probe("window-tree", pid)["windows"]
        return [w for w in tree if w["class"] == "#32770"]

    def test_failure_paths_shared_with_the_timer(self):
        log_dir = harness.artifacts_dir() / "failures"
        log_dir.mkdir(exist_ok=True)
        for handler, plan, posted, stands in EARLY_CASES:
            with self.subTest(handler=handler, plan=plan):
                log = log_dir / (plan.replace(":", "_") + ".log")
                posts = [str(part) for message in posted for part in message]
                app = self.session.launch(
                    exe=os.environ["LETTRIMO_FAULTS_EXE"], log=log,
                    env_extra={"LETTRIMO_FAIL": plan, "WINEDEBUG": "+message"},
                    before_window=lambda: self.probe("post-at-show", harness.WINDOW_DEADLINE * 1000,
                                                     *posts, timeout=harness.WINDOW_DEADLINE + 30))
                try:
                    self.assertEqual(app.early["label1"], "Characters: 200")
                    self.check_report(app, plan, stands)
                finally:
                    if app.running:
                        app.proc.kill()
                        app.proc.wait()
                    harness.wait_until(lambda: not self.session.probe_raw("window")["ok"], 10,
                                       what="the window gone")
                seen = self.messages_before_report(log)
                for name in {POSTED_NAMES[m] for _, m, _ in posted}:
                    self.assertIn(name, seen)
                self.assertNotIn("WM_TIMER", seen, "a tick ran before the report")

    def check_report(self, app, plan, stands):
        pid = app.window["pid"]
        obj, op, _ = plan.split(":")
        boxes = self.wait_until(lambda: self.boxes(pid), 10, "the run-time error report")
        self.assertEqual(len(boxes), 1, "one report")
        texts = [c["text"] for c in boxes[0]["children"]
                 if c["class"].lower() == "static" and c["text"]]
        self.assertEqual(texts, [f"Run-time error: {obj} ({INTERFACE[obj]}): {OPERATION_TEXT[op]} "
                                 "failed (error 0x80004005): injected failure"])
        readers = {"text1": TEXT1, "text2": TEXT2, "label1": LABEL1}
        for key, expected in stands.items():
            self.assertEqual(self.text(readers[key]), expected, key)
        # No handler runs while it shows: an edit of Text1, a caret move and
        # a click of Clear change nothing that a handler would.
        before = {k: self.text(k) for k in (TEXT1, TEXT2, LABEL1)}
        self.probe("set-sel", TEXT1, -1, -1)
        self.probe("replace-sel", TEXT1, "zz")
        self.probe("press-button", COMMAND1)
        time.sleep(0.3)
        self.assertEqual(self.text(TEXT1), before[TEXT1] + "zz")
        self.assertEqual(self.text(TEXT2), before[TEXT2])
        self.assertEqual(self.text(LABEL1), before[LABEL1])
        self.assertEqual(len(self.boxes(pid)), 1, "still one report")
        ok = next(c for c in boxes[0]["children"] if c["class"].lower() == "button")
        r = ok["rect"]
        self.session.xdotool("mousemove", r["x"] + r["w"] // 2, r["y"] + r["h"] // 2, "click", 1)
        self.assertEqual(app.wait_exit(30), 1)

    @staticmethod
    def messages_before_report(log):
        """Wine's trace of the messages the program dispatched, up to the
        creation of the message box."""
        seen = []
        for line in log.read_text(errors="replace").splitlines():
            if "{#32770}" in line:
                break
            m = re.search(r"spy_enter_message.*\[[0-9a-f]{4}\] ([A-Z]+_[A-Z_]+)", line)
            if m:
                seen.append(m.group(1))
        return seen


if __name__ == "__main__":
    unittest.main()
