#!/usr/bin/python3
"""The Linux program follows the desktop's font size: a desktop font larger
than Qt's own default (9 pt) scales the whole window in proportion, as a
higher DPI does, the window still opens inside the screen, and both lines
of the snippet show whole above the snippet box's scroll bar; at the
default size, or smaller, the window is pixel for pixel as laid out.

Runs the real program on the display it is given (tools/launcher.py xvfb,
1280 x 1024), with qt6ct as the desktop's Qt theme where a case sets a font.

  test_desktop_font.py PROGRAM
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import display

PROGRAM = None
# Form1's client area as laid out, at 96 DPI: 386 x 340 at 436,380; in it
# the snippet box, Text2, at 8,224, 369 x 49, with a 2-pixel frame and
# 16-pixel scroll bars.
LAID_OUT = (436, 380, 386, 340)
SNIPPET_BOX = (8, 224, 369, 49)


def client_area(pid, timeout=30):
    """The program's viewable top-level window named Lettrimo, as x, y, width,
    height on the screen, once it has settled."""
    d = display.Display()
    pid_atom, name_atom = d.intern_atom("_NET_WM_PID"), d.intern_atom("_NET_WM_NAME")
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        for w in d.screen().root.query_tree().children:
            prop = w.get_full_property(pid_atom, 0)
            if not prop or prop.value[0] != pid or w.get_attributes().map_state != 2:
                continue
            geometry = w.get_geometry()
            at = w.translate_coords(d.screen().root, 0, 0)
            now = (-at.x, -at.y, geometry.width, geometry.height)
            if now == last:
                return now
            last = now
        time.sleep(0.2)
    raise AssertionError(f"no settled window of process {pid} (last: {last})")


class DesktopFont(unittest.TestCase):
    running = None

    def end_previous(self):
        if self.running is not None and self.running.poll() is None:
            self.running.terminate()
            self.running.wait(10)
        self.running = None

    def open_with(self, points, scale=None, typed=None):
        """Starts the program with a desktop font of `points` (None: no theme),
        the one before it ended first, so that no window covers it."""
        self.end_previous()
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "XDG_CONFIG_HOME")}
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        os.chmod(home.name, 0o700)
        env.update(HOME=home.name, XDG_RUNTIME_DIR=home.name, QT_QPA_PLATFORM="xcb")
        if points is not None:
            os.makedirs(os.path.join(home.name, "config", "qt6ct"))
            font = f'"DejaVu Sans,{points},-1,5,50,0,0,0,0,0"'
            with open(os.path.join(home.name, "config", "qt6ct", "qt6ct.conf"), "w") as f:
                f.write(f"[Fonts]\ngeneral={font}\nfixed={font}\n")
            env.update(QT_QPA_PLATFORMTHEME="qt6ct", XDG_CONFIG_HOME=os.path.join(home.name, "config"))
        if scale is not None:
            env["QT_SCALE_FACTOR"] = scale
        app = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.running = app
        self.addCleanup(self.end_previous)
        area = client_area(app.pid)
        if typed is not None:
            # The message box has the focus first; the keys go to the window
            # once it has the X focus (no window manager gives it).
            wid = subprocess.run(["xdotool", "search", "--pid", str(app.pid), "--onlyvisible",
                                  "--name", "^Lettrimo$"], capture_output=True, text=True,
                                 check=True).stdout.split()[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
            subprocess.run(["xdotool", "type", "--delay", "20", typed], check=True)
        return area

    def snippet_lines(self, area, factor):
        """The rows of text in the snippet box, inside its frame and above its
        bar, as (first, last) bands, and the region's height."""
        x, y, w, h = (round(v * factor) for v in SNIPPET_BOX)
        inset, bar = round(2 * factor), round(18 * factor)
        left, top = area[0] + x + inset, area[1] + y + inset
        width, height = w - inset - bar, h - inset - bar
        deadline = time.monotonic() + 20
        while True:
            shot = subprocess.run(["import", "-window", "root", "-crop",
                                   f"{width}x{height}+{left}+{top}", "-depth", "8", "gray:-"],
                                  capture_output=True, check=True).stdout
            rows = [any(v < 128 for v in shot[r * width:(r + 1) * width]) for r in range(height)]
            bands = []
            for r, dark in enumerate(rows):
                if dark and bands and bands[-1][1] == r - 1:
                    bands[-1][1] = r
                elif dark:
                    bands.append([r, r])
            if len(bands) >= 2 or time.monotonic() > deadline:
                return bands, height
            time.sleep(0.2)

    def test_the_window_scales_with_the_desktop_font(self):
        screen = display.Display().screen()
        # (desktop font in points or None for Qt's default, QT_SCALE_FACTOR,
        # the factor the window takes)
        cases = [(None, None, 1), (8, None, 1), (9, None, 1), (12, None, 12 / 9),
                 (14, None, 14 / 9), (12, "1.5", 1.5 * 12 / 9), (24, None, 24 / 9)]
        for points, scale, factor in cases:
            with self.subTest(points=points, QT_SCALE_FACTOR=scale):
                x, y, width, height = self.open_with(points, scale)
                want = (round(LAID_OUT[2] * factor), round(LAID_OUT[3] * factor))
                if factor == 1:
                    self.assertEqual((x, y, width, height), LAID_OUT)
                else:
                    self.assertLessEqual(abs(width - want[0]), 1, (width, height, want))
                    self.assertLessEqual(abs(height - want[1]), 1, (width, height, want))
                # Inside the screen, however large.
                self.assertGreaterEqual(min(x, y), 0)
                self.assertLessEqual(x + width, screen.width_in_pixels)
                self.assertLessEqual(y + height, screen.height_in_pixels)

    def test_both_snippet_lines_show_with_a_larger_font(self):
        for points in (11, 14):
            with self.subTest(points=points):
                area = self.open_with(points, typed="Agjpq")
                bands, height = self.snippet_lines(area, points / 9)
                self.assertEqual(len(bands), 2, f"{points} pt: text rows {bands} of {height}")
                self.assertLess(bands[1][1], height - 1, "the second line reaches the bar")
                heights = [last - first + 1 for first, last in bands]
                self.assertLessEqual(max(heights) - min(heights), 1, f"line heights {heights}")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
