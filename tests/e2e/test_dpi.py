"""The window at 144 DPI: the layout is held in twips, so the client area and
every control come out at 1.5 times their 96-DPI pixels, and the label fonts
grow with them."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import (COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL, LABEL1, LABEL2,  # noqa: E402
                     TEXT1, TEXT2, TEXT3)

# Left, top, width, height in twips, as the window description holds them.
TWIPS = {
    COMMAND4: (3360, 2640, 1095, 255), TEXT3: (120, 3000, 1215, 285),
    COMMAND3: (3600, 4200, 1095, 255), COMMAND2: (1080, 4200, 1095, 255),
    TEXT2: (120, 3360, 5535, 735), COMMAND1: (4560, 2640, 1095, 255),
    TEXT1: (120, 600, 5535, 1965), LABEL: (120, 120, 5535, 375),
    LABEL2: (0, 4800, 5895, 255), LABEL1: (120, 2640, 1935, 255),
}


def pixels(twips, dpi):
    """MulDiv(twips, dpi, 1440): rounded to nearest."""
    return (twips * dpi + 720) // 1440


class AtDpi(unittest.TestCase):
    """A prefix of its own whose display reports 144 DPI."""

    DPI = 144

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="lettrimo-dpi-"))
        prefix = cls.tmp / "prefix"
        shared = os.environ.get("LETTRIMO_E2E_PREFIX")
        if shared and (Path(shared) / ".lettrimo-ready").exists():
            # A copy of the run's prefix is quicker than a new one.
            shutil.copytree(shared, prefix, symlinks=True)
        harness.make_prefix(prefix)
        env = dict(os.environ, WINEPREFIX=str(prefix), **harness.WINE_ENV)
        env.pop("DISPLAY", None)
        subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(cls.DPI), "/f"],
                       env=env, check=True, capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60)
        cls.session = harness.Session(prefix=prefix)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()
        harness.kill_wineserver(cls.tmp / "prefix")
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.app = self.session.launch()
        self.addCleanup(self.app.stop)

    def probe(self, *args):
        reply = self.session.probe_raw(*args)
        self.assertTrue(reply.get("ok"), reply)
        return reply

    def test_client_area_and_controls_scale(self):
        w = self.probe("window")
        self.assertEqual(w["dpi"], self.DPI)
        self.assertEqual((w["client_w"], w["client_h"]), (579, 510))
        controls = {c["id"]: c for c in self.probe("controls")["controls"]}
        for cid, place in TWIPS.items():
            with self.subTest(harness.NAMES[cid]):
                r = controls[cid]["rect"]
                self.assertEqual((r["x"], r["y"], r["w"], r["h"]),
                                 tuple(pixels(t, self.DPI) for t in place))
        shot = self.session.screenshot(harness.artifacts_dir() / "dpi144.png",
                                       (w["client_x"], w["client_y"], w["client_w"], w["client_h"]))
        self.assertTrue(shot.exists())

    def test_window_still_works(self):
        w = self.probe("window")
        r = {c["id"]: c for c in self.probe("controls")["controls"]}[TEXT1]["rect"]
        x, y = w["client_x"] + r["x"] + r["w"] // 2, w["client_y"] + r["y"] + r["h"] // 2
        self.session.xdotool("mousemove", x, y, "click", 1)
        self.session.xdotool("type", "--delay", 20, "hi")
        harness.wait_until(
            lambda: self.probe("text", TEXT2)["text"]
            == 'new string[2];\r\nformat(string, sizeof(string), "hi");', 5, what="the snippet")


if __name__ == "__main__":
    unittest.main()
