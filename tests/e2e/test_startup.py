"""The window as it opens: caption, controls and their places, initial texts,
focus and tab order, and closing."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import (COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL, LABEL1, LABEL2,  # noqa: E402
                     TEXT1, TEXT2, TEXT3)

# The window description in pixels at 96 DPI: class, text, (x, y, w, h) in
# client coordinates. The credit line's wording is the program's own (None).
LAYOUT = {
    COMMAND4: ("Button", "Copy", (224, 176, 73, 17)),
    TEXT3: ("Edit", "string", (8, 200, 81, 19)),
    COMMAND3: ("Button", "Copy", (240, 280, 73, 17)),
    COMMAND2: ("Button", "Edit", (72, 280, 73, 17)),
    TEXT2: ("Edit", "", (8, 224, 369, 49)),
    COMMAND1: ("Button", "Clear", (304, 176, 73, 17)),
    TEXT1: ("Edit", "", (8, 40, 369, 131)),
    LABEL: ("Static", "Lettrimo", (8, 8, 369, 25)),
    LABEL2: ("Static", None, (0, 320, 393, 17)),
    LABEL1: ("Static", "Characters: 0", (8, 176, 129, 17)),
}

TEXT_BOXES = {  # id: (multi-line, read-only, scroll bars)
    TEXT1: (True, False, False),
    TEXT2: (True, True, True),
    TEXT3: (False, False, False),
}
LABEL_ALIGN = {LABEL: harness.SS_CENTER, LABEL2: harness.SS_CENTER, LABEL1: harness.SS_LEFT}
BUTTONS = (COMMAND1, COMMAND2, COMMAND3, COMMAND4)

TAB_CYCLE = [COMMAND1, TEXT2, COMMAND2, COMMAND3, TEXT3, COMMAND4, TEXT1]


def flags(style, mask):
    return (style & mask) == mask


class OpenedWindow(harness.LettrimoTestCase):

    def test_window(self):
        w = self.window()
        # Every pixel figure here holds at 96 DPI only.
        self.assertEqual(w["dpi"], 96)
        self.assertEqual(w["caption"], "Lettrimo")
        self.assertEqual((w["client_w"], w["client_h"]), (386, 340))
        self.assertEqual((w["client_x"], w["client_y"]), (436, 380))
        self.assertFalse(w["menu"])
        self.assertTrue(w["visible"])
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")
        shot = self.screenshot("startup.png")
        self.assertGreater(shot.stat().st_size, 1000)
        print(f"\nscreenshot: {shot}", file=sys.stderr)

    def test_controls_at_their_places(self):
        controls = self.controls()
        # Ten windows: the timer has none.
        self.assertEqual(sorted(controls), sorted(LAYOUT))
        for cid, (cls, _, (x, y, w, h)) in LAYOUT.items():
            with self.subTest(harness.NAMES[cid]):
                c = controls[cid]
                self.assertEqual(c["class"].lower(), cls.lower())
                self.assertEqual((c["rect"]["x"], c["rect"]["y"], c["rect"]["w"], c["rect"]["h"]),
                                 (x, y, w, h))
                self.assertTrue(c["visible"])
                self.assertTrue(c["enabled"])

    def test_control_settings(self):
        controls = self.controls()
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

    def test_initial_texts(self):
        # The counter's own start, "Characters: 200", is caught by
        # CounterBeforeFirstTick; here the ticks have begun.
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")
        controls = self.controls()
        for cid, (_, text, _) in LAYOUT.items():
            if text is not None:
                with self.subTest(harness.NAMES[cid]):
                    self.assertEqual(controls[cid]["text"], text)
        credit = controls[LABEL2]["text"]
        self.assertNotIn("\n", credit)
        self.assertTrue(20 <= len(credit) <= 80, credit)

    def test_focus_starts_in_input_box(self):
        self.wait_until(lambda: self.focus() == TEXT1, 5, "focus in Text1")
        self.assertTrue(self.probe("focus")["active"])

    def test_snippet_box_refuses_typing(self):
        # The same keys do reach the input box, so the refusal is the box's.
        self.click(TEXT1)
        self.type("ab")
        self.wait_until(lambda: self.text(TEXT1) == "ab", 5, "typing into Text1")
        before = self.text(TEXT2)
        self.click(TEXT2)
        self.wait_until(lambda: self.focus() == TEXT2, 5, "focus in Text2")
        self.type("xy")
        self.key("BackSpace", "Delete", "Return")
        # Keys are handled in order: once Tab has moved the focus, the keys
        # before it have been handled too.
        self.key("Tab")
        self.wait_until(lambda: self.focus() == COMMAND2, 5, "focus on Command2")
        self.assertEqual(self.text(TEXT2), before)
        self.assertEqual(self.text(TEXT1), "ab")

    def test_tab_cycles_through_the_controls(self):
        self.click(TEXT1)  # the X keyboard focus; the Win32 focus stays put
        self.wait_until(lambda: self.focus() == TEXT1, 5, "focus in Text1")
        visited = []
        for expected in TAB_CYCLE:
            self.key("Tab")
            self.wait_until(lambda: self.focus() == expected, 5,
                            f"focus on {harness.NAMES[expected]} after {visited}")
            visited.append(harness.NAMES[expected])
        # Tab moved the focus out of both multi-line boxes and inserted nothing.
        self.assertEqual([self.text(c) for c in (TEXT1, TEXT2, TEXT3)], ["", "", "string"])


class CounterBeforeFirstTick(harness.LettrimoTestCase):
    # The probe has to be watching before the program starts.
    launch_in_setup = False

    def test_counter_reads_200_until_the_first_tick(self):
        # The probe suspends the program's GUI thread step by step and reads
        # the label while the thread is stopped, at the first moment the
        # window is shown: before the message loop can deliver any tick.
        probe = self.session.probe
        probe.send("catch-startup", LABEL1, 30000)
        app = self.launch(before_window=lambda: probe.reply(40))
        self.assertTrue(app.early["ok"], app.early.get("error"))
        self.assertEqual(app.early["text"], "Characters: 200")
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")


class Closing(harness.LettrimoTestCase):
    launch_in_setup = False

    def close_by_message(self):
        self.probe("close")

    def close_by_keyboard_with_text(self):
        self.click(TEXT1)
        self.type("unsaved")
        self.wait_until(lambda: self.text(TEXT1) == "unsaved", 5, "typing into Text1")
        self.key("alt+F4")

    def test_closing_ends_the_program_at_once(self):
        for how in (self.close_by_message, self.close_by_keyboard_with_text):
            with self.subTest(how.__name__):
                app = self.launch()
                how()
                # Nothing asks: the process is gone within moments, exit code 0.
                self.assertEqual(app.wait_exit(5), 0)


if __name__ == "__main__":
    unittest.main()
