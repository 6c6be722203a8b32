"""The window's own icons: both exist and show the pixels of the program
icon's true-colour images, the ones the executable's icon group carries.
Under Wine a window's icons cannot be read from another process with
WM_GETICON, so they are read where the desktop reads them: on the X side."""

import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

ICO = harness.REPO / "resources" / "lettrimo.ico"


def ico_images(path):
    """{(w, h, bits): BGRA rows top first} for the 32-bit images of an .ico."""
    data = path.read_bytes()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = {}
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        w, h = w or 256, h or 256
        if bits != 32:
            continue
        header = struct.unpack_from("<I", data, offset)[0]
        pixels = data[offset + header: offset + header + w * h * 4]
        rows = [pixels[r * w * 4:(r + 1) * w * 4] for r in range(h)]
        images[(w, h)] = b"".join(reversed(rows))  # bitmaps store bottom-up
    return images


def x_icons(env):
    """{(w, h): [ARGB, ...]} from _NET_WM_ICON of the program's X window: Wine
    publishes the window's big and small icons there for the desktop."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lettrimo$"], env=env,
                         capture_output=True, text=True, timeout=20).stdout.split()
    if len(ids) != 1:
        raise AssertionError(f"expected one X window named Lettrimo, found {ids}")
    out = subprocess.run(["xprop", "-notype", "-id", ids[0], "32c", "_NET_WM_ICON"], env=env,
                         capture_output=True, text=True, timeout=20, check=True).stdout
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while values:
        w, h = values[0], values[1]
        icons[(w, h)] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return icons


class WindowIcons(harness.LettrimoTestCase):

    def test_big_and_small_icons_are_the_program_icon(self):
        icons = x_icons(self.session.env)
        images = ico_images(ICO)
        self.assertEqual(sorted(icons), [(16, 16), (32, 32)])
        for size, argb in icons.items():
            with self.subTest(f"{size[0]}x{size[1]}"):
                bgra = images[size]
                want = [bgra[p + 3] << 24 | bgra[p + 2] << 16 | bgra[p + 1] << 8 | bgra[p]
                        for p in range(0, len(bgra), 4)]
                self.assertEqual(len(argb), len(want))
                for i, (got, exp) in enumerate(zip(argb, want)):
                    if exp >> 24 == 255:  # opaque: the very colour
                        self.assertEqual(got, exp, f"pixel {i % size[0]},{i // size[0]}")
                    else:
                        self.assertEqual(got >> 24, exp >> 24, f"alpha of {i % size[0]},{i // size[0]}")


if __name__ == "__main__":
    unittest.main()
