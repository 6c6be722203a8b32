"""The window at work, driven with real X input: the live snippet and the
counter, Clear, the Edit toggle, both Copy buttons and the press colours."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL1, TEXT1, TEXT2, TEXT3  # noqa: E402

PRESS = (255, 128, 128)
YELLOW = (255, 255, 0)
WHITE = (255, 255, 255)


def snippet(name, count, message):
    return f"new {name}[{count}];\r\nformat({name}, sizeof({name}), \"{message}\");"


class Window(harness.LettrimoTestCase):
    """Helpers over the harness for this window's controls."""

    def setUp(self):
        super().setUp()
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")

    def counter(self):
        return self.text(LABEL1)

    def wait_text(self, control_id, expected, timeout=5.0):
        self.wait_until(lambda: self.text(control_id) == expected, timeout,
                        f"{harness.NAMES[control_id]} to read {expected!r}")
        self.assertEqual(self.text(control_id), expected)

    def wait_counter(self, count):
        self.wait_text(LABEL1, f"Characters: {count}")

    def paste(self, control_id, text):
        self.probe("set-clipboard-text", text)
        self.click(control_id)
        self.key("ctrl+v")

    def face_point(self, control_id):
        """A point on a button's face, clear of its caption and edges."""
        return self.screen_point(control_id, dx=6)

    def box_point(self, control_id):
        """A point of a text box's background, clear of a short text."""
        x, y, w, h = self.screen_rect(control_id)
        return x + w - 30, y + 5

    def colour_at(self, point):
        return self.pixel(*point)

    def form_face(self):
        """The system's button-face colour, read off the form's background."""
        w = self.window()
        return self.pixel(w["client_x"] + 3, w["client_y"] + 3)

    def wait_colour(self, point, colour, what):
        self.wait_until(lambda: self.colour_at(point) == colour, 3, what)


class LiveSnippet(Window):

    def type_abc(self):
        self.click(TEXT1)
        self.type("abc")
        self.wait_text(TEXT2, snippet("string", 3, "abc"))

    def test_typing_builds_worked_example_one_and_counts(self):
        self.type_abc()
        text = self.text(TEXT2)
        self.assertEqual(len(text), 54)
        self.assertEqual(text.split("\r\n"), ["new string[3];",
                                              'format(string, sizeof(string), "abc");'])
        self.wait_counter(3)

    def test_caret_moves(self):
        self.type_abc()
        cases = [
            # (keys, counter, snippet after)
            (["Home"], 0, snippet("string", 3, "abc")),
            (["x"], 1, snippet("string", 1, "xabc")),
            (["End", "shift+Left", "shift+Left"], 2, snippet("string", 1, "xabc")),
            (["End", "Return"], 6, snippet("string", 6, "xabc\r\n")),
        ]
        for keys, count, expected in cases:
            with self.subTest(keys=keys):
                self.key(*keys)
                self.wait_counter(count)
                self.wait_text(TEXT2, expected)
        self.assertEqual(len(self.text(TEXT2).split("\r\n")), 3)

    def test_paste_counts_to_after_the_pasted_text(self):
        self.type_abc()
        self.key("Home", "Right")
        self.probe("set-clipboard-text", "12345")
        self.key("ctrl+v")
        self.wait_text(TEXT2, snippet("string", 6, "a12345bc"))
        self.wait_counter(6)

    def test_name_change_applies_at_the_next_change(self):
        self.type_abc()
        self.click(TEXT3)
        self.key("ctrl+a")
        self.type("buf")
        self.wait_text(TEXT3, "buf")
        self.assertEqual(self.text(TEXT2), snippet("string", 3, "abc"))
        self.click(TEXT1)
        self.key("End")
        self.type("d")
        self.wait_text(TEXT2, snippet("buf", 4, "abcd"))

    def test_clear(self):
        self.type_abc()
        self.click(COMMAND1)
        self.wait_text(TEXT1, "")
        self.wait_text(TEXT2, snippet("string", 0, ""))
        self.wait_counter(0)
        shot = self.screenshot("cleared.png")
        self.assertTrue(shot.exists())


class EditToggle(Window):

    def test_edit_toggle(self):
        self.click(TEXT1)
        self.type("hi")
        self.wait_text(TEXT2, snippet("string", 2, "hi"))
        point = self.box_point(TEXT2)
        self.assertEqual(self.colour_at(point), WHITE, "the default text box background")

        # Read-only: typing into the snippet box changes nothing.
        self.click(TEXT2)
        self.type("zz")
        self.assertTrue(self.controls()[TEXT2]["readonly"])
        self.assertEqual(self.text(TEXT2), snippet("string", 2, "hi"))

        self.click(COMMAND2)
        self.wait_until(lambda: not self.controls()[TEXT2]["readonly"], 3, "the box unlocked")
        self.wait_colour(point, YELLOW, "a yellow snippet box")
        self.click(TEXT2, dx=4, dy=4)
        self.key("ctrl+Home")
        self.type("// ")
        self.wait_text(TEXT2, "// " + snippet("string", 2, "hi"))
        self.screenshot("editable.png")

        # A copy takes the hand-edited text.
        self.click(COMMAND3)
        self.wait_until(lambda: self.clipboard()["text"] == "// " + snippet("string", 2, "hi"),
                        3, "the edited snippet on the clipboard")

        # Typing in the input rebuilds over the hand edit; the box stays editable.
        self.click(TEXT1)
        self.key("End")
        self.type("!")
        self.wait_text(TEXT2, snippet("string", 3, "hi!"))
        self.assertFalse(self.controls()[TEXT2]["readonly"])
        self.assertEqual(self.colour_at(point), YELLOW)

        self.click(COMMAND2)
        self.wait_until(lambda: self.controls()[TEXT2]["readonly"], 3, "the box locked again")
        self.wait_colour(point, WHITE, "a white snippet box")
        self.assertEqual(self.text(TEXT2), snippet("string", 3, "hi!"))


