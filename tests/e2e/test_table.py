"""The table of end-to-end cases (cases.py) on one runtime:

  test_table.py --runtime win32|qt [--shard K/N] [unittest arguments]

win32 drives Lettrimo.exe under Wine (LETTRIMO_EXE, LETTRIMO_PROBE, and
LETTRIMO_FAULTS_EXE, LETTRIMO_LEAKY_EXE for the test builds); qt drives the
Qt build (LETTRIMO_QT_EXE, LETTRIMO_QT_FAULTS_EXE). One display, one Wine
prefix or D-Bus session and one probe serve every case of the process; each case
starts a fresh instance of the program. A case that needs a build that is not
there is skipped, saying which; a case marked expected-to-fail on this runtime
runs, and prints why it is expected to fail.

--shard K/N runs the K-th of N shards of the table, dealt by cost
(COSTS): CTest runs the shards side by side, each on a display, bus and
prefix of its own. Each case's time is printed as it ends."""

import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402
import drivers  # noqa: E402


def take_option(argv, name, default):
    for i, arg in enumerate(argv):
        if arg == name and i + 1 < len(argv):
            return argv[i + 1], argv[:i] + argv[i + 2:]
        if arg.startswith(name + "="):
            return arg.split("=", 1)[1], argv[:i] + argv[i + 1:]
    return default, argv


if __name__ == "__main__":
    RUNTIME, ARGV = take_option(sys.argv, "--runtime", "win32")
    SHARD, ARGV = take_option(ARGV, "--shard", None)
else:
    RUNTIME, ARGV, SHARD = "win32", sys.argv, None
_driver = None


def driver():
    global _driver
    if _driver is None:
        _driver = drivers.driver_for(RUNTIME)
    return _driver


def tearDownModule():
    if _driver is not None:
        _driver.shutdown()


class Table(unittest.TestCase):
    """One test method a case; made below from the table."""

    maxDiff = 4000

    def run_case(self, case):
        if case.variant != "main" and not driver().has_variant(case.variant):
            self.skipTest(f"no {case.variant} build for {RUNTIME} "
                          f"({driver().VARIANTS[case.variant]} is not set)")
        d = driver()
        began = time.monotonic()
        # Start to stop, the driver's start-up aside: what COSTS is made from.
        self.addCleanup(lambda: print(f"\n[{RUNTIME}] {case.name}: "
                                      f"{time.monotonic() - began:.1f} s", file=sys.stderr))
        # After stop: let go on the display where nothing is left to click.
        self.addCleanup(d.release_held)
        self.addCleanup(d.stop)
        if case.start:
            d.start(case.variant)
        r = cases.Run(self, d, case)
        if callable(case.steps):
            case.steps(r)
        else:
            for step in case.steps:
                step(r)


def _method(case):
    reason = case.xfail.get(RUNTIME)

    def test(self):
        try:
            self.run_case(case)
        except Exception:
            if reason:
                print(f"\n[{RUNTIME}] {case.name}: expected to fail: {reason}", file=sys.stderr)
            raise
    test.__doc__ = case.name + (f" (expected to fail on {RUNTIME}: {reason})" if reason else "")
    return unittest.expectedFailure(test) if reason else test


