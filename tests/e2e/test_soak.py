"""Long run: the real window with its 1 ms timer under a stream of random
user events (typing, caret keys, clicks on every button, Edit toggles,
copies, presses with each mouse button, name edits). The live GDI object
count and the private memory must stay flat from the start of the run
(after a warm-up that makes the kept brushes and the clipboard's first use)
to its end.

Wine's GetGuiResources always gives 0, so the GDI count is Wine's own: with
WINEDEBUG=+gdi every allocation and free of a GDI handle prints the live
count ("allocated NTGDI_OBJ_BRUSH 0x... 146/65536"); the last one printed is
the count. GetGuiResources (GDI and USER) is read too, for runs on Windows.
Private memory is RssAnon of the program's Linux process.

The same soak on LettrimoLeaky.exe, which leaks one brush per caption write,
must fail. LETTRIMO_SOAK_SECONDS sets the length (default 60); scripts/soak
runs a longer one.
"""

import os
import random
import re
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import COMMAND1, COMMAND2, COMMAND3, COMMAND4, LABEL1, TEXT1, TEXT2, TEXT3  # noqa: E402

SECONDS = float(os.environ.get("LETTRIMO_SOAK_SECONDS", "60"))
WARM_UP = 8.0
# What "flat" allows: Wine's own caches (DCs, update regions, a caret
# bitmap) that grow by a few until full (+3 to +7 measured, in 60 s and in
# 600 s alike), and heap that Wine keeps after a big text is freed. A leak
# per tick or per paint passes this within seconds.
GDI_SLACK = 16
MEMORY_SLACK_KB = 1024
LIVE_COUNT = re.compile(rb" (\d+)/65536\b")
WORDS = ["abc", "lorem", "ipsum", "x", "42", "dolor sit"]


class GdiTrace:
    """The program's output read through a pipe, keeping only the last live
    count: a trace of every GDI handle comes to some 2 MB a second."""

    def __init__(self, path):
        self.path = Path(path)
        self.path.unlink(missing_ok=True)
        os.mkfifo(self.path)
        self.count = None
        self.lines = 0
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        with open(self.path, "rb") as f:  # opens once the program's side does
            for line in f:
                self.lines += 1
                m = LIVE_COUNT.search(line)
                if m:
                    self.count = int(m.group(1))

    def close(self):
        self.thread.join(10)
        self.path.unlink(missing_ok=True)


