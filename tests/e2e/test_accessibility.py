"""What a screen reader and a keyboard user get from the window: every
control's accessible object read from another process (name, description,
role, state, default action), the buttons pressed through it, the focus
rectangle of the focused button, and a change of the system colours."""

import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import (COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL, LABEL1, LABEL2,  # noqa: E402
                     TEXT1, TEXT2, TEXT3)

ROLE_STATICTEXT, ROLE_TEXT, ROLE_PUSHBUTTON = 41, 42, 43
STATE_READONLY = 0x40
STATE_FOCUSED = 0x4
COLOR_WINDOW, COLOR_BTNFACE = 5, 15
PRESS = (255, 128, 128)
YELLOW = (255, 255, 0)
WHITE = (255, 255, 255)

# What each control tells a screen reader: (name, description, role, default
# action). None for the counter's name: its caption as it stands.
TABLE = {
    TEXT1: ("Message", "The message to format", ROLE_TEXT, None),
    TEXT3: ("Array name", "Name of the character array in the snippet", ROLE_TEXT, None),
    TEXT2: ("Pawn snippet", "The new and format lines for the message", ROLE_TEXT, None),
    COMMAND1: ("Clear message", "Empties the message box", ROLE_PUSHBUTTON, "Press"),
    COMMAND2: ("Edit snippet", "Makes the snippet box editable or read-only", ROLE_PUSHBUTTON,
               "Press"),
    COMMAND4: ("Copy message", "Copies the message to the clipboard", ROLE_PUSHBUTTON, "Press"),
    COMMAND3: ("Copy snippet", "Copies the snippet to the clipboard", ROLE_PUSHBUTTON, "Press"),
    LABEL1: (None, "Caret position in the message", ROLE_STATICTEXT, None),
}
FOCUSABLE = (TEXT1, COMMAND1, TEXT2, COMMAND2, COMMAND3, TEXT3, COMMAND4)  # tab order
BUTTONS = (COMMAND1, COMMAND2, COMMAND3, COMMAND4)


def snippet(name, count, message):
    return f"new {name}[{count}];\r\nformat({name}, sizeof({name}), \"{message}\");"


def rgb(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (0, 2, 4))


class Accessible(harness.LettrimoTestCase):

    def setUp(self):
        super().setUp()
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")

    def acc(self, control_id):
        return self.probe("acc", control_id)

    def press(self, control_id):
        """The default action, as a screen reader runs it."""
        self.assertEqual(self.probe("acc-do", control_id)["hr"], "0x00000000")

    def wait_text(self, control_id, expected, timeout=5.0):
        self.wait_until(lambda: self.text(control_id) == expected, timeout,
                        f"{harness.NAMES[control_id]} to read {expected!r}")

    def face_point(self, control_id):
        return self.screen_point(control_id, dx=6)

    def form_face(self):
        w = self.window()
        return self.pixel(w["client_x"] + 3, w["client_y"] + 3)

    def box_point(self, control_id):
        x, y, w, h = self.screen_rect(control_id)
        return x + w - 30, y + 5

    def wait_colour(self, point, colour, what, timeout=3):
        self.wait_until(lambda: self.pixel(*point) == colour, timeout, what)

    def type_message(self, message):
        self.click(TEXT1)
        self.type(message)
        self.wait_text(TEXT2, snippet("string", len(message), message))


class Table(Accessible):

    def test_every_control_answers_as_the_table_says(self):
        for control_id, (name, description, role, action) in TABLE.items():
            with self.subTest(harness.NAMES[control_id]):
                acc = self.acc(control_id)
                self.assertEqual(acc["name"], name if name else self.text(control_id))
                self.assertEqual(acc["description"], description)
                self.assertEqual(acc["role"], role)
                self.assertEqual(acc["default_action"], action)
        # The captions on the screen are not the names.
        controls = self.controls()
        for control_id, caption in ((COMMAND1, "Clear"), (COMMAND2, "Edit"), (COMMAND3, "Copy"),
                                    (COMMAND4, "Copy"), (TEXT3, "string")):
            self.assertEqual(controls[control_id]["text"], caption)

    def test_no_two_focusable_controls_share_a_name(self):
        names = [self.acc(control_id)["name"] for control_id in FOCUSABLE]
        self.assertTrue(all(names), names)
        self.assertEqual(len(set(names)), len(names), names)

    def test_the_titles_keep_their_captions_as_names(self):
        for control_id in (LABEL, LABEL2):
            with self.subTest(harness.NAMES[control_id]):
                self.assertEqual(self.acc(control_id)["name"], self.text(control_id))

    def test_the_counter_is_read_as_it_stands(self):
        self.type_message("abc")
        self.wait_until(lambda: self.acc(LABEL1)["name"] == "Characters: 3", 3, "the count")
        self.key("Left")
        self.wait_until(lambda: self.acc(LABEL1)["value"] == "Characters: 2", 3, "the count")
        self.assertEqual(self.acc(LABEL1)["name"], "Characters: 2")
        self.assertEqual(self.text(LABEL1), "Characters: 2")

    def test_the_focus_and_the_lock_are_told(self):
        self.click(TEXT1)
        self.wait_until(lambda: self.acc(TEXT1)["state"] & STATE_FOCUSED, 3, "focused")
        self.assertTrue(self.acc(TEXT2)["state"] & STATE_READONLY)
        self.assertFalse(self.acc(TEXT1)["state"] & STATE_READONLY)
        self.press(COMMAND2)
        self.wait_until(lambda: not self.acc(TEXT2)["state"] & STATE_READONLY, 3, "unlocked")
        self.press(COMMAND2)
        self.wait_until(lambda: self.acc(TEXT2)["state"] & STATE_READONLY, 3, "locked again")


