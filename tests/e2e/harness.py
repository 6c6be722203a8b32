"""End-to-end test harness: what the tests add to the launcher of tools/.

The launcher (tools/launcher.py) starts the display, the Wine prefix, the
probe and the program; this module has the test case that runs each test
on a fresh instance, and the helpers that read the probe's answers.

Run a test file directly with the paths in the environment:
  LETTRIMO_EXE=build/windows/ui/win32/Lettrimo.exe \\
  LETTRIMO_PROBE=build/windows/tests/e2e/probe.exe python3 tests/e2e/test_win32_only.py
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from launcher import (  # noqa: E402,F401
    COMMAND1, COMMAND2, COMMAND3, COMMAND4, CONTROL_IDS, DESKTOP_VARIABLES, LABEL, LABEL1, LABEL2,
    NAMES, REPO, TEXT1, TEXT2, TEXT3, TIMER, WINDOW_DEADLINE, WINE_ENV, App, Bus, Display,
    HarnessError, Probe, Session, Surroundings, _die_with_parent, artifacts_dir, kill_wineserver,
    make_prefix, remove_prefix, set_user_values, use_desktop_fonts, wait_until, window_rect)

# Window style bits, for reading the probe's "style".
WS_VISIBLE = 0x10000000
WS_TABSTOP = 0x00010000
WS_HSCROLL = 0x00100000
WS_VSCROLL = 0x00200000
ES_MULTILINE = 0x0004
ES_READONLY = 0x0800
ES_WANTRETURN = 0x1000
BS_TYPEMASK = 0x000F
BS_OWNERDRAW = 0x000B
SS_TYPEMASK = 0x001F
SS_LEFT, SS_CENTER, SS_RIGHT = 0, 1, 2

GENERATED_ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def generated_text(n, line):
    """The text of the probe's set-clipboard-generated N LINE: lines of LINE
    code units ending in CR LF, letters and digits shifting line by line."""
    body = line - 2
    a = GENERATED_ALPHABET
    doubled = a * (2 + body // len(a) + 1)
    lines = (doubled[k % len(a):k % len(a) + body] + "\r\n" for k in range(n // line + 1))
    return "".join(lines)[:n]


def utf16_digest(text):
    """(length in UTF-16 code units, CRC-32 of the UTF-16LE bytes): what the
    probe's clipboard-digest gives for the same text."""
    import zlib
    data = text.encode("utf-16-le", "surrogatepass")
    return len(data) // 2, zlib.crc32(data)


def hex16(text):
    """Hex UTF-16 code units, as the probe's text-hex and set-clipboard-hex."""
    return text.encode("utf-16-be", "surrogatepass").hex()


class LettrimoTestCase(unittest.TestCase):
    """A fresh instance of the program for every test, as self.app.

    Helpers take control ids (harness.TEXT1, ...) and screen pixels."""

    launch_in_setup = True

    def setUp(self):
        self.session = Session.shared()
        if self.launch_in_setup:
            self.launch()

    def launch(self, **kwargs):
        self.app = self.session.launch(**kwargs)
        self.addCleanup(self.app.stop)
        return self.app

    # ---- reading state through the probe
    def probe(self, *args, timeout=30.0):
        """A probe command's answer; fails the test when the probe reports an error."""
        reply = self.session.probe_raw(*args, timeout=timeout)
        if not reply.get("ok"):
            self.fail(f"probe {' '.join(map(str, args))}: {reply.get('error')}")
        return reply

    def window(self):
        return self.probe("window")

    def controls(self):
        """{id: control} for every child window of the form."""
        return {c["id"]: c for c in self.probe("controls")["controls"]}

    def text(self, control_id):
        return self.probe("text", control_id)["text"]

    def focus(self):
        """The id of the control with the keyboard focus, or None."""
        return self.probe("focus")["id"]

    def sel(self, control_id):
        reply = self.probe("sel", control_id)
        return reply["start"], reply["end"]

    def clipboard(self):
        return self.probe("clipboard")

    def pixel(self, x, y):
        """(r, g, b) of a screen pixel (GetPixel on the screen DC reads the
        X framebuffer under Wine: it agrees with ImageMagick's import)."""
        p = self.probe("pixel", x, y)
        return p["r"], p["g"], p["b"]

    # ---- geometry
    def screen_rect(self, control_id):
        """(x, y, w, h) of a control on the screen."""
        w = self.window()
        r = self.controls()[control_id]["rect"]
        return w["client_x"] + r["x"], w["client_y"] + r["y"], r["w"], r["h"]

    def screen_point(self, control_id, dx=None, dy=None):
        """A point in a control, its centre unless offsets are given."""
        x, y, w, h = self.screen_rect(control_id)
        return x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy)

    # ---- input
    def click(self, control_id, button=1, dx=None, dy=None):
        """Clicks a control: with no window manager this is also how the
        window gets the X keyboard focus."""
        x, y = self.screen_point(control_id, dx, dy)
        self.session.xdotool("mousemove", x, y, "click", button)

    def mouse_down(self, control_id, button=1):
        x, y = self.screen_point(control_id)
        self.session.xdotool("mousemove", x, y, "mousedown", button)

    def mouse_up(self, button=1):
        self.session.xdotool("mouseup", button)

    def type(self, text, delay_ms=20):
        self.session.xdotool("type", "--delay", delay_ms, "--", text)

    def key(self, *keys, delay_ms=30):
        """xdotool key names: "Tab", "Return", "ctrl+a", "alt+F4"."""
        self.session.xdotool("key", "--delay", delay_ms, *keys)

    def screenshot(self, name):
        """The window as a PNG under the build tree; returns its path."""
        return self.session.screenshot(artifacts_dir() / name, window_rect(self.window()))

    def wait_until(self, predicate, timeout=10.0, what="condition"):
        try:
            return wait_until(predicate, timeout, what=what)
        except HarnessError as e:
            self.fail(str(e))
