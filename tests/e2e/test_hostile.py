"""Hostile and large input in the real window: a 10 MB paste, a 1 MB name,
text that is not plain (NUL, lone surrogates, combining marks, right-to-left,
emoji, lone CR and LF), and input queued faster than the window takes it.
Big texts never cross process boundaries whole: the probe makes them on the
clipboard and checks what a Copy button put there by length and CRC-32."""

import random
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL1, TEXT1, TEXT2, TEXT3  # noqa: E402


def snippet(name, count, message):
    return f"new {name}[{count}];\r\nformat({name}, sizeof({name}), \"{message}\");"


def from_hex16(h):
    return bytes.fromhex(h).decode("utf-16-be", "surrogatepass")


class Hostile(harness.LettrimoTestCase):

    def setUp(self):
        super().setUp()
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")

    def raw(self, control_id):
        """A control's text, exact to the code unit."""
        return from_hex16(self.probe("text-hex", control_id)["hex"])

    def paste_over(self, control_id, text):
        """Replaces a box's whole content by pasting text into it."""
        self.probe("set-clipboard-hex", harness.hex16(text))
        self.click(control_id)
        self.key("ctrl+a", "ctrl+v")

    def answers(self):
        return self.probe("ping", 1000, timeout=10)["answered"]

    def copy_digest(self, button, expected, timeout=60):
        """Clicks a Copy button and waits for the expected text on the
        clipboard, compared by length and CRC-32."""
        self.probe("set-clipboard-text", "before the copy")
        self.click(button)
        want = harness.utf16_digest(expected)
        last = {}
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            last = self.probe("clipboard-digest", timeout=60)
            if (last.get("length"), last.get("crc32")) == want:
                return
            time.sleep(0.1)
        self.assertEqual((last.get("length"), last.get("crc32")), want,
                         f"{harness.NAMES[button]} copied something else")

    def test_ten_megabyte_paste(self):
        n = 10 * 1024 * 1024
        message = harness.generated_text(n, 100)  # a line break every 100 units
        self.probe("set-clipboard-generated", n, 100, timeout=60)
        self.click(TEXT1)
        started = time.monotonic()
        self.key("ctrl+v")
        self.wait_until(lambda: self.answers() and self.sel(TEXT1)[0] == n, 180,
                        "the paste taken in")
        took = time.monotonic() - started
        self.assertTrue(self.answers())
        self.copy_digest(COMMAND3, snippet("string", n, message))
        self.copy_digest(COMMAND4, message)
        # The window answers again, and the counter follows the caret.
        self.click(TEXT1)
        self.key("ctrl+Home")
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 30, "the counter at 0")
        self.key("ctrl+End")
        self.wait_until(lambda: self.text(LABEL1) == f"Characters: {n}", 30, "the counter at the end")
        ping = self.probe("ping", 1000)
        self.assertTrue(ping["answered"])
        print(f"\n10 MB paste and snippet: {took:.1f} s; ping {ping['ms']} ms", file=sys.stderr)

    def test_megabyte_name(self):
        n = 1024 * 1024
        name = harness.generated_text(n, n + 2)  # one line: the name box has one
        self.probe("set-clipboard-generated", n, n + 2, timeout=60)
        self.click(TEXT3)
        self.key("ctrl+a", "ctrl+v")
        self.wait_until(lambda: self.answers() and self.sel(TEXT3)[0] == n, 120, "the name taken in")
        self.click(TEXT1)
        self.type("x")
        self.copy_digest(COMMAND3, snippet(name, 1, "x"))
        self.assertTrue(self.answers())

    # (what, text, what the box keeps): NUL ends a paste, as the clipboard's
    # text is NUL-terminated; everything else is kept to the code unit.
    CASES = [
        ("NUL", "ab\0cd", "ab"),
        ("unpaired surrogates", "a\ud800b\udc00c\ud83d", None),
        ("combining marks", "e\u0301\u0302 a\u0308\u20dd q\u0336", None),
        ("right to left", "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 \u202eabc\u202c", None),
        ("emoji", "\U0001F600 \U0001F469\u200d\U0001F4BB \U0001F1E9\U0001F1EA \u2764\ufe0f", None),
        ("quote and backslash", 'say "hi"\\n', None),
    ]
    # Wine's multi-line edit keeps lone CR and lone LF as they are.
    LINE_ENDS = ("one\rtwo\nthree\r\nfour\n\r", None)

    def test_text_that_is_not_plain(self):
        for what, text, kept in self.CASES + [("lone CR and LF",) + self.LINE_ENDS]:
            kept = text if kept is None else kept
            with self.subTest(what):
                single_line = "\r" not in text and "\n" not in text
                name = text if single_line else "buf"
                self.paste_over(TEXT3, name)
                self.wait_until(lambda: self.raw(TEXT3) == (kept if single_line else name), 5,
                                "the name box")
                self.paste_over(TEXT1, text)
                self.wait_until(lambda: self.raw(TEXT1) == kept, 5, "the input box")
                name = self.raw(TEXT3)
                count = self.sel(TEXT1)[0]
                self.assertEqual(count, len(kept.encode("utf-16-le", "surrogatepass")) // 2)
                self.wait_until(lambda: self.raw(TEXT2) == snippet(name, count, kept), 5,
                                "the snippet of it")
                self.copy_digest(COMMAND4, kept, timeout=5)
                self.copy_digest(COMMAND3, snippet(name, count, kept), timeout=5)

    def test_input_faster_than_the_window(self):
        """Bursts of keys queued at once (xdotool, 1 ms apart), with clicks on
        Copy, Edit and Clear between them, while the timer runs: nothing
        lost, reordered or altered."""
        rng = random.Random(6)
        words = ["lorem", "ipsum", "dolor", "sit", "amet", "x1", "y22", "z333"]
        expected = ""
        keys = clicks = 0
        started = time.monotonic()
        # Wine takes in about 8 keys a second here (xdotool queues them in
        # milliseconds), so the bursts are a few hundred keys, not thousands.
        for button in (COMMAND2, COMMAND4, COMMAND1, COMMAND2, COMMAND4):
            self.click(TEXT1)
            self.key("ctrl+End")
            text = " ".join(rng.choice(words) for _ in range(7)) + "\n"
            text += " ".join(rng.choice(words) for _ in range(3))
            self.session.xdotool("type", "--delay", 1, "--", text)
            expected += text.replace("\n", "\r\n")
            keys += len(text) + 2
            self.click(button)
            clicks += 2
            if button == COMMAND1:
                expected = ""
        self.wait_until(lambda: self.answers() and self.sel(TEXT1)[0] == len(expected)
                        and self.clipboard()["text"] == expected, 300, "all input taken in")
        took = time.monotonic() - started
        self.assertEqual(self.text(TEXT1), expected)
        self.assertEqual(self.text(TEXT2), snippet(self.text(TEXT3), self.sel(TEXT1)[0],
                                                   self.text(TEXT1)))
        self.assertTrue(self.controls()[TEXT2]["readonly"], "two Edit clicks")
        print(f"\n{keys} keys and {clicks} clicks in {took:.1f} s "
              f"({keys / took:.0f} keys/s taken in)", file=sys.stderr)

    def test_quick_second_click_is_a_click(self):
        """Two clicks within the double-click time: each is a Click."""
        x, y = self.screen_point(COMMAND2)
        self.session.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)
        self.wait_until(lambda: self.answers(), 5, "the window to answer")
        time.sleep(0.3)
        self.assertTrue(self.controls()[TEXT2]["readonly"], "two Edit clicks: read-only again")


if __name__ == "__main__":
    unittest.main()
