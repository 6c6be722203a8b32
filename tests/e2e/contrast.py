"""The WCAG 2 contrast ratio, and the text/background pairs that a region of
the screen shows.

  contrast.py    checks the ratio against known values
"""

import unittest
from collections import Counter

MINIMUM = 4.5  # WCAG 2 AA, normal text


def relative_luminance(rgb):
    """WCAG 2 relative luminance of an sRGB colour (r, g, b) 0-255."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast_ratio(a, b):
    """(L1 + 0.05) / (L2 + 0.05), the lighter over the darker: 1 to 21."""
    la, lb = relative_luminance(a), relative_luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def text_pair(rows, least=3):
    """(background, text, ratio) of a region's pixels (rows of (r, g, b)):
    the background is the commonest colour, the text the colour, among
    those shown by at least `least` pixels, that stands out most against
    it (antialiasing blends toward the background, so the text's own colour
    is the strongest). text and ratio are None where nothing else shows."""
    counts = Counter(p for row in rows for p in row)
    background = counts.most_common(1)[0][0]
    others = [c for c, n in counts.items() if c != background and n >= least]
    if not others:
        return background, None, None
    text = max(others, key=lambda c: contrast_ratio(c, background))
    return background, text, contrast_ratio(text, background)


class KnownRatios(unittest.TestCase):
    # Published values: black on white 21:1; #767676, the lightest grey
    # that passes on white, 4.54:1, and #777777 4.48:1; mid grey 3.95:1;
    # pure red on white 4.00:1, pure blue 8.59:1; yellow on white 1.07:1.
    TABLE = [
        ((0, 0, 0), (255, 255, 255), 21.0),
        ((255, 255, 255), (255, 255, 255), 1.0),
        ((118, 118, 118), (255, 255, 255), 4.54),
        ((119, 119, 119), (255, 255, 255), 4.48),
        ((128, 128, 128), (255, 255, 255), 3.95),
        ((255, 0, 0), (255, 255, 255), 4.00),
        ((0, 0, 255), (255, 255, 255), 8.59),
        ((255, 255, 0), (255, 255, 255), 1.07),
        ((0, 0, 0), (255, 255, 0), 19.56),
        ((0, 0, 0), (255, 128, 128), 8.65),
    ]

    def test_table(self):
        for text, background, ratio in self.TABLE:
            with self.subTest(text=text, background=background):
                self.assertAlmostEqual(contrast_ratio(text, background), ratio, places=2)
                self.assertEqual(contrast_ratio(background, text), contrast_ratio(text, background))

    def test_text_pair(self):
        white, black, grey = (255, 255, 255), (0, 0, 0), (128, 128, 128)
        rows = [[white] * 10 for _ in range(4)]
        self.assertEqual(text_pair(rows), (white, None, None))
        rows[1][2:6] = [black] * 4
        rows[2][2:4] = [grey] * 2  # too few to count
        background, text, ratio = text_pair(rows)
        self.assertEqual((background, text), (white, black))
        self.assertAlmostEqual(ratio, 21.0)


if __name__ == "__main__":
    unittest.main()