# Seconds a case takes on two idle cores (each case's time is printed as it
# ends), by runtime; a case not named counts DEFAULT_COST. Only for dealing
# the cases into shards: a wrong figure unbalances them, no more.
DEFAULT_COST = {"win32": 1.0, "qt": 0.8}
COSTS = {
    "win32": {
        "long lines in the input box": 112,
        "soak: flat under random use": 37,
        "soak: catches a leaking build": 27,
        "ten megabyte paste": 22,
        "memory flat over copies": 18,
        "memory flat over Edit toggles": 18,
        "text that is not plain": 5,
        "opens inside a 1280x1024 screen at 144 DPI": 5,
        "readable under inverted system colours": 4,
        "readable under dark system colours": 4,
        "opens inside a 1920x1080 screen at 96 DPI": 4,
        "opens inside a 1280x1024 screen at 96 DPI": 4,
        "input faster than the window": 4,
        "long line: keys at a piece act on the text": 3,
        "quiet while minimised, the count right at once on restore": 3,
        "opens inside a 1920x1080 screen at 144 DPI": 3,
        "megabyte name": 3,
        "focus rectangle on the focused button only": 3,
        "a 16 Ki line wraps as a short one": 3,
        "a 16 Ki line wraps as a short one, in the desktop's fonts": 8,
    },
    "qt": {
        "soak: flat under random use": 37,
        "soak: catches a leaking build": 27,
        "long lines in the input box": 27,
        "long name idles": 20,
        "memory flat over copies": 18,
        "memory flat over Edit toggles": 18,
        "text that is not plain": 7,
        "ten megabyte paste": 3,
        "quiet while minimised, the count right at once on restore": 3,
        "input faster than the window": 3,
        "long line: keys at a piece act on the text": 3,
        "readable in the light scheme": 2,
        "megabyte name": 2,
        "a 16 Ki line wraps as a short one": 2,
        "a 16 Ki line wraps as a short one, in the desktop's fonts": 3,
    },
}

DEFAULT_COST["web"] = 0.8
COSTS["web"] = {
    "soak: flat under random use": 38,
    "memory flat over Edit toggles": 12,
    "memory flat over copies": 12,
    "ten megabyte paste": 8,
    "long lines in the input box": 5,
    "megabyte name": 3,
}


def shard_of(runtime, count):
    """{case name: shard from 1 to count}: the costliest first, each to the
    shard with the least so far (the lowest numbered on a tie). Fixed by the
    table and COSTS alone, so a case is in the same shard every run."""
    costs, default = COSTS.get(runtime, {}), DEFAULT_COST.get(runtime, 1.0)
    table = [c.name for c in cases.CASES if runtime in c.runtimes]
    loads = [0.0] * count
    out = {}
    for name in sorted(table, key=lambda n: (-costs.get(n, default), n)):
        k = min(range(count), key=lambda i: (loads[i], i))
        loads[k] += costs.get(name, default)
        out[name] = k + 1
    return out


def take_shard(text):
    """"K/N" -> (K, N), 1 <= K <= N."""
    try:
        k, n = (int(x) for x in text.split("/"))
    except ValueError:
        raise SystemExit(f"--shard {text!r}: K/N wanted, e.g. 2/4") from None
    if not 1 <= k <= n:
        raise SystemExit(f"--shard {text!r}: K from 1 to N wanted")
    return k, n


if SHARD is not None:
    _k, _n = take_shard(SHARD)
    _mine = {name for name, k in shard_of(RUNTIME, _n).items() if k == _k}
    print(f"[{RUNTIME}] shard {_k} of {_n}: {len(_mine)} cases", file=sys.stderr)
else:
    _mine = None

for _case in cases.CASES:
    if RUNTIME in _case.runtimes and (_mine is None or _case.name in _mine):
        _name = "test_" + re.sub(r"[^0-9a-zA-Z]+", "_", _case.name).strip("_").lower()
        assert not hasattr(Table, _name), f"two cases named {_case.name!r}"
        setattr(Table, _name, _method(_case))


def _not_here(reason):
    def test(self):
        self.skipTest(f"not on {RUNTIME}: {reason}")
    return test


# The cases that do not apply to a runtime, each skipped with its reason
# (in the first shard).
for _name, _reason in getattr(cases, f"NOT_ON_{RUNTIME.upper()}", {}).items():
    if _mine is None or _k == 1:
        _name_py = "test_" + re.sub(r"[^0-9a-zA-Z]+", "_", _name).strip("_").lower()
        if not hasattr(Table, _name_py):
            setattr(Table, _name_py, _not_here(_reason))


if __name__ == "__main__":
    unittest.main(argv=ARGV)
