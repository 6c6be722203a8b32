"""What only the Win32 build shows of accessibility, beside the shared
table's screen-reader and focus cases (cases.py): the counter's MSAA value,
a default action asked of a box, and a change of the system colours, which
a test build can make inside the program under Wine."""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL1, TEXT1, TEXT2, TEXT3  # noqa: E402

COLOR_WINDOW, COLOR_BTNFACE = 5, 15
PRESS = (255, 128, 128)
YELLOW = (255, 255, 0)
WHITE = (255, 255, 255)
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


class Msaa(Accessible):

    def test_the_counters_value_follows_the_caret(self):
        self.click(TEXT1)
        self.type("abc")
        self.wait_until(lambda: self.acc(LABEL1)["value"] == "Characters: 3", 3, "the count")
        self.key("Left")
        self.wait_until(lambda: self.acc(LABEL1)["value"] == "Characters: 2", 3, "the count")
        self.assertEqual(self.acc(LABEL1)["name"], "Characters: 2")

    def test_a_box_has_no_default_action(self):
        self.click(TEXT1)
        self.type("ab")
        self.wait_text(TEXT2, snippet("string", 2, "ab"))
        self.assertNotEqual(self.probe("acc-do", TEXT1)["hr"], "0x00000000")
        time.sleep(0.3)
        self.assertEqual(self.text(TEXT1), "ab")
        self.assertEqual(self.text(TEXT2), snippet("string", 2, "ab"))


def _faults_exe():
    return os.environ.get("LETTRIMO_FAULTS_EXE")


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
        self.assertNotEqual(self.form_face(), rgb(self.NEW_FACE))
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