class DefaultActions(Accessible):

    def test_each_press_runs_its_buttons_click(self):
        face = self.form_face()
        self.type_message("hi")
        expected_snippet = snippet("string", 2, "hi")
        for button, expected in ((COMMAND4, "hi"), (COMMAND3, expected_snippet)):
            with self.subTest(harness.NAMES[button]):
                self.probe("set-clipboard-text", "before")
                self.press(button)
                self.wait_until(lambda: self.clipboard()["text"] == expected, 3,
                                f"{harness.NAMES[button]}'s text on the clipboard")
                self.assertEqual(self.xclip(), expected.replace("\r\n", "\n"))
        with self.subTest("Command2"):
            self.press(COMMAND2)
            self.wait_until(lambda: not self.controls()[TEXT2]["readonly"], 3, "editable")
            self.wait_colour(self.box_point(TEXT2), YELLOW, "a yellow snippet box")
        with self.subTest("Command1"):
            self.press(COMMAND1)
            self.wait_text(TEXT1, "")
            self.wait_text(TEXT2, snippet("string", 0, ""))
            self.wait_text(LABEL1, "Characters: 0")
        # A press shows no press colour and leaves the faces as they were.
        for button in BUTTONS:
            self.assertEqual(self.pixel(*self.face_point(button)), face, harness.NAMES[button])

    def test_a_press_of_a_plain_box_does_nothing(self):
        self.type_message("ab")
        reply = self.probe("acc-do", TEXT1)
        self.assertNotEqual(reply["hr"], "0x00000000")
        time.sleep(0.3)
        self.assertEqual(self.text(TEXT1), "ab")

    def xclip(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.session.env,
                              capture_output=True, timeout=20, check=True).stdout.decode("utf-8")


def _faults_exe():
    return os.environ.get("LETTRIMO_FAULTS_EXE")


@unittest.skipUnless(_faults_exe(), "LETTRIMO_FAULTS_EXE is not set (CTest sets it)")
class PressWithoutMouse(Accessible):
    """The test build fails the button's first BackColor write: a press that
    ran MouseDown or MouseUp would bring up the run-time error report."""

    launch_in_setup = False

    def setUp(self):
        self.session = harness.Session.shared()

    def boxes(self):
        tree = self.probe("window-tree", self.app.window["pid"])["windows"]
        return [w for w in tree if w["class"] == "#32770"]

    def test_a_press_raises_no_mouse_event(self):
        effects = {
            COMMAND1: lambda: self.text(TEXT1) == "",
            COMMAND2: lambda: not self.controls()[TEXT2]["readonly"],
            COMMAND3: lambda: self.clipboard()["text"] == snippet("string", 1, "x"),
            COMMAND4: lambda: self.clipboard()["text"] == "x",
        }
        for button, done in effects.items():
            name = harness.NAMES[button]
            with self.subTest(name):
                app = self.launch(exe=_faults_exe(),
                                  env_extra={"LETTRIMO_FAIL": f"{name}:WriteBackColor:1"})
                self.probe("replace-sel", TEXT1, "x")
                self.wait_text(TEXT2, snippet("string", 1, "x"))
                self.probe("set-clipboard-text", "before")
                self.press(button)
                self.wait_until(done, 3, f"{name}'s Click")
                time.sleep(0.5)
                self.assertEqual(self.boxes(), [], "a run-time error report")
                self.assertTrue(app.running)
                app.stop()


