"""Checks the committed program icon: its eight images, their encoding, that
they show the same picture, that an independent decoder reads the same
pixels, and that the generator still draws exactly this file; and the
generator's PNGs for the Linux desktop: the same picture at each size.

    check_ico.py --ico resources/lettrimo.ico [--generator build/native/tools/icongen/icongen]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import icofile

ARGS = None

# Size, bits per pixel and byte count of each image, in the group's order.
TABLE = [(32, 4, 744), (16, 4, 296), (48, 8, 3752), (32, 8, 2216), (16, 8, 1384),
         (48, 32, 9640), (32, 32, 4264), (16, 32, 1128)]

FLAT_COLOURS = {(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 0, 0), (255, 255, 255)}


def load():
    with open(ARGS.ico, "rb") as f:
        data = f.read()
    entries, blobs = icofile.read(data)
    return data, entries, blobs, [icofile.decode(b) for b in blobs]


def is_red(px):
    r, g, b, a = px
    return a > 0 and r >= 100 and g * 2 < r and b * 2 < r


def bbox(img, pred):
    pts = [(x, y) for y, row in enumerate(img.rgba) for x, px in enumerate(row) if pred(px)]
    if not pts:
        return None
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def name(i):
    n, bits, _ = TABLE[i]
    return f"image {i + 1} ({n}x{n}, {bits}-bit)"


class Encoding(unittest.TestCase):
    def setUp(self):
        self.data, self.entries, self.blobs, self.images = load()

    def test_directory_lists_the_eight_images_in_order(self):
        self.assertEqual(len(self.entries), len(TABLE))
        for i, (e, (n, bits, size)) in enumerate(zip(self.entries, TABLE)):
            with self.subTest(name(i)):
                self.assertEqual((e.width, e.height, e.bit_count, e.size), (n, n, bits, size))
                self.assertEqual((e.colour_count, e.reserved, e.planes),
                                 (16 if bits == 4 else 0, 0, 1))

    def test_true_colour_mask_is_set_exactly_where_alpha_is_zero(self):
        for i, img in enumerate(self.images):
            if img.bits != 32:
                continue
            with self.subTest(name(i)):
                wrong = [(x, y) for y, row in enumerate(img.rgba) for x, px in enumerate(row)
                         if img.mask[y][x] != (px[3] == 0)]
                self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels")
                self.assertTrue(all(px == (0, 0, 0, 0)
                                    for row in img.rgba for px in row if px[3] == 0))

    def test_palette_images_are_black_under_the_mask(self):
        # Anything but black there would be XORed onto the screen.
        for i, img in enumerate(self.images):
            if img.bits == 32:
                continue
            with self.subTest(name(i)):
                for y, row in enumerate(img.indices):
                    for x, index in enumerate(row):
                        if img.mask[y][x]:
                            self.assertEqual(img.palette[index], (0, 0, 0), (x, y))

    def test_sixteen_colour_images_use_the_five_flat_colours(self):
        for i, img in enumerate(self.images):
            if img.bits != 4:
                continue
            with self.subTest(name(i)):
                used = {px[:3] for row in img.rgba for px in row if px[3]}
                self.assertEqual(used, FLAT_COLOURS)


class Picture(unittest.TestCase):
    """The same picture at every size and depth."""

    def setUp(self):
        _, _, _, self.images = load()

    def label(self, i):
        return name(i)

    def test_sheet_is_centred_three_quarters_wide_with_its_corner_folded_away(self):
        lefts = {}
        for i, img in enumerate(self.images):
            n = img.size
            with self.subTest(self.label(i)):
                opaque = [[px[3] > 0 for px in row] for row in img.rgba]
                middle = opaque[n // 2]
                left = middle.index(True)
                sheet_width = n * 3 // 4
                self.assertEqual(left, (n - sheet_width) // 2)
                # The sheet, then at most a narrow shadow.
                right = n - middle[::-1].index(True)
                self.assertLessEqual(sheet_width, right - left)
                self.assertLessEqual(right - left, sheet_width + n // 16 + 1)
                self.assertTrue(all(not opaque[y][x] for y in range(n) for x in range(left)))
                # Tall as the image, top to nearly the bottom.
                self.assertTrue(opaque[0][left] and opaque[n - n // 16 - 2][left])
                # The top-right corner is cut away, the top-left is not.
                self.assertFalse(opaque[0][left + sheet_width - 1])
                self.assertTrue(opaque[0][left + sheet_width // 2])
                lefts.setdefault(n, set()).add(left)
        self.assertTrue(all(len(v) == 1 for v in lefts.values()), lefts)

    def test_red_letter_has_the_same_place_and_size_at_every_depth(self):
        boxes = {}
        for i, img in enumerate(self.images):
            n = img.size
            with self.subTest(self.label(i)):
                box = bbox(img, is_red)
                self.assertIsNotNone(box)
                x, y, w, h = box
                # About 27 by 23 at 48 x 48, in proportion at the other sizes.
                self.assertLessEqual(abs(w - 27 * n / 48), 1.6, box)
                self.assertLessEqual(abs(h - 23 * n / 48), 1.6, box)
                # Centred across the sheet.
                self.assertLessEqual(abs((x + w / 2) - n / 2), 1.5, box)
                boxes.setdefault(n, []).append((self.label(i), box))
        for n, found in boxes.items():
            xs = [b[0] for _, b in found]
            ys = [b[1] for _, b in found]
            with self.subTest(f"{n}x{n}"):
                self.assertLessEqual(max(xs) - min(xs), 1, found)
                self.assertLessEqual(max(ys) - min(ys), 1, found)

    def test_true_colour_sheet_casts_a_soft_dark_shadow_right_and_below(self):
        for i, img in enumerate(self.images):
            if img.bits != 32:
                continue
            n = img.size
            with self.subTest(self.label(i)):
                right = (n + n * 3 // 4) // 2
                across = img.rgba[n // 2]
                down = [row[n // 2] for row in img.rgba]
                for line in (across, down):
                    edge = next(i for i in range(n // 2, n) if line[i][3] < 255)
                    r, g, b, a = line[edge]
                    self.assertTrue(0 < a < 255 and max(r, g, b) < 100, (edge, line[edge]))
                self.assertEqual(next(i for i in range(n // 2, n) if across[i][3] < 255), right)

    def test_shaded_sheet_runs_from_white_to_pale_blue_and_letter_from_bright_to_dark_red(self):
        for i, img in enumerate(self.images):
            if img.bits == 4:
                continue
            n = img.size
            with self.subTest(self.label(i)):
                left = (n - n * 3 // 4) // 2
                inset = max(2, n // 24)  # inside the outline, which widens from 96 x 96
                r, g, b, _ = img.rgba[inset][left + inset]  # top left
                self.assertGreaterEqual(min(r, g, b), 235)
                r, g, b, _ = img.rgba[n - n // 16 - 2 - inset][left + n * 3 // 4 - 1 - inset]
                self.assertGreater(b - r, 30)
                self.assertGreater(b, 200)
                reds = [(y, px) for y, row in enumerate(img.rgba) for px in row if is_red(px)]
                top = max(px[0] for y, px in reds if y <= reds[0][0] + 1)
                bottom = min(px[0] for y, px in reds if y >= reds[-1][0] - 1)
                self.assertGreater(top, 200)
                self.assertLess(bottom, 170)

PNG_SIZES = (16, 32, 48, 64, 128, 256)


class Png:
    """A true-colour image as ImageMagick decodes a PNG."""

    def __init__(self, path):
        self.path = path
        info = subprocess.run(["identify", "-format", "%w %h %[channels]", path], check=True,
                              capture_output=True, text=True).stdout.split()
        self.size = int(info[0])
        if info[1] != info[0]:
            raise AssertionError(f"{path}: {info[0]} x {info[1]}, not square")
        self.bits = 32
        raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True,
                             capture_output=True).stdout
        n = self.size
        self.rgba = [[tuple(raw[4 * (y * n + x):4 * (y * n + x) + 4]) for x in range(n)]
                     for y in range(n)]


class PngPicture(Picture):
    """The desktop icon theme's PNGs that the generator draws: the same
    picture at every size, and at the sizes the .ico holds its very pixels."""

    @classmethod
    def setUpClass(cls):
        if not ARGS.generator:
            raise unittest.SkipTest("no generator given")
        cls.tmp = tempfile.TemporaryDirectory()
        cls.pngs = []
        for n in PNG_SIZES:
            out = os.path.join(cls.tmp.name, f"{n}.png")
            subprocess.run([ARGS.generator, "--png", str(n), out], check=True)
            cls.pngs.append(Png(out))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.images = self.pngs

    def label(self, i):
        n = PNG_SIZES[i]
        return f"{n}x{n} PNG"

    def test_each_png_has_its_size(self):
        self.assertEqual([img.size for img in self.images], list(PNG_SIZES))

    def test_pngs_at_the_icons_sizes_are_its_true_colour_images(self):
        _, _, _, icons = load()
        true_colour = {img.size: img for img in icons if img.bits == 32}
        for img in self.images:
            if img.size not in true_colour:
                continue
            with self.subTest(f"{img.size}x{img.size}"):
                ico = true_colour[img.size].rgba
                # Fully transparent pixels carry no colour in either file.
                differ = [(x, y) for y, row in enumerate(img.rgba) for x, px in enumerate(row)
                          if px != ico[y][x] and not (px[3] == 0 and ico[y][x][3] == 0)]
                self.assertEqual(differ[:5], [], f"{len(differ)} pixels differ")

    def test_bad_sizes_are_refused(self):
        for size in ("24", "513", "1024", "0", "x", "-16"):
            with self.subTest(size):
                with tempfile.TemporaryDirectory() as tmp:
                    out = os.path.join(tmp, "icon.png")
                    run = subprocess.run([ARGS.generator, "--png", size, out],
                                         capture_output=True, text=True)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertFalse(os.path.exists(out))


class IndependentReaders(unittest.TestCase):
    def test_icotool_lists_the_eight_images(self):
        tool = shutil.which("icotool")
        self.assertIsNotNone(tool, "icotool (icoutils) is not installed")
        out = subprocess.run([tool, "-l", ARGS.ico], check=True, capture_output=True,
                             text=True).stdout.split("\n")
        expected = [f"--icon --index={i + 1} --width={n} --height={n} --bit-depth={bits} "
                    f"--palette-size={16 if bits == 4 else 256 if bits == 8 else 0}"
                    for i, (n, bits, _) in enumerate(TABLE)]
        self.assertEqual([line for line in out if line], expected)

    def test_imagemagick_decodes_the_same_pixels(self):
        tool = shutil.which("convert")
        self.assertIsNotNone(tool, "ImageMagick's convert is not installed")
        _, _, _, images = load()
        for i, img in enumerate(images):
            with self.subTest(name(i)):
                raw = subprocess.run([tool, f"{ARGS.ico}[{i}]", "-depth", "8", "rgba:-"],
                                     check=True, capture_output=True).stdout
                n = img.size
                self.assertEqual(len(raw), 4 * n * n)
                for y in range(n):
                    for x in range(n):
                        theirs = tuple(raw[4 * (y * n + x):4 * (y * n + x) + 4])
                        ours = img.rgba[y][x]
                        if ours[3] == 0:
                            self.assertEqual(theirs[3], 0, (x, y))
                        else:
                            self.assertEqual(theirs, ours, (x, y))


class Generator(unittest.TestCase):
    def test_generator_draws_the_committed_file(self):
        if not ARGS.generator:
            self.skipTest("no generator given")
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "lettrimo.ico")
            subprocess.run([ARGS.generator, out], check=True)
            with open(out, "rb") as f:
                fresh = f.read()
        with open(ARGS.ico, "rb") as f:
            committed = f.read()
        if fresh == committed:
            return
        # Name the images that differ, for the one who changed the drawing.
        try:
            _, new_blobs = icofile.read(fresh)
            _, old_blobs = icofile.read(committed)
            differ = [name(i) for i, (a, b) in enumerate(zip(new_blobs, old_blobs)) if a != b]
        except icofile.IcoError as e:
            differ = [str(e)]
        self.fail(f"{ARGS.ico} is not what the generator draws now ({', '.join(differ)}); "
                  "rebuild the `icon` target and look at the contact sheet before committing")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--ico", required=True)
    parser.add_argument("--generator")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
