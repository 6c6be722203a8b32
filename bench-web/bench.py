"""The page's benchmarks (scripts/bench-web), beside a bare page of the same
controls (bare/: two textareas, the snippet box's whole value written on
each change, a 10 ms counter), in one run, each page in a headless
Chromium of its own on the same server:

- start-up: navigation to the first contentful paint (the window drawn);
- a keystroke at the end of a message of 1 KiB, 100 KiB, 1 MiB: from the
  key's keydown to the end of its handling with the layout it dirtied
  (the page's handlers, its writes, the boxes laid out), then to the next
  frame (the paint);
- a 10 MiB paste with a line break every 100 characters, the same way,
  and one in a single line of letters, each with a key typed after it;
- memory: the renderer's private memory (RssAnon) after the paste;
- download: what a visitor fetches, gzip -9.

  bench.py SITE [--rounds N]
"""

import argparse
import gzip
import os
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
import browser  # noqa: E402

MEASURE = """
window.benchKeys = [];
addEventListener('keydown', function () {
  var t0 = performance.now(), sample = {};
  addEventListener('input', function done() {
    removeEventListener('input', done);
    setTimeout(function () {});
    // After the page's own input handler (on the box): the layout it left.
    document.getElementById('Text1').scrollHeight;
    document.getElementById('Text2').scrollHeight;
    sample.handled = performance.now() - t0;
    requestAnimationFrame(function () {
      setTimeout(function () { sample.painted = performance.now() - t0; }, 0);
    });
  });
  benchKeys.push(sample);
}, true);
"""


def make_text(n, one_line=False):
    return """(function (n) {
      var a = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789', out = [], total = 0;
      for (var k = 0; total < n; ++k) {
        var s = (a + a + a).substr(k % 62, 98) + '\\n';
        out.push(s); total += s.length;
      }
      return out.join('').substring(0, n);
    })(""" + str(n) + ")" + (".replace(/\\n/g, 'q')" if one_line else "")


