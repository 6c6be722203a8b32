"""The end-to-end cases, one table for every runtime.

A case is a list of steps ("click Text1", "type abc", "expect Text2 to read
the snippet") or, where a list would not say it better, a function of the
running case; either way it speaks only in the window's own terms, and the
driver (drivers.py) knows how to do and read each step on its runtime.

Every case runs on each runtime it names. Where a runtime behaves
differently by design, the expectation says so with per_runtime(). Where
one runtime does not have something yet, the case names it in xfail with
the reason: it runs and is expected to fail, so a fix shows as an
unexpected success.
"""

import os
import random
import subprocess
import sys
import time
from dataclasses import dataclass, field

import harness
from contrast import MINIMUM, contrast_ratio, text_pair
from drivers import CLIENT_SIZE, LAYOUT, HarnessError, digest, wait_until

sys.path.insert(0, str(harness.REPO / "tests" / "pe"))
import icofile  # noqa: E402  (the strict .ico reader of the icon checks)

BOTH = ("win32", "qt")
ICO = harness.REPO / "resources" / "lettrimo.ico"
PRESS = (255, 128, 128)
YELLOW = (255, 255, 0)
WHITE = (255, 255, 255)
BUTTONS = ("Command1", "Command2", "Command3", "Command4")
TAB_CYCLE = ["Command1", "Text2", "Command2", "Command3", "Text3", "Command4", "Text1"]


def snippet(name, count, message):
    return f"new {name}[{count}];\r\nformat({name}, sizeof({name}), \"{message}\");"


@dataclass(frozen=True)
class PerRuntime:
    """A value that differs between runtimes by design."""
    values: dict

    def get(self, runtime):
        # The page does as the Linux program where a case has no value of
        # its own for it (its boxes too keep one kind of line break).
        if runtime == "web" and "web" not in self.values:
            runtime = "qt"
        return self.values[runtime]


def per_runtime(**values):
    return PerRuntime(values)


@dataclass
class Case:
    name: str
    steps: object  # a list of steps, or a function of the Run
    runtimes: tuple = BOTH
    why_only: str = ""  # why a case runs on fewer runtimes
    xfail: dict = field(default_factory=dict)  # runtime -> reason
    variant: str = "main"  # which build: main, faults, leaky
    start: bool = True  # starts the program before the steps
    timeout: float = 20.0  # for each expectation: a wait for a state, never a pause


class Run:
    """One case on one driver: the steps' vocabulary."""

    def __init__(self, test, driver, case):
        self.t, self.d, self.case = test, driver, case
        self.runtime = driver.runtime

    def note(self, text):
        """A figure for the log."""
        print(f"\n{self.runtime}: {text}", file=sys.stderr)

    def value(self, v):
        return v.get(self.runtime) if isinstance(v, PerRuntime) else v

    def wait(self, predicate, what, timeout=None):
        try:
            return wait_until(predicate, timeout or self.case.timeout, what=what)
        except HarnessError as e:
            self.t.fail(str(e))

    def expect_text(self, name, expected, timeout=None):
        expected = self.value(expected)
        self.wait(lambda: self.d.text(name) == expected,
                  f"{name} to read {expected!r}", timeout)

    def expect_counter(self, count, timeout=None):
        self.expect_text("Label1", f"Characters: {count}", timeout)

    def first_tick(self):
        self.expect_counter(0)

    def expect_focus(self, name):
        self.wait(lambda: self.d.focus() == name, f"the focus on {name}")

    def expect_editable(self, name, editable):
        self.wait(lambda: self.d.editable(name) == editable,
                  f"{name} {'editable' if editable else 'read-only'}")

    def expect_colour(self, point, colour, what, timeout=10.0):
        self.wait(lambda: self.d.pixel(*point) == colour, what, timeout)

    def expect_clipboard(self, expected, timeout=None):
        self.wait(lambda: self.d.clipboard() == expected, f"{expected!r} on the clipboard", timeout)

    def face_point(self, button):
        """A point on a button's face, clear of its caption and edges."""
        return self.d.point(button, dx=6)

    def box_point(self, name):
        """A point of a text box's background, clear of a short text."""
        x, y, w, _ = self.d.screen_rect(name)
        return x + w - 30, y + 5

    def form_face(self):
        """The button-face colour, read off the form's background."""
        x, y, _, _ = self.d.client_rect()
        return self.d.pixel(x + 3, y + 3)

    def expect_caret_settles(self, name, expected, timeout):
        """Waits for a big paste to be taken in: the caret at expected, or
        still where it was half a second before (then it fails at once)."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            caret = self.d.caret(name) if self.d.answers() else None
            if caret == expected or (caret is not None and caret == last):
                break
            last = caret
            time.sleep(0.5)
        self.t.assertEqual(self.d.caret(name), expected, f"{name}'s caret after the paste")

    def settle(self, timeout=180):
        """Waits for the window's thread to answer again after a big change."""
        self.wait(self.d.answers, "the window to answer", timeout)

    def expect_counter_after(self, count, timeout=180):
        """The counter at count, waiting out a window busy with a big text
        (a read that times out counts as not yet)."""
        def reads():
            try:
                return self.d.text("Label1") == f"Characters: {count}"
            except HarnessError:
                return False
        self.wait(reads, f"the counter to read {count}", timeout)

    def paste(self, name, text, select_all=False):
        """Pastes text into a box: clicked first, unless name is None (then
        at the caret of the focused box)."""
        self.d.set_clipboard(text)
        if name is not None:
            self.d.click(name)
        self.d.key(*(["ctrl+a"] if select_all else []), "ctrl+v")

    def copy_digest(self, button, expected, timeout=60):
        """Clicks a Copy button and waits for expected on the clipboard,
        compared by UTF-16 length and CRC-32."""
        self.d.set_clipboard("before the copy")
        self.d.click(button)
        want = digest(expected)
        self.wait(lambda: self.d.clipboard_digest() == want,
                  f"{button}'s text on the clipboard ({want})", timeout)


# ---- steps: each is a function of the Run
def click(name, button=1, dx=None, dy=None):
    return lambda r: r.d.click(name, button, dx, dy)


def type_(text):
    return lambda r: r.d.type(text)


def key(*keys):
    return lambda r: r.d.key(*keys)


def paste(name, text, select_all=False):
    return lambda r: r.paste(name, text, select_all)


def expect(name, text):
    return lambda r: r.expect_text(name, text)


def expect_counter(count):
    return lambda r: r.expect_counter(count)


def expect_focus(name):
    return lambda r: r.expect_focus(name)


def expect_editable(name, editable):
    return lambda r: r.expect_editable(name, editable)


def expect_clipboard(text):
    return lambda r: r.expect_clipboard(text)


def first_tick():
    return lambda r: r.first_tick()


# ======================================================================
# Start-up and the window's shape

def window_opens(r):
    r.t.assertEqual(r.d.caption(), "Lettrimo")
    x, y, w, h = r.d.client_rect()
    r.t.assertEqual((w, h), CLIENT_SIZE)
    where = r.value(per_runtime(win32=(436, 380), qt=None))  # the description's, or the system's
    if where is not None:
        r.t.assertEqual((x, y), where)
    r.first_tick()
    shot = r.d.screenshot("startup.png")
    r.t.assertGreater(shot.stat().st_size, 1000)


def controls_at_their_places(r):
    rects = r.d.rects()
    r.t.assertEqual(sorted(rects), sorted(LAYOUT))
    for name, (_, rect) in LAYOUT.items():
        with r.t.subTest(name):
            r.t.assertEqual(rects[name], rect)


def initial_texts(r):
    r.first_tick()
    for name, text in (("Text1", ""), ("Text2", ""), ("Text3", "string"), ("Label", "Lettrimo")):
        with r.t.subTest(name):
            r.t.assertEqual(r.d.text(name), text)
    credit = r.d.text("Label2")
    r.t.assertNotIn("\n", credit)
    r.t.assertTrue(20 <= len(credit) <= 80, credit)


def button_captions(r):
    for name, text in (("Command1", "Clear"), ("Command2", "Edit"), ("Command3", "Copy"),
                       ("Command4", "Copy")):
        with r.t.subTest(name):
            r.t.assertEqual(r.d.text(name), text)


def tab_cycle(r):
    r.d.click("Text1")
    r.expect_focus("Text1")
    visited = []
    for expected in TAB_CYCLE:
        r.d.key("Tab")
        r.wait(lambda: r.d.focus() == expected, f"the focus on {expected} after {visited}")
        visited.append(expected)
    # Tab moved the focus out of both multi-line boxes and inserted nothing.
    r.t.assertEqual([r.d.text(c) for c in ("Text1", "Text2", "Text3")], ["", "", "string"])


def snippet_box_refuses_typing(r):
    # The same keys do reach the input box, so the refusal is the box's.
    r.d.click("Text1")
    r.d.type("ab")
    r.expect_text("Text1", "ab")
    before = r.d.text("Text2")
    r.d.click("Text2")
    r.expect_focus("Text2")
    r.d.type("xy")
    r.d.key("BackSpace", "Delete", "Return")
    # Keys are handled in order: once Tab has moved the focus, the keys
    # before it have been handled too.
    r.d.key("Tab")
    r.expect_focus("Command2")
    r.t.assertEqual(r.d.text("Text2"), before)
    r.t.assertEqual(r.d.text("Text1"), "ab")
    r.t.assertFalse(r.d.editable("Text2"))


def closes_at_once(prepare):
    """Closing with the close command ends the program with 0 at once,
    whatever stands: nothing asks."""
    def run(r):
        r.first_tick()
        prepare(r)
        r.d.close()
        r.t.assertEqual(r.d.wait_exit(30), 0)
    return run


def with_text(r):
    r.d.click("Text1")
    r.d.type("unsaved")
    r.expect_text("Text1", "unsaved")


def while_editable(r):
    r.d.click("Command2")
    r.expect_editable("Text2", True)
    r.expect_colour(r.box_point("Text2"), YELLOW, "a yellow snippet box")


def while_pressed(r):
    point = r.face_point("Command1")
    r.d.mouse_down("Command1")
    r.expect_colour(point, PRESS, "the press colour")


def ico_images(path):
    """{(w, h): [ARGB, ...] top row first} for the 32-bit images of an .ico."""
    _, blobs = icofile.read(path.read_bytes())
    images = {}
    for image in map(icofile.decode, blobs):
        if image.bits == 32:
            images[(image.size, image.size)] = [a << 24 | r << 16 | g << 8 | b
                                                for row in image.rgba for r, g, b, a in row]
    return images