# Pasted into the input box, then copied out by both buttons.
MESSAGES = {
    "two lines": "first line\r\nsecond \"quoted\" line",
    "accents and symbols": "caf\u00e9 \u20ac5 \U0001F600 \u0645\u0631\u062d\u0628\u0627",
}


class Copy(Window):

    def xclip(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.session.env,
                              capture_output=True, timeout=20, check=True).stdout.decode("utf-8")

    def test_each_copy_puts_its_own_box(self):
        for what, message in MESSAGES.items():
            with self.subTest(what):
                self.click(COMMAND1)
                self.wait_text(TEXT1, "")
                self.paste(TEXT1, message)
                self.wait_text(TEXT1, message)
                count = self.sel(TEXT1)[0]
                expected_snippet = snippet("string", count, message)
                self.wait_text(TEXT2, expected_snippet)
                for button, expected in ((COMMAND4, message), (COMMAND3, expected_snippet)):
                    self.probe("set-clipboard-bitmap")
                    self.click(button)
                    self.wait_until(lambda: self.clipboard()["text"] == expected, 3,
                                    f"{harness.NAMES[button]}'s text on the clipboard")
                    board = self.clipboard()
                    self.assertNotIn("CF_BITMAP", [f["name"] for f in board["formats"]])
                    self.assertNotIn("CF_DIB", [f["name"] for f in board["formats"]])
                    self.assertEqual(board["owner_pid"], self.window()["pid"])
                    # X clients see the same text; X text uses LF line ends.
                    self.assertEqual(self.xclip(), expected.replace("\r\n", "\n"))
                # A copy changes nothing in the window.
                self.assertEqual(self.text(TEXT1), message)
                self.assertEqual(self.text(TEXT2), expected_snippet)

    def test_copy_of_empty_box(self):
        self.probe("set-clipboard-text", "old")
        self.click(COMMAND4)
        self.wait_until(lambda: self.clipboard()["text"] == "", 3, "an empty text")


class PressColours(Window):

    def test_each_button_while_held(self):
        face = self.form_face()
        for button in (COMMAND1, COMMAND2, COMMAND3, COMMAND4):
            point = self.face_point(button)
            for mouse in (1, 2, 3):  # left, middle, right
                with self.subTest(button=harness.NAMES[button], mouse=mouse):
                    self.assertEqual(self.colour_at(point), face)
                    self.mouse_down(button, mouse)
                    try:
                        self.wait_colour(point, PRESS, "the press colour")
                        if button == COMMAND1 and mouse == 1:
                            self.screenshot("pressed.png")
                    finally:
                        self.mouse_up(mouse)
                    self.wait_colour(point, face, "the face colour again")
        # The Edit button's presses toggled the box, but its face shows no state.
        self.assertEqual(self.colour_at(self.face_point(COMMAND2)), face)

    def test_keyboard_click_changes_no_colour(self):
        face = self.form_face()
        self.click(TEXT1)
        self.type("abc")
        self.wait_text(TEXT2, snippet("string", 3, "abc"))
        self.key("Tab")  # to Clear
        self.wait_until(lambda: self.focus() == COMMAND1, 3, "the focus on Clear")
        point = self.face_point(COMMAND1)
        self.session.xdotool("keydown", "space")
        try:
            self.assertEqual(self.colour_at(point), face, "held Space")
        finally:
            self.session.xdotool("keyup", "space")
        self.wait_text(TEXT1, "")
        self.wait_counter(0)
        self.assertEqual(self.colour_at(point), face)


class Keys(Window):

    def test_escape_in_the_input_box_closes_nothing(self):
        self.click(TEXT1)
        self.type("ab")
        self.wait_text(TEXT2, snippet("string", 2, "ab"))
        self.key("Escape")
        self.type("c")
        self.wait_text(TEXT2, snippet("string", 3, "abc"))
        self.assertTrue(self.app.running)

    def test_double_click_is_two_clicks(self):
        self.click(COMMAND2)
        self.wait_until(lambda: not self.controls()[TEXT2]["readonly"], 3, "the box unlocked")
        x, y = self.screen_point(COMMAND2)
        self.session.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 60, 1)
        point = self.box_point(TEXT2)
        # Two more toggles: editable and yellow again, not read-only.
        self.wait_colour(point, YELLOW, "a yellow snippet box")
        self.assertFalse(self.controls()[TEXT2]["readonly"])
        self.wait_colour(self.face_point(COMMAND2), self.form_face(), "the face colour again")


if __name__ == "__main__":
    unittest.main()
