"""The table of end-to-end cases (cases.py) on one runtime:

  test_table.py --runtime win32|qt [unittest arguments]

win32 drives Lettrimo.exe under Wine (LETTRIMO_EXE, LETTRIMO_PROBE, and
LETTRIMO_FAULTS_EXE, LETTRIMO_LEAKY_EXE for the test builds); qt drives the
Qt build (LETTRIMO_QT_EXE, LETTRIMO_QT_FAULTS_EXE). One display, one Wine
prefix or D-Bus session and one probe serve every case of the run; each case
starts a fresh instance of the program. A case that needs a build that is not
there is skipped, saying which; a case marked expected-to-fail on this runtime
runs, and prints why it is expected to fail."""

import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402
import drivers  # noqa: E402


def take_runtime(argv):
    for i, arg in enumerate(argv):
        if arg == "--runtime" and i + 1 < len(argv):
            return argv[i + 1], argv[:i] + argv[i + 2:]
        if arg.startswith("--runtime="):
            return arg.split("=", 1)[1], argv[:i] + argv[i + 1:]
    return "win32", argv


RUNTIME, ARGV = take_runtime(sys.argv) if __name__ == "__main__" else ("win32", sys.argv)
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


for _case in cases.CASES:
    if RUNTIME in _case.runtimes:
        _name = "test_" + re.sub(r"[^0-9a-zA-Z]+", "_", _case.name).strip("_").lower()
        assert not hasattr(Table, _name), f"two cases named {_case.name!r}"
        setattr(Table, _name, _method(_case))


if __name__ == "__main__":
    unittest.main(argv=ARGV)