class Soak(harness.LettrimoTestCase):
    launch_in_setup = False

    def gdi_count(self, trace):
        """The last live GDI handle count that Wine printed."""
        self.assertIsNotNone(trace.count, "no gdi trace: was WINEDEBUG=+gdi taken?")
        return trace.count

    @staticmethod
    def private_kb(pid):
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["RssAnon"].split()[0])

    def settle(self):
        """Waits until queued input is all taken in: Text1 stops changing."""
        last = None
        for _ in range(200):
            now = (self.sel(TEXT1), self.text(LABEL1))
            if now == last and self.probe("ping", 1000)["answered"]:
                return
            last = now
            time.sleep(0.3)

    def measure(self, app, trace):
        self.settle()
        time.sleep(0.3)
        gui = self.probe("gui-resources")
        return {"gdi": self.gdi_count(trace), "private_kb": self.private_kb(app.proc.pid),
                "gui_gdi": gui["gdi"], "gui_user": gui["user"]}

    def points(self):
        return {cid: self.screen_point(cid) for cid in
                (TEXT1, TEXT2, TEXT3, COMMAND1, COMMAND2, COMMAND3, COMMAND4)}

    def warm_up(self, at):
        """Every path once before the first reading: each button pressed with
        the left and the right mouse button, the Edit toggle both ways (each
        colour's brush is made once and kept), both copies, typing."""
        for b in (COMMAND1, COMMAND2, COMMAND3, COMMAND4):
            for mouse in (1, 3):
                self.session.xdotool("mousemove", *at[b], "mousedown", mouse, "sleep", 0.1,
                                     "mouseup", mouse, "sleep", 0.6)
        self.session.xdotool("mousemove", *at[COMMAND2], "click", 1)
        self.session.xdotool("mousemove", *at[TEXT1], "click", 1, "type", "--delay", 1, "warm")
        self.settle()

    @staticmethod
    def random_event(rng, at):
        """One xdotool command line: a user's action."""
        def click(cid, button=1):
            return ["mousemove", *at[cid], "click", button]
        r = rng.random()
        if r < 0.35:
            return click(TEXT1) + ["type", "--delay", 1, rng.choice(WORDS)]
        if r < 0.45:
            return click(TEXT1) + ["key", rng.choice(["Home", "End", "Left", "Return", "BackSpace",
                                                      "shift+Left", "ctrl+a"])]
        if r < 0.55:
            return click(COMMAND1)
        if r < 0.63:
            return click(COMMAND2)
        if r < 0.73:
            return click(rng.choice([COMMAND3, COMMAND4]))
        if r < 0.85:
            b = rng.choice([COMMAND1, COMMAND2, COMMAND3, COMMAND4])
            mouse = rng.choice([2, 3])  # presses that make no Click
            return ["mousemove", *at[b], "mousedown", mouse, "sleep", 0.05, "mouseup", mouse]
        if r < 0.92:
            return click(TEXT3) + ["key", "ctrl+a", "type", "--delay", 1, rng.choice(["buf", "s", "name"])]
        return click(TEXT2) + ["type", "--delay", 1, rng.choice(WORDS)]

    def soak(self, exe, seconds, name):
        trace = GdiTrace(harness.artifacts_dir() / f"soak-{name}.fifo")
        self.addCleanup(trace.close)
        app = self.launch(exe=exe, log=trace.path, env_extra={"WINEDEBUG": "+gdi"})
        self.wait_until(lambda: self.text(LABEL1) == "Characters: 0", 5, "the first tick")
        at = self.points()
        self.warm_up(at)
        rng = random.Random(2024)
        events = 0
        started = time.monotonic()
        start = None
        while time.monotonic() - started < seconds:
            if start is None and time.monotonic() - started >= WARM_UP:
                start = self.measure(app, trace)
            self.session.xdotool(*self.random_event(rng, at))
            events += 1
            if events % 40 == 0:
                self.settle()  # keep the queue short: Wine takes input slowly
        end = self.measure(app, trace)
        self.assertTrue(app.running)
        took = time.monotonic() - started
        print(f"\nsoak {name}: {events} events in {took:.0f} s; "
              f"GDI objects {start['gdi']} -> {end['gdi']}; "
              f"private memory {start['private_kb']} -> {end['private_kb']} kB; "
              f"GetGuiResources GDI {start['gui_gdi']} -> {end['gui_gdi']}, "
              f"USER {start['gui_user']} -> {end['gui_user']}", file=sys.stderr)
        return start, end

    @staticmethod
    def growth(start, end):
        """What grew beyond what flat allows."""
        found = []
        if end["gdi"] - start["gdi"] > GDI_SLACK:
            found.append(f"GDI objects {start['gdi']} -> {end['gdi']}")
        if end["gui_gdi"] - start["gui_gdi"] > GDI_SLACK or end["gui_user"] - start["gui_user"] > GDI_SLACK:
            found.append("GetGuiResources grew")
        if end["private_kb"] - start["private_kb"] > MEMORY_SLACK_KB:
            found.append(f"private memory {start['private_kb']} -> {end['private_kb']} kB")
        return found

    def test_flat_under_random_use(self):
        start, end = self.soak(None, SECONDS, "Lettrimo")
        self.assertEqual(self.growth(start, end), [])

    @unittest.skipUnless(os.environ.get("LETTRIMO_LEAKY_EXE"), "LETTRIMO_LEAKY_EXE is not set (CTest sets it)")
    def test_catches_a_leaking_build(self):
        start, end = self.soak(os.environ["LETTRIMO_LEAKY_EXE"], WARM_UP + 12, "LettrimoLeaky")
        found = self.growth(start, end)
        self.assertTrue(any(f.startswith("GDI objects") for f in found), found)


if __name__ == "__main__":
    unittest.main()