class FocusRectangle(Accessible):
    """The focused button draws a dotted rectangle inside its face, clear of
    the caption; the others show none."""

    def grab(self, rect):
        """Rows of (r, g, b) of a screen rectangle, as the X server shows it."""
        x, y, w, h = rect
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "+repage", "-depth", "8", "rgb:-"], env=self.session.env,
                             capture_output=True, timeout=60, check=True).stdout
        self.assertEqual(len(raw), w * h * 3)
        return [[tuple(raw[(row * w + col) * 3:(row * w + col) * 3 + 3]) for col in range(w)]
                for row in range(h)]

    def dotted_sides(self, button, face):
        """How many of the face's left and right sides carry a dotted line:
        a column of the 6-pixel band inside each edge where face and non-face
        pixels alternate over at least 5 rows."""
        pixels = self.grab(self.screen_rect(button))
        h, w = len(pixels), len(pixels[0])

        def dotted(col):
            marks = [pixels[row][col] != face for row in range(2, h - 2)]
            runs = sum(1 for a, b in zip(marks, marks[1:]) if a != b)
            return any(marks) and runs >= 5

        left = any(dotted(col) for col in range(2, 8))
        right = any(dotted(col) for col in range(w - 8, w - 2))
        return left + right

    def test_tab_shows_the_rectangle_on_the_focused_button_only(self):
        face = self.form_face()
        self.click(TEXT1)
        for button in BUTTONS:
            self.assertEqual(self.dotted_sides(button, face), 0, "before any Tab")
        for index, control_id in enumerate(FOCUSABLE[1:] + FOCUSABLE[:1], start=1):
            self.key("Tab")
            self.wait_until(lambda: self.focus() == control_id, 3,
                            f"the focus on {harness.NAMES[control_id]}")
            time.sleep(0.2)  # the repaint of the button that lost the focus
            if control_id == COMMAND1:
                self.screenshot("focus-clear.png")
            for button in BUTTONS:
                with self.subTest(tab=index, button=harness.NAMES[button]):
                    self.assertEqual(self.dotted_sides(button, face),
                                     2 if button == control_id else 0)


@unittest.skipUnless(_faults_exe(), "LETTRIMO_FAULTS_EXE is not set (CTest sets it)")
class SystemColours(Accessible):
    """The test build sets a system colour inside the program (its hook for
    the probe's set-syscolour); Wine keeps it in the prefix, so each test
    puts the old one back."""

    NEW_FACE = "3366cc"
    NEW_WINDOW = "ccffcc"

    def launch(self, **kwargs):
        return super().launch(exe=_faults_exe(), **kwargs)

    def set_colour(self, index, hex_rgb):
        old = self.probe("syscolour", index)["rgb"]
        self.addCleanup(self.restore, index, old)
        self.probe("set-syscolour", index, hex_rgb)

    def restore(self, index, hex_rgb):
        self.probe("set-syscolour", index, hex_rgb)
        if index == COLOR_BTNFACE:
            self.wait_colour(self.face_point(COMMAND1), rgb(hex_rgb), "the old face colour")
        else:
            self.wait_colour(self.box_point(TEXT1), rgb(hex_rgb), "the old box colour")

    def test_faces_and_boxes_repaint_in_the_new_colours(self):
        old_face = self.form_face()
        self.assertNotEqual(old_face, rgb(self.NEW_FACE))
        self.set_colour(COLOR_BTNFACE, self.NEW_FACE)
        for button in BUTTONS:
            self.wait_colour(self.face_point(button), rgb(self.NEW_FACE),
                             f"{harness.NAMES[button]}'s face in the new colour", timeout=1)
        self.assertEqual(self.form_face(), rgb(self.NEW_FACE))
        self.set_colour(COLOR_WINDOW, self.NEW_WINDOW)
        for box in (TEXT1, TEXT2, TEXT3):
            self.wait_colour(self.box_point(box), rgb(self.NEW_WINDOW),
                             f"{harness.NAMES[box]} in the new colour", timeout=1)

    def test_the_press_and_edit_colours_stay_their_own(self):
        self.mouse_down(COMMAND1)
        try:
            self.wait_colour(self.face_point(COMMAND1), PRESS, "the press colour")
            self.set_colour(COLOR_BTNFACE, self.NEW_FACE)
            self.wait_colour(self.face_point(COMMAND2), rgb(self.NEW_FACE), "the new face")
            self.assertEqual(self.pixel(*self.face_point(COMMAND1)), PRESS)
        finally:
            self.mouse_up()
        self.wait_colour(self.face_point(COMMAND1), rgb(self.NEW_FACE), "the new face on release")

        self.click(COMMAND2)
        self.wait_colour(self.box_point(TEXT2), YELLOW, "a yellow snippet box")
        self.set_colour(COLOR_WINDOW, self.NEW_WINDOW)
        self.wait_colour(self.box_point(TEXT1), rgb(self.NEW_WINDOW), "the new box colour")
        self.assertEqual(self.pixel(*self.box_point(TEXT2)), YELLOW)
        self.click(COMMAND2)
        self.wait_colour(self.box_point(TEXT2), WHITE, "a white snippet box")


if __name__ == "__main__":
    unittest.main()
