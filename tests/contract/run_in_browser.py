"""Runs a test page built with Emscripten in a headless Chromium of its own
and passes on its output and exit code:

  run_in_browser.py FOLDER PAGE [--timeout SECONDS]

The page keeps its output lines in window.contractOutput and sets
window.contractExit to the exit code at the end."""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import browser  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("page")
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()
    with browser.Browser(args.folder) as b:
        b.open(args.page, ready=None)
        try:
            return run(b, args.timeout)
        finally:
            for entry in b.console():
                if entry.get("level") == "SEVERE":
                    print("console:", entry.get("message"), file=sys.stderr)


def run(b, timeout):
    shown = 0
    deadline = time.monotonic() + timeout
    code = None
    while code is None:
        out, code = b.js("return [window.contractOutput || [], window.contractExit]")
        for line in out[shown:]:
            print(line, flush=True)
        shown = len(out)
        if code is None:
            if time.monotonic() > deadline:
                print(f"run_in_browser: no end within {timeout} s", file=sys.stderr)
                return 1
            time.sleep(0.1)
    return int(code)


if __name__ == "__main__":
    sys.exit(main())
