"""Every failure path on the real window: the test build LettrimoFaults.exe
fails one chosen forms-runtime call (LETTRIMO_FAIL="Object:Operation:N", the
Nth call of it since start-up); real input then runs the handler that makes
that call. Each case shows that the run-time error report appears once and
names the object, its interface and the operation; that no handler runs
while it is shown (edits, a caret move and a button click sent from outside
change nothing that a handler would); that what the handler did before the
failing call stays done; and that dismissing the report ends the process with
a non-zero exit code.

Text1's SelStart and Label1's Caption are also the timer's, every ~10 ms, so
a count from start-up cannot reach Text1_Change's or Command1_Click's calls
of them through X input: those few cases post their input to the window at
the moment it is shown, before its first tick, and check from Wine's message
trace that no tick came first.
"""

import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL1, TEXT1, TEXT2  # noqa: E402

BUTTONS = {"Command1": COMMAND1, "Command2": COMMAND2, "Command3": COMMAND3, "Command4": COMMAND4}
OPERATION_TEXT = {
    "ReadText": "read Text", "WriteText": "write Text", "ReadSelStart": "read SelStart",
    "WriteBackColor": "write BackColor", "WriteLocked": "write Locked",
    "WriteCaption": "write Caption", "ReadClipboard": "read Clipboard",
    "ClipboardClear": "Clear", "ClipboardSetText": "SetText",
}
INTERFACE = {"Text1": "TextBox", "Text2": "TextBox", "Text3": "TextBox", "Label1": "Label",
             "Global": "Global", "Clipboard": "Clipboard", **{b: "CommandButton" for b in BUTTONS}}
MARKER = "on the clipboard before the click"
YELLOW, WHITE = (255, 255, 0), (255, 255, 255)


def snippet(name, count, message):
    return f"new {name}[{count}];\r\nformat({name}, sizeof({name}), \"{message}\");"


A = snippet("string", 1, "a")