def x_icons(r):
    """{(w, h): [ARGB, ...]} from _NET_WM_ICON of the program's X window,
    where the desktop reads a window's icons."""
    out = subprocess.run(["xprop", "-notype", "-id", r.d.x_window(), "32c", "_NET_WM_ICON"],
                         env=r.d.x_env(), capture_output=True, text=True, timeout=20, check=True)
    values = [int(v) for v in out.stdout.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while values:
        w, h = values[0], values[1]
        icons[(w, h)] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return icons


def window_icons(r):
    """The window's icons show the pixels of the program icon's true-colour
    images: Wine publishes the big and small icons, Qt every size."""
    icons = x_icons(r)
    images = ico_images(ICO)
    r.t.assertEqual(sorted(icons), r.value(per_runtime(win32=[(16, 16), (32, 32)],
                                                       qt=sorted(images))))
    for size, argb in icons.items():
        with r.t.subTest(f"{size[0]}x{size[1]}"):
            want = images[size]
            r.t.assertEqual(len(argb), len(want))
            for i, (got, exp) in enumerate(zip(argb, want)):
                if exp >> 24 == 255:  # opaque: the very colour
                    r.t.assertEqual(got, exp, f"pixel {i % size[0]},{i // size[0]}")
                else:
                    r.t.assertEqual(got >> 24, exp >> 24, f"alpha of {i % size[0]},{i // size[0]}")


# ======================================================================
# The live snippet and the counter

TYPE_ABC = [click("Text1"), type_("abc"), expect("Text2", snippet("string", 3, "abc"))]


def worked_example(r):
    for step in TYPE_ABC:
        step(r)
    text = r.d.text("Text2")
    r.t.assertEqual(len(text), 54)
    r.t.assertEqual(text.split("\r\n"), ["new string[3];", 'format(string, sizeof(string), "abc");'])
    r.expect_counter(3)


# ======================================================================
# Copy

MESSAGES = {
    "two lines": "first line\r\nsecond \"quoted\" line",
    "accents and symbols": "caf\u00e9 \u20ac5 \U0001F600 \u0645\u0631\u062d\u0628\u0627",
}


def each_copy_puts_its_own_box(r):
    for what, message in MESSAGES.items():
        with r.t.subTest(what):
            r.d.click("Command1")
            r.expect_text("Text1", "")
            r.paste("Text1", message)
            r.expect_text("Text1", message)
            count = r.d.caret("Text1")
            r.t.assertEqual(count, len(message.encode("utf-16-le")) // 2)
            expected_snippet = snippet("string", count, message)
            r.expect_text("Text2", expected_snippet)
            for button, expected in (("Command4", message), ("Command3", expected_snippet)):
                r.d.prime_clipboard()
                r.d.click(button)
                r.expect_clipboard(expected, 3)
                r.t.assertEqual(r.d.clipboard_leftovers(), [], "only the text is on the clipboard")
                r.t.assertTrue(r.d.clipboard_owned(), "the program owns the clipboard")
                # What any X client reads: Wine hands X text with LF line
                # ends; Qt offers the text as it is.
                r.t.assertEqual(r.d.x_clipboard(), r.value(per_runtime(
                    win32=expected.replace("\r\n", "\n"), qt=expected)))
            # A copy changes nothing in the window.
            r.t.assertEqual(r.d.text("Text1"), message)
            r.t.assertEqual(r.d.text("Text2"), expected_snippet)


def copy_of_empty_box(r):
    r.d.set_clipboard("old")
    r.d.click("Command4")
    r.wait(lambda: r.d.clipboard_owned() and r.d.clipboard() == "", "an empty text on the clipboard")


# ======================================================================
# The Edit toggle

def edit_toggle(r):
    r.d.click("Text1")
    r.d.type("hi")
    r.expect_text("Text2", snippet("string", 2, "hi"))
    point = r.box_point("Text2")
    r.t.assertEqual(r.d.pixel(*point), WHITE, "the default text box background")

    # Read-only: typing into the snippet box changes nothing.
    r.d.click("Text2")
    r.d.type("zz")
    r.t.assertFalse(r.d.editable("Text2"))
    r.t.assertEqual(r.d.text("Text2"), snippet("string", 2, "hi"))

    r.d.click("Command2")
    r.expect_editable("Text2", True)
    r.expect_colour(point, YELLOW, "a yellow snippet box")
    r.d.click("Text2", dx=4, dy=4)
    r.d.key("ctrl+Home")
    r.d.type("// ")
    r.expect_text("Text2", "// " + snippet("string", 2, "hi"))
    r.d.screenshot("editable.png")

    # A copy takes the hand-edited text.
    r.d.click("Command3")
    r.expect_clipboard("// " + snippet("string", 2, "hi"), 3)

    # Typing in the input rebuilds over the hand edit; the box stays editable.
    r.d.click("Text1")
    r.d.key("End")
    r.d.type("!")
    r.expect_text("Text2", snippet("string", 3, "hi!"))
    r.t.assertTrue(r.d.editable("Text2"))
    r.t.assertEqual(r.d.pixel(*point), YELLOW)

    r.d.click("Command2")
    r.expect_editable("Text2", False)
    r.expect_colour(point, WHITE, "a white snippet box")
    r.t.assertEqual(r.d.text("Text2"), snippet("string", 3, "hi!"))


def double_click_is_two_clicks(r):
    r.d.click("Command2")
    r.expect_editable("Text2", True)
    r.d.xdotool("mousemove", *r.d.point("Command2"), "click", "--repeat", 2, "--delay", 60, 1)
    # Two more toggles: editable and yellow again, not read-only.
    time.sleep(0.3)
    r.expect_colour(r.box_point("Text2"), YELLOW, "a yellow snippet box")
    r.t.assertTrue(r.d.editable("Text2"))
    r.expect_colour(r.face_point("Command2"), r.form_face(), "the face colour again")


# ======================================================================
# Press colours

def each_button_while_held(r):
    face = r.form_face()
    for button in BUTTONS:
        point = r.face_point(button)
        for mouse in (1, 2, 3):  # left, middle, right
            with r.t.subTest(button=button, mouse=mouse):
                r.t.assertEqual(r.d.pixel(*point), face)
                r.d.mouse_down(button, mouse)
                try:
                    r.expect_colour(point, PRESS, "the press colour")
                    if button == "Command1" and mouse == 1:
                        r.d.screenshot("pressed.png")
                finally:
                    r.d.mouse_up(mouse)
                r.expect_colour(point, face, "the face colour again")
    # The Edit button's presses toggled the box, but its face shows no state.
    r.t.assertEqual(r.d.pixel(*r.face_point("Command2")), face)


def keyboard_click_changes_no_colour(r):
    face = r.form_face()
    r.d.click("Text1")
    r.d.type("abc")
    r.expect_text("Text2", snippet("string", 3, "abc"))
    r.d.key("Tab")  # to Clear
    r.expect_focus("Command1")
    point = r.face_point("Command1")
    r.d.key_down("space")
    try:
        time.sleep(0.2)
        r.t.assertEqual(r.d.pixel(*point), face, "held Space")
    finally:
        r.d.key_up("space")
    r.expect_text("Text1", "")
    r.expect_counter(0)
    r.t.assertEqual(r.d.pixel(*point), face)


# ======================================================================
# Screen readers and the keyboard: what each control tells assistive
# technology, pressing the buttons through it, and the focus rectangle.

ACCESSIBLE = {  # name (None: the caption as it stands), description, role
    "Text1": ("Message", "The message to format", "text"),
    "Text3": ("Array name", "Name of the character array in the snippet", "text"),
    "Text2": ("Pawn snippet", "The new and format lines for the message", "text"),
    "Command1": ("Clear message", "Empties the message box", "push button"),
    "Command2": ("Edit snippet", "Makes the snippet box editable or read-only", "push button"),
    "Command4": ("Copy message", "Copies the message to the clipboard", "push button"),
    "Command3": ("Copy snippet", "Copies the snippet to the clipboard", "push button"),
    "Label1": (None, "Caret position in the message", "label"),
}
FOCUSABLE = ["Text1"] + TAB_CYCLE[:-1]


def screen_readers_hear_the_table(r):
    r.first_tick()
    for name, (spoken, description, role) in ACCESSIBLE.items():
        with r.t.subTest(name):
            acc = r.d.accessible(name)
            r.t.assertEqual(acc["name"], spoken or r.d.text(name))
            r.t.assertEqual(acc["description"], description)
            r.t.assertEqual(acc["role"], role)
            # Buttons are pressed; nothing else has an action of its own.
            r.t.assertEqual(acc["actions"], ["Press"] if role == "push button" else [])
    # The titles keep their captions as their names.
    for name in ("Label", "Label2"):
        r.t.assertEqual(r.d.accessible(name)["name"], r.d.text(name))


def no_two_focusable_controls_share_a_name(r):
    names = [r.d.accessible(name)["name"] for name in FOCUSABLE]
    r.t.assertTrue(all(names), names)
    r.t.assertEqual(len(set(names)), len(names), names)


def the_counter_is_read_as_it_stands(r):
    r.d.click("Text1")
    r.d.type("abc")
    r.expect_counter(3)
    r.wait(lambda: r.d.accessible("Label1")["name"] == "Characters: 3", "the count read")
    r.d.key("Left")
    r.wait(lambda: r.d.accessible("Label1")["name"] == "Characters: 2", "the count read")


def focus_and_lock_are_told(r):
    r.d.click("Text1")
    r.wait(lambda: r.d.accessible("Text1")["focused"], "Text1 told focused")
    r.t.assertTrue(r.d.accessible("Text2")["read_only"])
    r.t.assertFalse(r.d.accessible("Text1")["read_only"])
    r.d.press("Command2")
    r.wait(lambda: not r.d.accessible("Text2")["read_only"], "Text2 told editable")
    r.d.press("Command2")
    r.wait(lambda: r.d.accessible("Text2")["read_only"], "Text2 told read-only again")


def each_press_runs_its_buttons_click(r):
    face = r.form_face()
    r.d.click("Text1")
    r.d.type("hi")
    expected_snippet = snippet("string", 2, "hi")
    r.expect_text("Text2", expected_snippet)
    for button, expected in (("Command4", "hi"), ("Command3", expected_snippet)):
        with r.t.subTest(button):
            r.d.set_clipboard("before the press")
            r.d.press(button)
            r.expect_clipboard(expected, 3)
    with r.t.subTest("Command2"):
        r.d.press("Command2")
        r.expect_editable("Text2", True)
        r.expect_colour(r.box_point("Text2"), YELLOW, "a yellow snippet box")
    with r.t.subTest("Command1"):
        r.d.press("Command1")
        r.expect_text("Text1", "")
        r.expect_text("Text2", snippet("string", 0, ""))
        r.expect_counter(0)
    # A press shows no press colour and leaves every face as it was.
    for button in BUTTONS:
        r.t.assertEqual(r.d.pixel(*r.face_point(button)), face, button)


def press_raises_no_mouse_event(button, done):
    """The test build fails the button's first BackColor write: a press that
    ran MouseDown or MouseUp would bring up the run-time error report."""
    def run(r):
        r.d.start("faults", env={"LETTRIMO_FAIL": f"{button}:WriteBackColor:1"})
        r.d.click("Text1")
        r.d.type("x")
        r.expect_text("Text2", snippet("string", 1, "x"))
        r.d.set_clipboard("before the press")
        r.d.press(button)
        r.wait(lambda: done(r), f"{button}'s Click")
        time.sleep(0.5)
        r.t.assertEqual(r.d.reports(), [], "a run-time error report")
        r.t.assertTrue(r.d.running)
    return run


PRESS_EFFECTS = {
    "Command1": lambda r: r.d.text("Text1") == "",
    "Command2": lambda r: r.d.editable("Text2"),
    "Command3": lambda r: r.d.clipboard() == snippet("string", 1, "x"),
    "Command4": lambda r: r.d.clipboard() == "x",
}


def dotted_sides(r, button, face):
    """How many of a button's left and right sides carry a dotted line: a
    column of the 6-pixel band inside each edge where face and other pixels
    alternate over at least 5 rows (clear of the centred caption)."""
    pixels = r.d.grab(r.d.screen_rect(button))
    h, w = len(pixels), len(pixels[0])

    def dotted(col):
        marks = [pixels[row][col] != face for row in range(2, h - 2)]
        return any(marks) and sum(1 for a, b in zip(marks, marks[1:]) if a != b) >= 5

    return any(dotted(c) for c in range(2, 8)) + any(dotted(c) for c in range(w - 8, w - 2))


def focus_rectangle_on_the_focused_button_only(r):
    face = r.form_face()
    r.d.click("Text1")
    r.expect_focus("Text1")
    for button in BUTTONS:
        r.t.assertEqual(dotted_sides(r, button, face), 0, f"{button} before any Tab")
    for step, focused in enumerate(TAB_CYCLE, start=1):
        r.d.key("Tab")
        r.expect_focus(focused)
        # The button that lost the focus repaints after the focus moved.
        want = {button: 2 if button == focused else 0 for button in BUTTONS}
        r.wait(lambda: {b: dotted_sides(r, b, face) for b in BUTTONS} == want,
               f"dotted sides {want}")
        if focused == "Command1":
            r.d.screenshot("focus-clear.png")


# ======================================================================
# Hostile and large input. Big texts never cross a process boundary whole
# where it can be helped: they are made on the clipboard and compared by
# length and CRC-32.

def ten_megabyte_paste(r):
    n = 10 * 1024 * 1024
    message = harness.generated_text(n, 100)  # a line break every 100 units
    r.d.set_clipboard_generated(n, 100)
    r.d.click("Text1")
    started = time.monotonic()
    r.d.key("ctrl+v")
    r.expect_caret_settles("Text1", n, 180)
    took = time.monotonic() - started
    r.copy_digest("Command3", snippet("string", n, message))
    r.copy_digest("Command4", message)
    # The window answers again, and the counter follows the caret.
    r.d.click("Text1")
    r.d.key("ctrl+Home")
    r.expect_counter(0, 30)
    r.d.key("ctrl+End")
    r.expect_counter(n, 30)
    r.t.assertTrue(r.d.answers())
    r.note(f"10 MB paste and snippet: {took:.1f} s")


def megabyte_name(r):
    n = 1024 * 1024
    name = harness.generated_text(n, n + 2)  # one line: the name box has one
    r.d.set_clipboard_generated(n, n + 2)
    r.d.click("Text3")
    r.d.key("ctrl+a", "ctrl+v")
    r.expect_caret_settles("Text3", n, 120)
    r.d.click("Text1")
    r.d.type("x")
    r.copy_digest("Command3", snippet(name, 1, "x"))
    r.t.assertTrue(r.d.answers())


def words_without_a_break(n):
    """n code units of five-letter words and spaces, with no line break."""
    words = "".join(harness.GENERATED_ALPHABET[k % 62: k % 62 + 5] + " " for k in range(57))
    return (words * (n // len(words) + 1))[:n]


def cpu_seconds(pid):
    """The user and system CPU time a process has used."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_share(r, seconds=4):
    """The share of a core the program uses while nothing happens."""
    before, started = cpu_seconds(r.d.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(r.d.pid) - before) / (time.monotonic() - started)


def a_16_ki_line_wraps_as_a_short_one(r):
    """A line of words of 16 Ki characters wraps between words exactly as
    the first 2,000 of them do, which fill the box: the same pixels."""
    def show(n):
        r.paste("Text1", words_without_a_break(n), select_all=True)
        r.wait(lambda: r.d.caret("Text1") == n, f"the caret after a paste of {n}", 60)
        r.d.key("ctrl+Home")
        r.expect_counter(0, 30)
        r.d.click("Text3")  # no caret in the input box
        r.expect_focus("Text3")
        return r.d.screen_rect("Text1")

    # The box that lost the focus repaints after the focus moved: its
    # picture, once two grabs a second apart agree.
    rect = show(2000)
    grabs = [r.d.grab(rect)]

    def settled():
        time.sleep(1)
        grabs.append(r.d.grab(rect))
        return grabs[-1] == grabs[-2]
    r.wait(settled, "the input box's picture to settle", 30)
    short = grabs[-1]
    r.t.assertGreater(len({p for row in short for p in row}), 2, "the box shows no text")
    rect = show(16 * 1024)
    r.wait(lambda: r.d.grab(rect) == short,
           "the 16 Ki line to wrap as its first 2,000 characters do (the same pixels)", 30)


def in_the_desktops_fonts(check):
    """`check` on an instance that takes its fonts from the machine, as a
    user's would (whatever is installed: Liberation Sans, which comes with
    chromium, stands in for Windows' faces in Wine where it is there), not
    from the tests' own set: only for what holds with any font."""
    def run(r):
        with r.d.desktop(desktop_fonts=True):
            r.d.start()
            machine = {k: v for k, v in os.environ.items() if k != "FONTCONFIG_FILE"}

            def fc(*args):
                return subprocess.run(args, env=machine, capture_output=True, text=True,
                                      timeout=60).stdout
            families = {name for line in fc("fc-list", ":", "family").split("\n")
                        for name in line.split(",") if name}
            # Wine's sans serif for a face it lacks: the first of these it has.
            wine = next((f for f in ("Arial", "Liberation Sans", "Bitstream Vera Sans",
                                     "DejaVu Sans") if f in families), None)
            r.note(f"the desktop's fonts: {len(families)} families; Wine's sans serif: {wine}; "
                   f"fontconfig's: {fc('fc-match', '-f', '%{family}', 'sans-serif')}")
            check(r)
    return run


# (what, n, how the clipboard gets it): 1 Mi with a line break every 100
# first, for the log's comparison ("ten megabyte paste" logs 10 Mi's).
LONG_LINES = [
    ("1 Mi, a break every 100", 1024 * 1024, 100),
    ("1 Mi in one line", 1024 * 1024, None),
    ("10 Mi in one line", 10 * 1024 * 1024, None),
    ("5 Mi of words, no break", 5 * 1024 * 1024, "words"),
]


def long_lines_in_the_input_box(r):
    """A line far longer than the box shows: the window takes the paste in
    and answers again, a key typed after it settles, the caret reaches both
    ends, and the counter, the snippet and both copies are exact."""
    for what, n, shape in LONG_LINES:
        with r.t.subTest(what):
            r.settle()
            r.d.click("Command1")
            r.expect_counter(0, 60)
            if shape == "words":
                message = words_without_a_break(n)
                r.d.set_clipboard(message)
            else:
                line = shape or n + 2  # n + 2: one line, no break in it
                message = harness.generated_text(n, line)
                r.d.set_clipboard_generated(n, line)
            r.d.click("Text1")
            started = time.monotonic()
            r.d.key("ctrl+v")
            # The counter, not the box's own caret: the Windows box shows
            # such a line in pieces, each ended by a break of its own.
            r.expect_counter_after(n, 180)
            took = time.monotonic() - started
            r.d.type("z")
            message += "z"
            r.expect_counter_after(n + 1)
            r.settle()
            r.copy_digest("Command3", snippet("string", n + 1, message))
            r.copy_digest("Command4", message)
            # The snippet box's own copy, which shows the line in pieces on
            # both (Qt copies a break as LF).
            whole = snippet("string", n + 1, message)
            r.d.click("Text2")
            r.d.set_clipboard("before the copy")
            r.d.key("ctrl+a", "ctrl+c")
            want = digest(r.value(per_runtime(win32=whole, qt=whole.replace("\r\n", "\n"))))
            r.wait(lambda: r.d.clipboard_digest() == want,
                   f"the snippet box's copy on the clipboard ({want})", 60)
            r.d.click("Text1")
            if shape != 100:  # (Qt's box copies a line break as LF)
                # The box's own copy too, whatever it shows between pieces.
                r.d.set_clipboard("before the copy")
                r.d.key("ctrl+a", "ctrl+c")
                want = digest(message)
                r.wait(lambda: r.d.clipboard_digest() == want,
                       f"the box's copy on the clipboard ({want})", 60)
            r.d.key("ctrl+Home")
            r.expect_counter_after(0)
            r.d.key("ctrl+End")
            r.expect_counter_after(n + 1)
            r.t.assertTrue(r.d.answers())
            r.note(f"{what}: the paste taken in after {took:.1f} s")
    r.settle()
    r.d.click("Command1")
    r.expect_counter(0, 60)


def long_line_cut_and_its_own_soft_break(r):
    """The Windows box shows a line over 16 Ki in pieces, each ended by a
    CR CR LF of its own: a cut of the whole takes the text without the
    pieces' breaks, and a CR CR LF pasted in is the text's and is kept, as
    is a lone CR with a line break typed after it, which makes one."""
    n = 20000
    message = harness.generated_text(n, n + 2)
    for i, step in enumerate(("cut", "a CR CR LF pasted in", "a lone CR pasted in, then Enter")):
        with r.t.subTest(step):
            if i > 0:  # a fresh window, which shows the line in pieces again
                r.d.stop()
                r.d.start()
            r.d.set_clipboard_generated(n, n + 2)
            r.d.click("Text1")
            r.d.key("ctrl+a", "ctrl+v")
            r.expect_counter_after(n, 60)
            if step == "cut":
                r.d.set_clipboard("before the cut")
                r.d.key("ctrl+a", "ctrl+x")
                want = digest(message)
                r.wait(lambda: r.d.clipboard_digest() == want,
                       f"the cut on the clipboard ({want})", 60)
                r.expect_counter_after(0, 60)
                r.expect_text("Text1", "")
            else:
                own = message + ("x\r\r\ny" if step == "a CR CR LF pasted in" else "x\r\r\n")
                if step == "a CR CR LF pasted in":
                    r.paste(None, "x\r\r\ny")
                else:
                    r.paste(None, "x\r")
                    r.expect_counter_after(n + 2, 60)
                    r.d.key("Return")
                r.expect_counter_after(len(own), 60)
                r.copy_digest("Command4", own)
                r.copy_digest("Command3", snippet("string", len(own), own))


def keys_at_a_piece_of_a_long_line(r):
    """Both boxes show a line over 16 Ki in pieces, each ended by a soft
    break of the runtime's own. Backspace at the start of a piece removes
    the text's character before the break, a surrogate pair as one, and
    undo puts it back; Delete at the end of the piece before removes the
    character after the break; a letter typed there goes in between. The
    text and the counter are exact after each key."""
    n = 19 * 1024 + 4  # the last piece: four letters
    base = harness.generated_text(n, n + 2)  # one line
    head, pair, tail = base[:n - 6], "\U0001F600", base[n - 4:]
    message = head + pair + tail  # the pair just before the last soft break
    start = n - 4  # of the last piece, in UTF-16 units

    def caret_back_from_the_end(lefts, counter):
        """A Copy button has the focus: back in the box, Left from its end
        over letters only, then the caret where the steps left it. Left
        steps over a soft break as one, from a piece's start to the end of
        the piece before."""
        r.d.click("Text1")
        r.d.key("ctrl+End")
        r.d.key(*["Left"] * lefts)
        r.expect_counter(counter)

    r.paste("Text1", message)
    r.expect_counter_after(n, 60)
    r.d.key("ctrl+End")
    r.expect_counter(n)
    r.d.key(*["Left"] * len(tail))
    r.expect_counter(start)
    r.d.key("BackSpace")
    r.expect_counter(start - 2)
    r.copy_digest("Command4", head + tail)
    r.d.click("Text1")
    r.d.key("ctrl+z")
    r.copy_digest("Command4", message)

    caret_back_from_the_end(len(tail), start)
    r.d.key("BackSpace")
    r.expect_counter(start - 2)
    r.copy_digest("Command4", head + tail)
    caret_back_from_the_end(len(tail) + 1, start - 2)  # the end of the piece before
    r.d.key("Delete")
    r.expect_counter(start - 2)
    r.copy_digest("Command4", head + tail[1:])
    caret_back_from_the_end(len(tail), start - 2)  # three letters, then the break
    r.d.type("x")
    after = head + "x" + tail[1:]
    r.expect_counter(start - 1)
    r.copy_digest("Command4", after)
    r.copy_digest("Command3", snippet("string", start - 1, after))  # the caret at the change


LINE_20K = 20000


def a_20k_line_pasted(r, n=LINE_20K, key="ctrl+v"):
    """The base state of the long-line paths: a 20,000-character line with
    no break pasted into a fresh window's message box with Ctrl+V (or n
    characters, or another key)."""
    line = harness.generated_text(n, n + 2)
    r.d.set_clipboard_generated(n, n + 2)
    r.d.click("Text1")
    r.d.key(key)
    r.expect_counter_after(n, 60)
    return line


def long_line_paths_keep_the_text(r):
    """Every path a user has through a box that shows a long line in pieces
    gives the text back exactly, never a soft break: typed characters that
    look like one, the box's own copy and cut keys (Ctrl+Insert, Shift+
    Delete: Wine's edit box runs them without a message), Ctrl+Delete at a
    piece's end, and what a screen reader reads."""
    def fresh():
        r.d.stop()
        r.d.start()
        return a_20k_line_pasted(r)

    with r.t.subTest("a joiner and a line break typed at the end"):
        line = a_20k_line_pasted(r)
        r.d.key("ctrl+End")
        r.d.type_unkeyed("\u2060")
        r.expect_counter_after(LINE_20K + 1, 60)
        r.d.key("Return")
        r.d.type("b")
        own = line + "\u2060\r\nb"
        r.expect_counter_after(len(own), 60)
        r.copy_digest("Command4", own)
    with r.t.subTest("Ctrl+Delete at the end of a piece"):
        line = fresh()
        r.d.key("ctrl+Home")
        r.d.set_caret("Text1", 1024)
        r.expect_counter(1024)
        r.d.key("ctrl+Delete")
        # The rest of the word (here the rest of the line), or nothing; never
        # a line break the user did not type.
        r.settle()
        r.d.set_clipboard("before the copy")
        r.d.click("Command4")
        allowed = {digest(line[:1024]), digest(line)}
        r.wait(lambda: r.d.clipboard_digest() in allowed,
               f"the message, or its first piece, on the clipboard ({allowed})", 60)
    with r.t.subTest("Ctrl+Insert of the whole"):
        line = fresh()
        r.d.set_clipboard("before the copy")
        r.d.key("ctrl+a", "ctrl+Insert")
        want = digest(line)
        r.wait(lambda: r.d.clipboard_digest() == want, f"the copy on the clipboard ({want})", 60)
    with r.t.subTest("Shift+Delete of the whole"):
        r.d.click("Text1")
        r.d.set_clipboard("before the cut")
        r.d.key("ctrl+a", "shift+Delete")
        want = digest(line)
        r.wait(lambda: r.d.clipboard_digest() == want, f"the cut on the clipboard ({want})", 60)
        r.expect_counter_after(0, 60)
    with r.t.subTest("a screen reader reads the message"):
        line = fresh()
        r.wait(lambda: r.d.accessible_value("Text1") == line,
               "the message box's accessible value to be the message", 60)
        if r.d.accessible_caret("Text1") is not None:  # MSAA tells no caret
            r.d.click("Text1")
            r.d.key("ctrl+End")
            r.expect_counter(LINE_20K)
            r.wait(lambda: r.d.accessible_caret("Text1") == LINE_20K,
                   "the screen reader's caret to agree with the counter", 30)


def keys_next_to_an_empty_piece(r):
    """A 40,000-character line in pieces; the letters of its tenth piece
    selected (not the soft breaks around it) and deleted leave an empty
    piece; Backspace at the start of the next piece then removes the last
    letter of the ninth, and Delete at the end of the ninth the first
    letter of the eleventh: never a soft break, nor a part of one."""
    soft = 3  # CR CR LF
    line = a_20k_line_pasted(r, n=40000)  # a 40,000-character line
    # In what the box shows, piece k (from 0) starts after k soft breaks.
    start, end = 9 * 1024 + 9 * soft, 10 * 1024 + 9 * soft
    r.d.select("Text1", start, end)
    r.d.key("Delete")
    text = line[:9 * 1024] + line[10 * 1024:]
    r.expect_counter_after(9 * 1024, 60)
    r.copy_digest("Command4", text)
    r.d.click("Text1")
    r.d.set_caret("Text1", start + soft)  # the eleventh piece's start, after both breaks
    r.d.key("BackSpace")
    text = text[:9 * 1024 - 1] + text[9 * 1024:]
    r.expect_counter(9 * 1024 - 1)
    r.copy_digest("Command4", text)
    r.d.click("Text1")
    r.d.set_caret("Text1", start - soft - 1)  # the ninth piece's end (a letter shorter)
    r.d.key("Delete")
    text = text[:9 * 1024 - 1] + text[9 * 1024:]
    r.expect_counter(9 * 1024 - 1)
    r.copy_digest("Command4", text)


def long_line_through_the_context_menu(r):
    """The box's own context menu on a 20,000-character line in pieces:
    Copy and Cut give the text, Paste takes it in again, Undo takes the
    paste back; the menu's items by their mnemonics."""
    def menu(letter):
        r.d.click("Text1", button=3)
        time.sleep(0.5)  # the menu opens on the button's release
        r.d.key(letter)

    line = a_20k_line_pasted(r)
    r.d.key("ctrl+a")
    r.d.set_clipboard("before the copy")
    menu("c")
    want = digest(line)
    r.wait(lambda: r.d.clipboard_digest() == want, f"the menu's copy ({want})", 60)
    r.d.set_clipboard("before the cut")
    r.d.click("Text1")
    r.d.key("ctrl+a")
    menu("t")
    r.wait(lambda: r.d.clipboard_digest() == want, f"the menu's cut ({want})", 60)
    r.expect_counter_after(0, 60)
    r.d.set_clipboard_generated(LINE_20K, LINE_20K + 2)
    menu("p")
    r.expect_counter_after(LINE_20K, 60)
    r.copy_digest("Command4", line)
    menu("u")
    r.expect_counter_after(0, 60)
    r.copy_digest("Command4", "")


def long_line_insert_keys_on_windows(r):
    """Wine's edit box pastes on Shift+Insert by itself: a CR CR LF pasted
    so is the text's, and a long line pasted so into a fresh window goes
    in pieces, into the box that does not wrap, as Ctrl+V's does."""
    with r.t.subTest("a CR CR LF pasted with Shift+Insert"):
        line = a_20k_line_pasted(r)
        r.d.key("ctrl+End")
        r.d.set_clipboard("x\r\r\ny")
        r.d.key("shift+Insert")
        own = line + "x\r\r\ny"
        r.expect_counter_after(len(own), 60)
        r.copy_digest("Command4", own)
    with r.t.subTest("a long line pasted with Shift+Insert"):
        r.d.stop()
        r.d.start()
        line = a_20k_line_pasted(r, key="shift+Insert")
        r.wait(lambda: "\r\r\n" in r.d.text("Text1"), "the box to show the line in pieces", 60)
        r.copy_digest("Command4", line)


def long_name_idles(r):
    """A name of 1 Mi and 10 Mi in one line: pasted, it settles, and while
    the name box keeps the focus the program uses no more of a core than
    with the short name it had (within 1 %)."""
    r.d.click("Text3")
    r.expect_focus("Text3")
    short = idle_share(r)
    for n in (10 * 1024 * 1024, 1024 * 1024):
        with r.t.subTest(n=n):
            r.d.set_clipboard_generated(n, n + 2)
            r.d.click("Text3")
            r.d.key("ctrl+a", "ctrl+v")
            r.expect_caret_settles("Text3", n, 180)
            r.expect_focus("Text3")
            long = idle_share(r)
            r.note(f"idle with the name box focused: {100 * short:.2f} % of a core with "
                   f"\"string\", {100 * long:.2f} % with {n} characters")
            r.t.assertLessEqual(long, short + 0.01)
    # The name the box holds is the one pasted, to the last unit (the
    # snippet puts it in three times: 3 Mi).
    r.d.click("Text1")
    r.d.type("x")
    name = harness.generated_text(1024 * 1024, 1024 * 1024 + 2)
    r.copy_digest("Command3", snippet(name, 1, "x"))


# (what, text, what the box keeps, runtimes): NUL ends a paste on Windows,
# as the clipboard's text is NUL-terminated; everything else is kept to the
# code unit. Qt keeps no lone CR or LF: each becomes a line break.
NOT_PLAIN = [
    ("NUL", "ab\0cd", per_runtime(win32="ab", qt="ab\0cd")),
    ("combining marks", "e\u0301\u0302 a\u0308\u20dd q\u0336", None),
    ("right to left", "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 \u202eabc\u202c", None),
    ("emoji", "\U0001F600 \U0001F469\u200d\U0001F4BB \U0001F1E9\U0001F1EA \u2764\ufe0f", None),
    ("quote and backslash", 'say "hi"\\n', None),
    ("lone CR and LF", "one\rtwo\nthree\r\nfour\n\r",
     per_runtime(win32="one\rtwo\nthree\r\nfour\n\r", qt="one\r\ntwo\r\nthree\r\nfour\r\n\r\n")),
]


def text_that_is_not_plain(cases):
    def run(r):
        for what, text, kept in cases:
            kept = text if kept is None else r.value(kept)
            with r.t.subTest(what):
                single_line = "\r" not in text and "\n" not in text
                name = text if single_line else "buf"
                r.paste("Text3", name, select_all=True)
                name = kept if single_line else name
                if r.d.can_read(name):
                    r.expect_text("Text3", name)
                r.paste("Text1", text, select_all=True)
                count = len(kept.encode("utf-16-le", "surrogatepass")) // 2
                if r.d.can_read(kept):
                    r.wait(lambda: r.d.caret("Text1") == count, "the caret after the paste")
                    r.expect_text("Text1", kept)
                    r.expect_text("Text2", snippet(name, count, kept))
                # The copies show every code unit, NUL and lone surrogates too.
                r.copy_digest("Command4", kept)
                r.copy_digest("Command3", snippet(name, count, kept))
    return run


def line_breaks_written_by_the_program(r):
    """The program writes the name into the snippet box whole: a lone CR
    (and on Qt a lone LF) the name box holds. The Win32 box keeps each as it
    is; Qt keeps no other line break than its own, so each becomes CR LF."""
    cases = [
        ("lone CR", "x\ry", per_runtime(win32="x\ry", qt="x\ry"),
         per_runtime(win32="x\ry", qt="x\r\ny")),
        # The Win32 name box takes a paste up to its first LF.
        ("lone LF", "n\nm", per_runtime(win32="n", qt="n\nm"),
         per_runtime(win32="n", qt="n\r\nm")),
    ]
    for what, pasted, name, in_snippet in cases:
        with r.t.subTest(what):
            r.paste("Text3", pasted, select_all=True)
            r.expect_text("Text3", r.value(name))
            r.d.click("Text1")
            r.d.key("ctrl+a")
            r.d.type("z")
            n = r.value(in_snippet)
            r.expect_text("Text2", snippet(n, 1, "z"))
            r.copy_digest("Command3", snippet(n, 1, "z"))


LONE_SURROGATES = [("unpaired surrogates", "a\ud800b\udc00c\ud83d", None)]


def input_faster_than_the_window(r):
    """Bursts of keys queued at once (xdotool, 1 ms apart), with clicks on
    Copy, Edit and Clear between them, while the timer runs: nothing lost,
    reordered or altered."""
    rng = random.Random(6)
    words = ["lorem", "ipsum", "dolor", "sit", "amet", "x1", "y22", "z333"]
    expected = ""
    keys = clicks = 0
    started = time.monotonic()
    # Wine takes in about 8 keys a second here (xdotool queues them in
    # milliseconds), so the bursts are a few hundred keys, not thousands.
    for button in ("Command2", "Command4", "Command1", "Command2", "Command4"):
        r.d.click("Text1")
        r.d.key("ctrl+End")
        text = " ".join(rng.choice(words) for _ in range(7)) + "\n"
        text += " ".join(rng.choice(words) for _ in range(3))
        r.d.type(text, delay_ms=1)
        expected += text.replace("\n", "\r\n")
        keys += len(text) + 2
        r.d.click(button)
        clicks += 2
        if button == "Command1":
            expected = ""
    r.wait(lambda: r.d.answers() and r.d.caret("Text1") == len(expected)
           and r.d.clipboard() == expected, "all input taken in", 300)
    took = time.monotonic() - started
    r.t.assertEqual(r.d.text("Text1"), expected)
    r.t.assertEqual(r.d.text("Text2"), snippet(r.d.text("Text3"), r.d.caret("Text1"), expected))
    r.t.assertFalse(r.d.editable("Text2"), "two Edit clicks")
    r.note(f"{keys} keys and {clicks} clicks in {took:.1f} s ({keys / took:.0f} keys/s taken in)")


def quick_second_click_is_a_click(r):
    """Two clicks within the double-click time: each is a Click."""
    r.d.xdotool("mousemove", *r.d.point("Command2"), "click", "--repeat", 2, "--delay", 80, 1)
    r.wait(lambda: r.d.answers(), "the window to answer")
    time.sleep(0.3)
    r.t.assertFalse(r.d.editable("Text2"), "two Edit clicks: read-only again")


def escape_closes_nothing(r):
    for step in (click("Text1"), type_("ab"), expect("Text2", snippet("string", 2, "ab")),
                 key("Escape"), type_("c"), expect("Text2", snippet("string", 3, "abc"))):
        step(r)
    r.t.assertTrue(r.d.running)


# ======================================================================
# Failures: the fault-injecting build fails one chosen call
# (LETTRIMO_FAIL="Object:Operation:N", the Nth call of it since start-up);
# real input then runs the handler that makes that call.

OPERATION_TEXT = {
    "ReadText": "read Text", "WriteText": "write Text", "ReadSelStart": "read SelStart",
    "WriteBackColor": "write BackColor", "WriteLocked": "write Locked",
    "WriteCaption": "write Caption", "ReadClipboard": "read Clipboard",
    "ClipboardClear": "Clear", "ClipboardSetText": "SetText",
}
INTERFACE = {"Text1": "TextBox", "Text2": "TextBox", "Text3": "TextBox", "Label1": "Label",
             "Global": "Global", "Clipboard": "Clipboard", **{b: "CommandButton" for b in BUTTONS}}
MARKER = "on the clipboard before the click"
A = snippet("string", 1, "a")


def type_a(r):
    r.d.click("Text1")
    r.d.type("a")


def clear_after_a(r):
    type_a(r)
    r.expect_text("Text2", A)
    r.d.click("Command1")


def edit_once(r):
    r.d.click("Command2")


def edit_twice(r):
    r.d.click("Command2", dx=10)
    r.expect_editable("Text2", True)
    # Elsewhere on the button, so that the two clicks make no double click.
    r.d.click("Command2", dx=60)


def copy_with(button):
    def act(r):
        r.d.set_clipboard(MARKER)
        r.d.click(button)
    return act


def press_held(button):
    def act(r):
        r.d.mouse_down(button)
        try:
            r.wait(lambda: r.d.reports(), "the run-time error report", 10)
        finally:
            r.d.mouse_up()  # released before the report is dismissed
    return act


def press_release(button):
    def act(r):
        r.d.mouse_down(button)
        r.d.mouse_up()
    return act


def nothing(r):
    pass


# (handler, plan, trigger, what stands while the report shows): "text1",
# "text2" the boxes' texts, "label1" the counter, "editable" Text2's, "colour"
# Text2's background, "clipboard" the clipboard's text.
FAILURES = [
    ("Text1_Change", "Text3:ReadText:1", type_a, {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text3:ReadText:2", type_a, {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text3:ReadText:3", type_a, {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text1:ReadText:1", type_a, {"text1": "a", "text2": ""}),
    ("Text1_Change", "Text2:WriteText:1", type_a, {"text1": "a", "text2": ""}),
    ("Timer_Timer", "Text1:ReadSelStart:1", nothing, {"label1": "Characters: 200"}),
    ("Timer_Timer", "Label1:WriteCaption:1", nothing, {"label1": "Characters: 200"}),
    # Typing "a" made one Change: the Clear's own Change is the second.
    ("Command1_Click", "Text1:WriteText:1", clear_after_a, {"text1": "a", "text2": A}),
    ("Command1_Click", "Text3:ReadText:4", clear_after_a, {"text1": "", "text2": A}),
    ("Command1_Click", "Text3:ReadText:5", clear_after_a, {"text1": "", "text2": A}),
    ("Command1_Click", "Text3:ReadText:6", clear_after_a, {"text1": "", "text2": A}),
    ("Command1_Click", "Text1:ReadText:2", clear_after_a, {"text1": "", "text2": A}),
    ("Command1_Click", "Text2:WriteText:2", clear_after_a, {"text1": "", "text2": A}),
    # The colour comes before the lock: a failed lock write leaves the new colour.
    ("Command2_Click", "Text2:WriteBackColor:1", edit_once, {"editable": False, "colour": WHITE}),
    ("Command2_Click", "Text2:WriteLocked:1", edit_once, {"editable": False, "colour": YELLOW}),
    ("Command2_Click", "Text2:WriteBackColor:2", edit_twice, {"editable": True, "colour": YELLOW}),
    ("Command2_Click", "Text2:WriteLocked:2", edit_twice, {"editable": True, "colour": WHITE}),
] + [
    (f"{button}_Click", plan, copy_with(button), {"clipboard": board})
    for button, source in (("Command3", "Text2"), ("Command4", "Text1"))
    for plan, board in (
        ("Global:ReadClipboard:1", MARKER),     # before the clear
        ("Clipboard:ClipboardClear:1", MARKER),
        ("Global:ReadClipboard:2", None),       # after it: the clipboard stays empty
        (f"{source}:ReadText:1", None),
        ("Clipboard:ClipboardSetText:1", None),
    )
] + [
    (f"{button}_{event}", f"{button}:WriteBackColor:{n}", act(button), {})
    for button in BUTTONS
    for event, n, act in (("MouseDown", 1, press_held), ("MouseUp", 2, press_release))
]


def failure_path(plan, trigger, stands):
    """The report appears once and names the object, its interface and the
    operation; what the handler did before the failing call stays done; no
    handler runs while it shows (an edit of Text1 would rebuild Text2, a
    caret move would show in Label1 at a tick, a click of Clear would empty
    Text1); dismissing it ends the program with exit code 1."""
    obj, op, _ = plan.split(":")
    expected = (f"Run-time error: {obj} ({INTERFACE[obj]}): {OPERATION_TEXT[op]} failed "
                "(error 0x80004005): injected failure")

    def run(r):
        r.d.start("faults", env={"LETTRIMO_FAIL": plan})
        trigger(r)
        reports = r.wait(lambda: r.d.reports(), "the run-time error report", 30)
        r.t.assertEqual(len(reports), 1, "one report")
        report = reports[0]
        r.t.assertEqual(report["caption"], "Lettrimo")
        if r.runtime == "win32":
            r.t.assertEqual(report["owner"], "LettrimoForm")
        r.t.assertEqual(report["texts"], [expected])
        readers = {
            "text1": lambda: r.d.text("Text1"),
            "text2": lambda: r.d.text("Text2"),
            "label1": lambda: r.d.text("Label1"),
            "editable": lambda: r.d.editable("Text2"),
            "clipboard": lambda: r.d.clipboard(),
            "colour": lambda: r.d.pixel(*r.box_point("Text2")),
        }
        for what, value in stands.items():
            if what == "colour":  # painted in the report's own event loop
                r.wait(lambda: readers[what]() == value, "the colour", 10)
            r.t.assertEqual(readers[what](), value, what)

        before = {k: r.d.text(k) for k in ("Text1", "Text2", "Label1")}
        r.d.poke()
        time.sleep(0.3)  # some 30 ticks' worth
        r.t.assertEqual(r.d.text("Text1"), before["Text1"] + "zz")
        r.t.assertEqual(r.d.text("Text2"), before["Text2"])
        r.t.assertEqual(r.d.text("Label1"), before["Label1"])
        r.t.assertEqual(len(r.d.reports()), 1, "still one report")
        r.t.assertTrue(r.d.running)

        r.d.xdotool("mousemove", *report["ok"], "click", 1)
        deadline = time.monotonic() + 10
        while r.d.running and time.monotonic() < deadline:
            try:
                r.t.assertLessEqual(len(r.d.reports()), 1)
            except HarnessError:
                break  # gone while being read
            time.sleep(0.02)
        r.t.assertEqual(r.d.wait_exit(30), 1)
    return run


def creation_failure(kind, what, why):
    """Start-up that cannot create something: one report naming it and what
    went wrong, the half-built window never shown, exit code 1 once it is
    dismissed."""
    def run(r):
        reports = r.d.start_without_window("faults", {"LETTRIMO_FAIL": f"Create:{kind}"})
        r.t.assertEqual(len(reports), 1, "one report")
        texts = reports[0]["texts"]
        what_failed = r.value(what)
        r.t.assertEqual(len(texts), 1, texts)
        r.t.assertTrue(texts[0].startswith(f"Run-time error: {what_failed} could not be created"
                                           f" {r.value(why)}"), texts[0])
        r.t.assertFalse(r.d.main_window_shown(), "the half-built window is shown")
        r.t.assertTrue(r.d.running, "the report waits for the user")
        # A click that comes while the box is still being shown can be lost
        # on a loaded machine: click OK again while the program still runs.
        deadline = time.monotonic() + 10
        while r.d.running and time.monotonic() < deadline:
            r.d.xdotool("mousemove", *reports[0]["ok"], "click", 1)
            end = time.monotonic() + 2
            while r.d.running and time.monotonic() < end:
                time.sleep(0.05)
        r.t.assertEqual(r.d.wait_exit(30), 1)
    return run


# The first control of each kind in creation order, the window's font, the
# timer, and why each failed: the fault build's Win32 calls fail with the
# system's ERROR_NOT_ENOUGH_MEMORY, its Qt ones each as that call can.
def _why(qt):
    return per_runtime(win32="(error 0x00000008)", qt=f"(error 0x80004005): {qt}")


CREATION_FAILURES = [
    ("TextBox", "Text3 (TextBox)", _why("no widget was made for it")),
    ("Label", "Label (Label)", _why("no widget was made for it")),
    ("CommandButton", "Command4 (CommandButton)", _why("no widget was made for it")),
    # The Win32 runtime makes the window's font first, Qt the labels' first.
    ("Font", per_runtime(win32="Window font (Font)", qt="Font Segoe UI (Font)"),
     _why("no font of the face or in its place")),
    ("Timer", "Timer (Timer)", _why("the timer did not start")),
]


def failure_cases():
    return [Case(f"failure {handler} {plan}", failure_path(plan, trigger, stands),
                 variant="faults", start=False)
            for handler, plan, trigger, stands in FAILURES] + [
        Case(f"start-up cannot create {kind}", creation_failure(kind, what, why),
             variant="faults", start=False)
        for kind, what, why in CREATION_FAILURES]


# ======================================================================
# Soak: random user events; memory and the program's resources stay flat
# from after a warm-up (that makes the kept brushes and the clipboard's
# first use) to the end.

SOAK_SECONDS = float(os.environ.get("LETTRIMO_SOAK_SECONDS", "30"))
WARM_UP = 8.0
WORDS = ["abc", "lorem", "ipsum", "x", "42", "dolor sit"]


def _settle(r):
    """Waits until queued input is all taken in: Text1 stops changing."""
    last = None
    for _ in range(200):
        now = (r.d.caret("Text1"), r.d.text("Label1"))
        if now == last and r.d.answers():
            return
        last = now
        time.sleep(0.3)


def _random_event(rng, at):
    def click(name, button=1):
        return ["mousemove", *at[name], "click", button]
    x = rng.random()
    if x < 0.35:
        return click("Text1") + ["type", "--delay", 1, rng.choice(WORDS)]
    if x < 0.45:
        return click("Text1") + ["key", rng.choice(["Home", "End", "Left", "Return", "BackSpace",
                                                    "shift+Left", "ctrl+a"])]
    if x < 0.55:
        return click("Command1")
    if x < 0.63:
        return click("Command2")
    if x < 0.73:
        return click(rng.choice(["Command3", "Command4"]))
    if x < 0.85:
        b = rng.choice(BUTTONS)
        mouse = rng.choice([2, 3])  # presses that make no Click
        return ["mousemove", *at[b], "mousedown", mouse, "sleep", 0.05, "mouseup", mouse]
    if x < 0.92:
        return click("Text3") + ["key", "ctrl+a", "type", "--delay", 1,
                                 rng.choice(["buf", "s", "name"])]
    return click("Text2") + ["type", "--delay", 1, rng.choice(WORDS)]


def soak(r, seconds):
    r.d.start(r.case.variant, trace_gdi=True)
    r.first_tick()
    at = {name: r.d.point(name) for name in
          ("Text1", "Text2", "Text3") + BUTTONS}
    # Every path once before the first reading.
    for b in BUTTONS:
        for mouse in (1, 3):
            r.d.xdotool("mousemove", *at[b], "mousedown", mouse, "sleep", 0.1, "mouseup", mouse,
                        "sleep", 0.6)
    r.d.xdotool("mousemove", *at["Command2"], "click", 1)
    r.d.xdotool("mousemove", *at["Text1"], "click", 1, "type", "--delay", 1, "warm")
    _settle(r)
    rng = random.Random(2024)
    events = 0
    started = time.monotonic()
    start = None
    while start is None or time.monotonic() - started < seconds:
        if start is None and time.monotonic() - started >= WARM_UP:
            _settle(r)
            start = r.d.resources()
        r.d.xdotool(*_random_event(rng, at))
        events += 1
        if events % 40 == 0:
            _settle(r)  # keep the queue short: Wine takes input slowly
    _settle(r)
    end = r.d.resources()
    r.t.assertTrue(r.d.running)
    grown = [f"{k} {start[k][0]} -> {end[k][0]}" for k in start
             if end[k][0] - start[k][0] > start[k][1]]
    r.note(f"soak {r.case.variant}: {events} events in {time.monotonic() - started:.0f} s; "
           + ", ".join(f"{k} {start[k][0]} -> {end[k][0]}" for k in start))
    return grown


def flat_over_repeats(r, name, clicks=150, warm_up=20, slack_kb=300):
    """One path repeated: the private memory it leaves behind stays within
    slack_kb (2 KB a click at 150). A random soak hides a small per-click
    growth of one path among the others; this shows it."""
    r.first_tick()
    at = r.d.point(name)

    def repeat(n):
        for _ in range(n // 10):
            r.d.xdotool(*sum((["mousemove", *at, "click", 1] for _ in range(10)), []))
        _settle(r)
    repeat(warm_up)
    before = r.d.private_kb()
    repeat(clicks)
    after = r.d.private_kb()
    r.note(f"{clicks} clicks on {name}: private memory {before} -> {after} kB")
    r.t.assertLessEqual(after - before, slack_kb, f"private memory {before} -> {after} kB")


def soak_flat(r):
    r.t.assertEqual(soak(r, SOAK_SECONDS), [])


def soak_catches_a_leak(r):
    """The leaking test build (a GDI brush, on Qt an X pixmap, per caption
    write) fails the same soak."""
    grown = soak(r, WARM_UP + 12)
    counter = r.value(per_runtime(win32="wine_gdi_objects", qt="x_pixmaps"))
    r.t.assertTrue(any(g.startswith(counter + " ") for g in grown), grown)


# ======================================================================
# Nothing written (the Qt build: a fresh home and XDG directories)

def nothing_written(r):
    r.first_tick()
    r.d.click("Text1")
    r.d.type("hello\n")
    r.expect_text("Text1", "hello\r\n")
    for button in ("Command4", "Command3"):
        r.d.click(button)
        r.wait(lambda: r.d.clipboard_owned(), "a copy")
    r.d.click("Command2")
    r.expect_editable("Text2", True)
    r.d.click("Command1")
    r.expect_text("Text1", "")
    r.d.close()
    r.t.assertEqual(r.d.wait_exit(30), 0)
    r.t.assertEqual(r.d.written(), [], "files written under a fresh home")


# ======================================================================
# Desktop manners: readable in any colour scheme, inside the screen, text
# that fits its box, quiet while minimised, a command line that answers

# Inverted system colours, as a high-contrast scheme sets them.
HIGH_CONTRAST = {
    "Window": "0 0 0", "WindowText": "255 255 255", "ButtonFace": "0 0 0",
    "ButtonText": "255 255 255", "ButtonHilight": "255 255 255", "ButtonLight": "255 255 255",
    "ButtonShadow": "128 128 128", "ButtonDkShadow": "128 128 128", "Background": "0 0 0",
    "Hilight": "26 235 255", "HilightText": "0 0 0", "GrayText": "63 242 63",
    "Menu": "0 0 0", "MenuText": "255 255 255", "InfoWindow": "0 0 0", "InfoText": "255 255 255",
}
# A dark scheme of system colours, as a dark desktop theme sets them.
DARK = {
    "Window": "32 32 32", "WindowText": "230 230 230", "ButtonFace": "45 45 48",
    "ButtonText": "230 230 230", "ButtonHilight": "80 80 80", "ButtonLight": "64 64 64",
    "ButtonShadow": "20 20 20", "ButtonDkShadow": "0 0 0", "Background": "0 0 0",
    "Hilight": "0 120 215", "HilightText": "255 255 255", "GrayText": "128 128 128",
}
# Qt's own default font: without one, qt6ct sets 12 pt, and a desktop font
# above 9 pt scales the whole window (tests/qt/test_desktop_font.py), which
# these cases do not measure.
QT6CT_DEFAULT_FONT = {"general": '"Sans Serif,9,-1,5,50,0,0,0,0,0"',
                      "fixed": '"Monospace,9,-1,5,50,0,0,0,0,0"'}
QT6CT_DARKER = {"Appearance": {"color_scheme_path": "/usr/share/qt6ct/colors/darker.conf",
                               "custom_palette": "true"}, "Fonts": QT6CT_DEFAULT_FONT}
# White on black, in qt6ct's colour scheme form: QPalette's roles in order
# (WindowText, Button, Light, Midlight, Dark, Mid, Text, BrightText,
# ButtonText, Base, Window, Shadow, Highlight, HighlightedText, Link,
# LinkVisited, AlternateBase, NoRole, ToolTipBase, ToolTipText,
# PlaceholderText).
QT_HIGH_CONTRAST_ROLES = ("#ffffffff, #ff000000, #ffffffff, #ffc0c0c0, #ff808080, #ff808080, "
                          "#ffffffff, #ffffffff, #ffffffff, #ff000000, #ff000000, #ffffffff, "
                          "#ff1aebff, #ff000000, #ffffff00, #ff00ff00, #ff000000, #ff000000, "
                          "#ff000000, #ffffffff, #ffc0c0c0")


def qt6ct_high_contrast():
    path = harness.artifacts_dir() / "qt6ct-high-contrast.conf"
    path.write_text("[ColorScheme]\n" + "".join(
        f"{group}_colors={QT_HIGH_CONTRAST_ROLES}\n" for group in ("active", "disabled", "inactive")))
    return {"Appearance": {"color_scheme_path": str(path), "custom_palette": "true"},
            "Fonts": QT6CT_DEFAULT_FONT}
# Where in each control its text shows, clear of frames, bevels, the focus
# rectangle and the snippet box's scroll bars: (left, top, right, bottom)
# pixels in from the control's edges.
SCROLL_BAR = 19
TEXT_INSETS = {"button": (4, 4, 4, 4), "text": (3, 3, 3, 3), "label": (1, 1, 1, 1)}
# The credit label's grey (0x808080) is the window description's: it
# cannot reach 4.5:1 on any light face (3.95:1 at best, on white), and
# is measured and told, not held to it.
CREDIT = "Label2"


def text_region(name, insets=None):
    role, (x, y, w, h) = LAYOUT[name]
    left, top, right, bottom = insets or TEXT_INSETS[role]
    if name == "Text2" and insets is None:
        right, bottom = right + SCROLL_BAR, bottom + SCROLL_BAR
    return x + left, y + top, w - left - right, h - top - bottom


def crop(shot, region):
    x, y, w, h = region
    return [row[x:x + w] for row in shot[y:y + h]]


def readable_throughout(scheme, **desktop):
    """Every text/background pair the window shows holds 4.5:1, read from
    its pixels after each step of a session: start, type, Edit, type in the
    snippet, Edit, then press and hold each button."""
    def measure(r, step, worst, credit):
        shot = r.d.grab(r.d.client_rect())
        shows_text = {"Text1": r.d.text("Text1") != "", "Text2": r.d.text("Text2") != ""}
        for name in LAYOUT:
            background, text, ratio = text_pair(crop(shot, text_region(name)))
            if name == CREDIT:
                credit.append(ratio or 1.0)
                continue
            if text is None and not shows_text.get(name, True):
                continue  # an empty box: nothing to read
            where = f"{scheme}, {step}: {name}'s text {text} on {background}"
            r.t.assertIsNotNone(text, f"{scheme}, {step}: {name} shows no text on {background}")
            if worst[0] is None or ratio < worst[0]:
                worst[:] = [ratio, where]
            r.t.assertGreaterEqual(ratio, MINIMUM, f"{where}: {ratio:.2f}:1")

    def session(r):
        worst, credit = [None, ""], []
        r.first_tick()
        measure(r, "start", worst, credit)
        for step in TYPE_ABC:
            step(r)
        measure(r, "typed abc", worst, credit)
        r.d.click("Command2")
        r.expect_editable("Text2", True)
        r.expect_colour(r.box_point("Text2"), YELLOW, "a yellow snippet box")
        measure(r, "Edit", worst, credit)
        before = r.d.text("Text2")
        r.d.click("Text2", dx=40, dy=8)
        r.d.type("x")
        r.wait(lambda: r.d.text("Text2") != before, "the typed x in the snippet box")
        measure(r, "typed in the snippet", worst, credit)
        r.d.click("Command2")
        r.expect_editable("Text2", False)
        r.expect_colour(r.box_point("Text2"), WHITE, "a white snippet box")
        measure(r, "Edit again", worst, credit)
        for button in BUTTONS:
            r.d.mouse_down(button)
            r.expect_colour(r.face_point(button), PRESS, f"{button} in the press colour")
            measure(r, f"{button} held", worst, credit)
            r.d.mouse_up()
        r.note(f"{scheme}: the lowest ratio {worst[0]:.2f}:1 ({worst[1]}); the credit label "
               f"{min(credit):.2f}:1 to {max(credit):.2f}:1")

    def run(r):
        if not desktop:
            return session(r)
        if callable(desktop.get("qt6ct")):
            desktop["qt6ct"] = desktop["qt6ct"]()
        with r.d.desktop(**desktop):
            r.d.start()
            session(r)
    return run


def described_frame(r, scale):
    """The window's outer rectangle where the description has it open, in
    screen pixels, with the frame the window shows."""
    ox, oy, ow, oh = r.d.outer_rect()
    cx, cy, cw, ch = r.d.client_rect() if r.runtime == "win32" else (ox, oy, ow, oh)
    x, y = round(436 * scale), round(380 * scale)
    return x - (cx - ox), y - (cy - oy), ow, oh


def opens_inside(screen, dpi=None, qt_scale=None):
    """The whole window opens inside the work area: at the described place
    where it fits there, else moved the least distance that makes it fit."""
    def run(r):
        desktop = {"screen": screen}
        if dpi is not None:
            desktop["dpi"] = dpi
        if qt_scale is not None:
            desktop["env"] = {"QT_SCALE_FACTOR": qt_scale}
        scale = dpi / 96 if dpi else float(qt_scale)
        # Qt places in device-independent pixels: a scaled position may be
        # a pixel off the rounded one.
        slack = 0 if r.runtime == "win32" else 1
        with r.d.desktop(**desktop):
            r.d.start()
            x, y, w, h = r.d.outer_rect()
            wx, wy, ww, wh = r.d.work_area()
            r.note(f"{screen} at {dpi or qt_scale}: the window at {x},{y} {w}x{h}, "
                   f"the work area {wx},{wy} {ww}x{wh}")
            r.t.assertTrue(wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh,
                           f"{x},{y} {w}x{h} outside the work area {wx},{wy} {ww}x{wh}")
            dx, dy, _, _ = described_frame(r, scale)
            # Least distance: the described place, moved only as far as the
            # work area's edge on each side where it stuck out.
            want_x = min(max(dx, wx), wx + ww - w)
            want_y = min(max(dy, wy), wy + wh - h)
            r.t.assertLessEqual(abs(x - want_x), slack, f"left {x}, described {dx}")
            r.t.assertLessEqual(abs(y - want_y), slack, f"top {y}, described {dy}")
            r.first_tick()
    return run


def project_version():
    """The build's own version (CMake's, cmake/identity.cmake)."""
    return os.environ["LETTRIMO_VERSION"]


def command_line_answers(r):
    """Answered before any display is needed: no display here at all."""
    exe = os.environ[r.d.VARIANTS["main"]]
    env = {k: v for k, v in r.d.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    version = f"lettrimo {project_version()}\n"
    table = [
        (["--help"], 0, "Usage:", ""),
        (["-h"], 0, "-v, --version", ""),
        (["--version"], 0, version, ""),
        (["-v"], 0, version, ""),
        (["-platform", "offscreen", "--version"], 0, version, ""),
        (["--frobnicate"], 1, "", "Unknown option 'frobnicate'"),
        (["file.txt"], 1, "", "'file.txt'"),
    ]
    for args, code, out, err in table:
        with r.t.subTest(" ".join(args)):
            p = subprocess.run([exe, *args], env=env, capture_output=True, text=True, timeout=60)
            r.t.assertEqual(p.returncode, code, p.stderr)
            if out == version:
                r.t.assertEqual(p.stdout, version)
            r.t.assertIn(out, p.stdout)
            r.t.assertIn(err, p.stderr)
            if code:
                r.t.assertIn("--help", p.stderr)
                r.t.assertEqual(p.stdout, "")
    # Qt's own options still reach Qt: the display named by -display alone.
    r.d.start(args=["-display", r.d.display.name], env={"DISPLAY": None})
    r.first_tick()
    r.t.assertEqual(r.d.caption(), "Lettrimo")


def shows_text(rows):
    """Whether a label's region shows text: ten pixels or more at 3:1."""
    background, _, _ = text_pair(rows)
    return sum(contrast_ratio(p, background) >= 3 for row in rows for p in row) >= 10


def quiet_while_minimised(r):
    """Minimised, the counter's timer stands still; restored, the first frame
    already shows the caret's count, changed while the window was away."""
    path, given = r.d.tick_file()
    r.d.start("faults", env={"LETTRIMO_TICK_FILE": given})
    for step in TYPE_ABC:
        step(r)
    r.expect_counter(3)
    r.wait(lambda: (r.d.ticks(path) or 0) >= 10, "ten ticks counted")
    x, y, _, _ = r.d.client_rect()  # while on screen: minimised, Wine moves it off
    _, (lx, ly, lw, lh) = LAYOUT["Label1"]
    label = (x + lx, y + ly, lw, lh)
    r.d.minimise()
    r.wait(r.d.minimised, "the window minimised")

    def stands_still():
        before = r.d.ticks(path)
        time.sleep(0.3)
        return before == r.d.ticks(path)
    r.wait(stands_still, "the tick count to stand still", timeout=10)
    before = r.d.ticks(path)
    time.sleep(1.0)
    r.d.set_caret("Text1", 1)
    time.sleep(0.5)
    still = r.d.ticks(path)
    r.note(f"ticks while minimised for 1.5 s: {still - before}")
    r.t.assertEqual(still, before, "the timer ticked while the window was minimised")
    r.t.assertEqual(r.d.text("Label1"), "Characters: 3")

    r.d.restore()
    # Grabbed as fast as the X server answers, so that a frame shown only
    # until the next tick (10 ms) is caught.
    deadline = time.monotonic() + 10
    first = r.d.grab(label)
    while not shows_text(first):
        r.t.assertLess(time.monotonic(), deadline, "the counter not painted 10 s after restoring")
        first = r.d.grab(label)
    r.expect_counter(1)
    time.sleep(0.3)
    r.t.assertEqual(first, r.d.grab(label), "the first frame after restoring showed a stale count")
    r.wait(lambda: r.d.ticks(path) >= still + 20, "the timer ticking again")
    r.d.screenshot("restored.png")


def desktop_cases():
    win32, qt = ("win32",), ("qt",)
    return [
        Case("readable in the light scheme", readable_throughout("light")),
        Case("readable in qt6ct's darker scheme", readable_throughout("darker", qt6ct=QT6CT_DARKER),
             runtimes=qt, start=False, why_only="qt6ct is the Qt program's colour scheme"),
        Case("readable in a high-contrast Qt colour scheme",
             readable_throughout("high contrast", qt6ct=qt6ct_high_contrast), runtimes=qt,
             start=False, why_only="qt6ct is the Qt program's colour scheme"),
        Case("readable under inverted system colours",
             readable_throughout("inverted", colours=HIGH_CONTRAST), runtimes=win32, start=False,
             why_only="the registry's system colours are the Windows program's"),
        Case("readable under dark system colours", readable_throughout("dark", colours=DARK),
             runtimes=win32, start=False,
             why_only="the registry's system colours are the Windows program's"),
    ] + [
        Case(f"opens inside a {screen} screen at {dpi} DPI", opens_inside(f"{screen}x24", dpi=dpi),
             runtimes=win32, start=False, timeout=10, why_only="LogPixels is Wine's")
        for screen in ("1280x1024", "1920x1080") for dpi in (96, 144)
    ] + [
        Case(f"opens inside a 1280x800 screen at QT_SCALE_FACTOR {scale}",
             opens_inside("1280x800x24", qt_scale=scale), runtimes=qt, start=False,
             why_only="QT_SCALE_FACTOR is Qt's")
        for scale in ("1", "1.5", "2")
    ] + [
        Case("the command line answers without a display", command_line_answers, runtimes=qt,
             start=False, why_only="the Windows program takes no command line"),
        Case("quiet while minimised, the count right at once on restore", quiet_while_minimised,
             variant="faults", start=False),
    ]


# ======================================================================
CASES = [
    # start-up
    Case("window opens", window_opens),
    Case("controls at their places", controls_at_their_places),
    Case("initial texts", initial_texts),
    Case("button captions", button_captions, runtimes=("win32",),
         why_only="AT-SPI gives a button's accessible name, which hides its caption"),
    Case("window icons are the program icon", window_icons),
    Case("focus starts in the input box", [expect_focus("Text1")]),
    Case("snippet box refuses typing", snippet_box_refuses_typing),
    Case("tab cycles through the controls", tab_cycle),
    # closing
    Case("close with text", closes_at_once(with_text)),
    Case("close while editable", closes_at_once(while_editable)),
    Case("close while pressed", closes_at_once(while_pressed)),
    # the live snippet and the counter
    Case("typing builds the worked example and counts", worked_example),
    Case("caret moves", TYPE_ABC + [
        key("Home"), expect_counter(0), expect("Text2", snippet("string", 3, "abc")),
        type_("x"), expect_counter(1), expect("Text2", snippet("string", 1, "xabc")),
        key("End", "shift+Left", "shift+Left"), expect_counter(2),
        expect("Text2", snippet("string", 1, "xabc")),
        # Enter adds CR LF: the count grows by two.
        key("End", "Return"), expect_counter(6), expect("Text2", snippet("string", 6, "xabc\r\n")),
    ]),
    Case("ctrl+arrows stop at the start of each word", [
        click("Text1"), type_("one two  three"), key("Home"),
        key("ctrl+Right"), expect_counter(4), key("ctrl+Right"), expect_counter(9),
        key("ctrl+Left"), expect_counter(4), type_("X"), expect("Text1", "one Xtwo  three"),
    ]),
    Case("paste counts to after the pasted text", TYPE_ABC + [
        key("Home", "Right"), paste(None, "12345"),
        expect("Text2", snippet("string", 6, "a12345bc")), expect_counter(6),
    ]),
    Case("name change applies at the next change", TYPE_ABC + [
        click("Text3"), key("ctrl+a"), type_("buf"), expect("Text3", "buf"),
        expect("Text2", snippet("string", 3, "abc")),
        click("Text1"), key("End"), type_("d"), expect("Text2", snippet("buf", 4, "abcd")),
    ]),
    Case("clear", TYPE_ABC + [
        click("Command1"), expect("Text1", ""), expect("Text2", snippet("string", 0, "")),
        expect_counter(0), lambda r: r.d.screenshot("cleared.png"),
    ]),
    Case("escape in the input box closes nothing", escape_closes_nothing),
    # Edit
    Case("edit toggle", edit_toggle),
    Case("double click is two clicks", double_click_is_two_clicks),
    # Copy
    Case("each copy puts its own box", each_copy_puts_its_own_box),
    Case("copy of an empty box", copy_of_empty_box),
    # press colours
    Case("each button while held, each mouse button", each_button_while_held),
    Case("keyboard click changes no colour", keyboard_click_changes_no_colour),
    # screen readers and the keyboard
    Case("screen readers hear the names table", screen_readers_hear_the_table),
    Case("no two focusable controls share a name", no_two_focusable_controls_share_a_name),
    Case("the counter is read as it stands", the_counter_is_read_as_it_stands),
    Case("focus and lock are told", focus_and_lock_are_told),
    Case("each press runs its button's click", each_press_runs_its_buttons_click),
    Case("focus rectangle on the focused button only",
         focus_rectangle_on_the_focused_button_only),
] + [
    Case(f"press raises no mouse event {button}", press_raises_no_mouse_event(button, done),
         variant="faults", start=False)
    for button, done in PRESS_EFFECTS.items()
] + [
    # hostile and large input
    Case("ten megabyte paste", ten_megabyte_paste, timeout=30),
    Case("megabyte name", megabyte_name, timeout=30),
    Case("a 16 Ki line wraps as a short one", a_16_ki_line_wraps_as_a_short_one),
    Case("a 16 Ki line wraps as a short one, in the desktop's fonts",
         in_the_desktops_fonts(a_16_ki_line_wraps_as_a_short_one), start=False),
    Case("long lines in the input box", long_lines_in_the_input_box),
    Case("long line: cut, and a CR CR LF of its own", long_line_cut_and_its_own_soft_break,
         runtimes=("win32",),
         why_only="the pieces are the Windows box's; Qt keeps no lone CR"),
    Case("long line: keys at a piece act on the text", keys_at_a_piece_of_a_long_line),
    Case("long line: every path keeps the text", long_line_paths_keep_the_text, timeout=60),
    Case("long line: the box's context menu", long_line_through_the_context_menu, timeout=60),
    Case("long line: keys next to an empty piece", keys_next_to_an_empty_piece,
         runtimes=("win32",), why_only="selects by the box's own offsets, soft breaks "
         "counted, which AT-SPI does not give; tests/qt drives the Linux box so"),
    Case("long line: Wine's own Insert keys", long_line_insert_keys_on_windows,
         runtimes=("win32",), why_only="Shift+Insert is a paste like Ctrl+V's on Qt; the "
         "CR CR LF is the Windows box's soft break"),
    Case("long name idles", long_name_idles, runtimes=("qt",),
         why_only="reads the program's CPU time from /proc, where the Qt program is the "
         "process the driver started"),
    Case("text that is not plain", text_that_is_not_plain(NOT_PLAIN)),
    Case("line breaks written by the program", line_breaks_written_by_the_program),
    Case("lone surrogates", text_that_is_not_plain(LONE_SURROGATES), runtimes=("win32",),
         why_only="X selections carry UTF-8 text, which has no lone surrogates"),
    Case("input faster than the window", input_faster_than_the_window),
    Case("quick second click is a click", quick_second_click_is_a_click),
    # long run
    Case("soak: flat under random use", soak_flat, start=False),
    Case("memory flat over Edit toggles", lambda r: flat_over_repeats(r, "Command2")),
    Case("memory flat over copies", lambda r: flat_over_repeats(r, "Command4")),
    Case("soak: catches a leaking build", soak_catches_a_leak, start=False, variant="leaky"),
    # nothing written
    Case("nothing written under a fresh home", nothing_written, runtimes=("qt",),
         why_only="the Win32 build's own check compares the Wine prefix and registry "
         "(test_nothing_written.py)"),
] + failure_cases() + desktop_cases()


# ======================================================================
# The page (drivers.WebDriver): every case of both desktop programs runs on
# it as well, but these, each with why not.
NOT_ON_WEB = {
    "window icons are the program icon":
        "a page has no window icon: its icons are the manifest's (test_web_page.py)",
    "soak: catches a leaking build": "the page has no leaking build",
    "nothing written under a fresh home": "a page writes no file",
    "long line: keys at a piece act on the text":
        "the page shows a long line whole: there is no soft break between pieces to step over",
    "long line: the box's context menu":
        "the box's context menu is the browser's, which headless Chromium does not show",
    "start-up cannot create Font":
        "the page makes no font: the browser takes a family of the list for each face",
    "quiet while minimised, the count right at once on restore":
        "a page cannot minimise its window nor write a tick file; the timer stops while the tab "
        "is hidden (visibilitychange)",
}
# What the page cannot do as the desktop programs do, each with why.
WEB_XFAIL = {
    "copy of an empty box":
        "the browser keeps no empty text: a copy of an empty box leaves the clipboard with no "
        "text at all (a paste of it pastes nothing, as of an empty text)",
    "line breaks written by the program":
        "an input element's value holds no line break: the browser drops each CR and LF "
        "written into the name box",
}
for _case in CASES:
    if _case.runtimes == BOTH and _case.name not in NOT_ON_WEB:
        _case.runtimes += ("web",)
        if _case.name in WEB_XFAIL:
            _case.xfail = {**_case.xfail, "web": WEB_XFAIL[_case.name]}