class Page:
    def __init__(self, server_folder, path, ready, scripted=True):
        self.b = browser.Browser(server_folder, width=640, height=480)
        self.path, self.ready, self.scripted = path, ready, scripted
        self.b.cdp("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def load(self):
        self.b.open(self.path, ready=self.ready)
        self.b.js(MEASURE)

    def first_paint(self):
        self.b.open(self.path, ready=self.ready)
        return browser.wait_until(lambda: self.b.js(
            "var p = performance.getEntriesByName('first-contentful-paint')[0];"
            "return p && p.startTime"), 30, "the first paint")

    def key(self, text="x", modifiers=0, code=None):
        self.b.cdp("Input.dispatchKeyEvent", {"type": "keyDown", "modifiers": modifiers,
                                              "text": text, "key": code or text,
                                              "windowsVirtualKeyCode": ord(code or text.upper())})
        self.b.cdp("Input.dispatchKeyEvent", {"type": "keyUp", "modifiers": modifiers,
                                              "key": code or text,
                                              "windowsVirtualKeyCode": ord(code or text.upper())})
        return browser.wait_until(lambda: self.b.js(
            "var s = benchKeys[benchKeys.length - 1]; return s && s.painted && s"), 120,
            "the key's frame")

    def fill(self, n):
        """n characters in the message box, the caret at the end, written as a paste."""
        self.paste(n)
        if self.scripted:
            browser.wait_until(lambda: self.b.js(
                "return document.getElementById('Text2').value.length") > n, 120, "the snippet")

    def paste(self, n, one_line=False):
        err = self.b.js_async("var done = arguments[0]; navigator.clipboard.writeText("
                              + make_text(n, one_line) +
                              ").then(() => done(null), e => done(String(e)))")
        assert err is None, err
        self.b.js("var t = document.getElementById('Text1'); t.focus(); t.select()")
        return self.key("v", modifiers=2, code="V")

    def private_kb(self):
        """The renderers' RssAnon, found by the browser's own profile folder."""
        total = 0
        for proc in Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                # Chromium rewrites its command line into one string.
                cmd = (proc / "cmdline").read_bytes()
                if b"--type=renderer" not in cmd:
                    continue
                # A renderer names its browser's profile, or else an
                # ancestor does: the zygotes, then the browser.
                at, mine = proc, self.b.profile.encode() in cmd
                for _ in range(0 if mine else 5):
                    parent = int((at / "stat").read_text().rsplit(")", 1)[1].split()[1])
                    at = Path(f"/proc/{parent}")
                    if self.b.profile.encode() in (at / "cmdline").read_bytes():
                        mine = True
                        break
                if not mine:
                    continue
                status = (proc / "status").read_text()
                total += int(status.split("RssAnon:")[1].split()[0])
            except (OSError, IndexError, ValueError):
                continue
        return total

    def close(self):
        self.b.close()


def download(folder, files):
    return sum(len(gzip.compress((folder / f).read_bytes(), 9, mtime=0)) for f in files)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    site = Path(args.site)
    pages = {
        "page": Page(site, "index.html",
                     "return document.getElementById('Text1') === document.activeElement"),
        "bare": Page(HERE / "bare", "index.html",
                     "return document.getElementById('Text1') === document.activeElement"),
        "alone": Page(HERE / "bare", "index.html?alone",
                      "return document.getElementById('Text1') === document.activeElement",
                      scripted=False),
    }
    rows = []
    try:
        starts = {k: [] for k in pages}
        print("bench-web: start-up", file=sys.stderr, flush=True)
        for _ in range(args.rounds):
            for k, p in pages.items():
                starts[k].append(p.first_paint())
        rows.append(("start-up to first paint, ms", {k: statistics.median(v)
                                                      for k, v in starts.items()}))
        for n, label in ((1024, "1 KiB"), (100 * 1024, "100 KiB"), (1024 * 1024, "1 MiB")):
            handled, painted = {}, {}
            for k, p in pages.items():
                print(f"bench-web: {k}, a key at {label}", file=sys.stderr, flush=True)
                p.load()
                p.fill(n)
                samples = [p.key() for _ in range(args.rounds * 3)]
                handled[k] = statistics.median(s["handled"] for s in samples)
                painted[k] = statistics.median(s["painted"] for s in samples)
            rows.append((f"keystroke at {label}: handled, ms", handled))
            rows.append((f"keystroke at {label}: painted, ms", painted))
        for one_line, what in ((False, "10 MiB paste"), (True, "10 MiB paste in one line")):
            handled, painted, key, memory = {}, {}, {}, {}
            for k, p in pages.items():
                print(f"bench-web: {k}, {what}", file=sys.stderr, flush=True)
                p.load()
                s = p.paste(10 * 1024 * 1024, one_line)
                handled[k], painted[k] = s["handled"], s["painted"]
                time.sleep(1)
                memory[k] = p.private_kb() / 1024
                key[k] = p.key()["painted"]
            rows.append((f"{what}: handled, ms", handled))
            rows.append((f"{what}: painted, ms", painted))
            rows.append((f"{what}: a key after it, painted, ms", key))
            if not one_line:
                rows.append(("renderer private memory after it, MiB", memory))
        page_files = ["index.html", "lettrimo.css", "lettrimo.js", "lettrimo.wasm", "offline.js",
                      "sw.js", "lettrimo.webmanifest", "icon-192.png", "icon-512.png"]
        rows.append(("download, gzip -9, KB", {
            "page": download(site, page_files) / 1000,
            "bare": download(HERE / "bare", ["index.html", "bare.css", "bare.js"]) / 1000,
            "alone": float("nan")}))
    finally:
        for p in pages.values():
            p.close()
    print("| measure | page | bare page | page / bare | the bare page with no script |")
    print("|---|---|---|---|---|")
    for what, v in rows:
        ratio = v["page"] / v["bare"] if v["bare"] else float("nan")
        alone = "" if v["alone"] != v["alone"] else f"{v['alone']:.1f}"
        print(f"| {what} | {v['page']:.1f} | {v['bare']:.1f} | {ratio:.2f} | {alone} |")
    key = {what: v for what, v in rows}
    ratios = []
    for k in pages:
        h = key["keystroke at 1 MiB: handled, ms"][k] / key["keystroke at 1 KiB: handled, ms"][k]
        p = key["keystroke at 1 MiB: painted, ms"][k] / key["keystroke at 1 KiB: painted, ms"][k]
        ratios.append(f"{k} {h:.1f} handled, {p:.1f} painted")
    print("\nkeystroke at 1 MiB / at 1 KiB: " + "; ".join(ratios))

if __name__ == "__main__":
    main()