# (handler, plan, trigger, what stands while the report shows). The triggers
# are methods of Failures; "text1"/"text2" are the boxes' contents,
# "readonly" Text2's lock, "clipboard" the clipboard's text.
CASES = [
    ("Text1_Change", "Text3:ReadText:1", "type_a", {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text3:ReadText:2", "type_a", {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text3:ReadText:3", "type_a", {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text1:ReadText:1", "type_a", {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text2:WriteText:1", "type_a", {"text1": "a", "text2": ""}),
    ("Timer_Timer", "Text1:ReadSelStart:1", "first_tick", {"label1": "Characters: 200"}),
    ("Timer_Timer", "Label1:WriteCaption:1", "first_tick", {"label1": "Characters: 200"}),
    # Typing "a" made one Change: the Clear's own Change is the second.
    ("Command1_Click", "Text1:WriteText:1", "clear", {"text1": "a", "text2": A}),
    ("Command1_Click", "Text3:ReadText:4", "clear", {"text1": "", "text2": A}),
    ("Command1_Click", "Text3:ReadText:5", "clear", {"text1": "", "text2": A}),
    ("Command1_Click", "Text3:ReadText:6", "clear", {"text1": "", "text2": A}),
    ("Command1_Click", "Text1:ReadText:2", "clear", {"text1": "", "text2": A}),
    ("Command1_Click", "Text2:WriteText:2", "clear", {"text1": "", "text2": A}),
    # The colour comes before the lock: a failed lock write leaves the new colour.
    ("Command2_Click", "Text2:WriteBackColor:1", "edit_once", {"readonly": True, "colour": WHITE}),
    ("Command2_Click", "Text2:WriteLocked:1", "edit_once", {"readonly": True, "colour": YELLOW}),
    ("Command2_Click", "Text2:WriteBackColor:2", "edit_twice", {"readonly": False, "colour": YELLOW}),
    ("Command2_Click", "Text2:WriteLocked:2", "edit_twice", {"readonly": False, "colour": WHITE}),
] + [
    (f"{button}_Click", plan, f"copy_{button}", {"clipboard": board})
    for button, source in (("Command3", "Text2"), ("Command4", "Text1"))
    for plan, board in (
        ("Global:ReadClipboard:1", MARKER),     # before the clear
        ("Clipboard:ClipboardClear:1", MARKER),
        ("Global:ReadClipboard:2", None),       # after it: the clipboard stays empty
        (f"{source}:ReadText:1", None),
        ("Clipboard:ClipboardSetText:1", None),
    )
] + [
    (f"{button}_{event}", f"{button}:WriteBackColor:{n}", f"{event.lower()}_{button}", {})
    for button in BUTTONS
    for event, n in (("MouseDown", 1), ("MouseUp", 2))
]

# Posted at the moment the window shows, before any tick: WM_CHAR "a" to
# Text1, and BM_CLICK to Clear. (handler, plan, posted, what stands).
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


def _faults_exe():
    return os.environ.get("LETTRIMO_FAULTS_EXE")


@unittest.skipUnless(_faults_exe(), "LETTRIMO_FAULTS_EXE is not set (CTest sets it)")
class Failures(harness.LettrimoTestCase):
    launch_in_setup = False

    # ---- the report
    def boxes(self, pid):
        """The message boxes of the program's process."""
        tree = self.probe("window-tree", pid)["windows"]
        return [w for w in tree if w["class"] == "#32770"]

    def wait_box(self, pid):
        return self.wait_until(lambda: self.boxes(pid), 10, "the run-time error report")

    @staticmethod
    def box_text(box):
        return [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]

    def dismiss(self, box):
        ok = next(c for c in box["children"] if c["class"].lower() == "button")
        r = ok["rect"]
        self.session.xdotool("mousemove", r["x"] + r["w"] // 2, r["y"] + r["h"] // 2, "click", 1)

    # ---- triggers: real input that runs the handler
    def first_tick(self):
        pass

    def type_a(self):
        self.click(TEXT1)
        self.type("a")

    def clear(self):
        self.type_a()
        self.wait_until(lambda: self.text(TEXT2) == A, 5, "the snippet of a")
        self.click(COMMAND1)

    def edit_once(self):
        self.click(COMMAND2)

    def edit_twice(self):
        self.click(COMMAND2, dx=10)
        self.wait_until(lambda: not self.controls()[TEXT2]["readonly"], 5, "the box unlocked")
        # Elsewhere on the button, so that the two clicks make no double click.
        self.click(COMMAND2, dx=60)

    def copy(self, button):
        self.probe("set-clipboard-text", MARKER)
        self.click(button)

    def __getattr__(self, name):
        for prefix, act in (("copy_", self.copy), ("mousedown_", self.press_held),
                            ("mouseup_", self.press_release)):
            if name.startswith(prefix):
                return lambda: act(BUTTONS[name[len(prefix):]])
        raise AttributeError(name)

    def press_held(self, button):
        self.mouse_down(button)
        try:
            self.wait_box(self.app.window["pid"])
        finally:
            self.mouse_up()  # released before the report is dismissed

    def press_release(self, button):
        self.mouse_down(button)
        self.mouse_up()

    # ---- one case
    def check_stands(self, stands):
        readers = {
            "text1": lambda: self.text(TEXT1),
            "text2": lambda: self.text(TEXT2),
            "label1": lambda: self.text(LABEL1),
            "readonly": lambda: self.controls()[TEXT2]["readonly"],
            "clipboard": lambda: self.clipboard()["text"],
            "colour": self.text2_colour,
        }
        for key, expected in stands.items():
            if key == "colour":  # painted in the report's message loop
                harness.wait_until(lambda: self.text2_colour() == expected, 3, what="the colour")
            self.assertEqual(readers[key](), expected, key)

    def text2_colour(self):
        """Text2's background, right of a short text."""
        x, y, w, h = self.screen_rect(TEXT2)
        return self.pixel(x + w - 30, y + 5)

    def check_report_path(self, app, plan, stands):
        pid = app.window["pid"]
        obj, op, _ = plan.split(":")
        boxes = self.wait_box(pid)
        self.assertEqual(len(boxes), 1, "one report")
        box = boxes[0]
        self.assertEqual(box["caption"], "Lettrimo")
        self.assertEqual(box["owner_class"], "LettrimoForm")
        expected = (f"Run-time error: {obj} ({INTERFACE[obj]}): {OPERATION_TEXT[op]} failed "
                    "(error 0x80004005): injected failure")
        self.assertEqual(self.box_text(box), [expected])
        self.check_stands(stands)

        # No handler runs while it shows: an edit of Text1 (its Change would
        # rebuild Text2), a caret move (the timer would show it in Label1)
        # and a click of Clear (which would empty Text1).
        before = {k: self.text(k) for k in (TEXT1, TEXT2, LABEL1)}
        self.probe("set-sel", TEXT1, -1, -1)
        self.probe("replace-sel", TEXT1, "zz")
        self.probe("press-button", COMMAND1)
        time.sleep(0.3)  # some 30 ticks' worth
        self.assertEqual(self.text(TEXT1), before[TEXT1] + "zz")
        self.assertEqual(self.text(TEXT2), before[TEXT2])
        self.assertEqual(self.text(LABEL1), before[LABEL1])
        self.assertEqual(len(self.boxes(pid)), 1, "still one report")
        self.assertTrue(app.running)

        self.dismiss(box)
        # Until the process is gone, no second report.
        deadline = time.monotonic() + 10
        while app.running and time.monotonic() < deadline:
            self.assertLessEqual(len(self.boxes(pid)), 1)
            time.sleep(0.02)
        self.assertNotEqual(app.wait_exit(5), 0)
        return app.proc.returncode

    def run_case(self, plan, act, stands, **launch):
        """One instance of the test build; gone at the end, whatever happened,
        so that the next case cannot find its window."""
        env = {"LETTRIMO_FAIL": plan, **launch.pop("env_extra", {})}
        self.app = self.session.launch(exe=_faults_exe(), env_extra=env, **launch)
        try:
            act()
            self.assertEqual(self.check_report_path(self.app, plan, stands), 1)
        finally:
            if self.app.running:
                self.app.proc.kill()
                self.app.proc.wait()
            harness.wait_until(lambda: not self.session.probe_raw("window")["ok"], 10,
                               what="the window gone")

    def test_every_failure_path(self):
        started = time.monotonic()
        for handler, plan, trigger, stands in CASES:
            with self.subTest(handler=handler, plan=plan):
                self.run_case(plan, getattr(self, trigger), stands)
        print(f"\n{len(CASES)} cases in {time.monotonic() - started:.1f} s", file=sys.stderr)

    def test_failure_paths_shared_with_the_timer(self):
        log_dir = harness.artifacts_dir() / "failures"
        log_dir.mkdir(exist_ok=True)
        for handler, plan, posted, stands in EARLY_CASES:
            with self.subTest(handler=handler, plan=plan):
                log = log_dir / (plan.replace(":", "_") + ".log")
                posts = [str(part) for message in posted for part in message]
                self.run_case(
                    plan, lambda: self.assertEqual(self.app.early["label1"], "Characters: 200"),
                    stands, log=log, env_extra={"WINEDEBUG": "+message"},
                    before_window=lambda: self.probe("post-at-show", 30000, *posts, timeout=40))
                seen = self.messages_before_report(log)
                for name in {POSTED_NAMES[m] for _, m, _ in posted}:
                    self.assertIn(name, seen)
                self.assertNotIn("WM_TIMER", seen, "a tick ran before the report")

    # Start-up that cannot create something: the first control of each kind
    # in creation order, the window's font, the timer.
    CREATION_CASES = [
        ("TextBox", "Text3 (TextBox)"),
        ("Label", "Label (Label)"),
        ("CommandButton", "Command4 (CommandButton)"),
        ("Font", "Window font (Font)"),
        ("Timer", "Timer (Timer)"),
    ]

    def test_start_up_that_cannot_create_says_so(self):
        for kind, what in self.CREATION_CASES:
            with self.subTest(kind=kind):
                env = dict(self.session.env, WINEDEBUG="-all", LETTRIMO_FAIL=f"Create:{kind}")
                proc = subprocess.Popen(["wine", _faults_exe()], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    def reports():
                        tree = self.probe("window-tree")["windows"]
                        return [w for w in tree
                                if w["class"] == "#32770" and w["caption"] == "Lettrimo"]
                    boxes = self.wait_until(reports, 20, "the start-up report")
                    self.assertEqual(len(boxes), 1, "one report")
                    text = self.box_text(boxes[0])
                    self.assertEqual(len(text), 1, text)
                    self.assertTrue(
                        text[0].startswith(f"Run-time error: {what} could not be created (error 0x"),
                        text[0])
                    # The half-built window is never shown.
                    tree = self.probe("window-tree")["windows"]
                    self.assertEqual([w for w in tree if w["class"] == "LettrimoForm"], [])
                    self.assertIsNone(proc.poll(), "the report waits for the user")
                    self.dismiss(boxes[0])
                    self.assertEqual(proc.wait(10), 1)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()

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
