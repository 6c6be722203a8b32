"""Fails when a shipped program links in code that only the tests call.

The program's symbols (nm of an ELF program, or the linker's map file of
the stripped Windows exe) must hold none of the test-only names below, and
must hold the program's own: a listing that lost its symbols would pass
every other check.
  check_symbols.py --nm NM PROGRAM
  check_symbols.py --map MAPFILE
"""

import argparse
import subprocess
import sys

# Each name, as it appears in a demangled symbol and inside a mangled one,
# and where it lives.
TEST_ONLY = {
    "ApplyReplacements": "tests/support/apply_replacements.h",
    "Form1Bindings": "once in ui/form1.h, for a test",
    "timer_interval": "once in ui/qt/qt_forms.h, for a test",
    "FaultInjectingRuntime": "tests/faults/fault_injection.h",
    "ParseFaultPlan": "tests/faults/fault_injection.h",
    "CreationFault": "tests/faults/fault_injection.h",
    "FailingCreation": "tests/faults/*/main_faults.cpp",
    "LeakingRuntime": "tests/faults/*/main_leaky.cpp",
    "SysColourHook": "tests/faults/win32/syscolour_hook.h",
    "TickCounter": "tests/faults/tick_counter.h",
    "FakeForms": "tests/support/fake_forms.h",
}
# What every build of the program links.
SHIPPED = ["PlanReplacements", "FindBinding", "Form1Description"]


def listing(args):
    if args.map:
        with open(args.map, encoding="latin-1") as f:
            return f.read()
    out = subprocess.run([args.nm, "-C", args.program], capture_output=True, text=True,
                         check=True)
    return out.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--map", help="the linker's map file of the program")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("program", nargs="?")
    args = parser.parse_args()
    if not args.map and not args.program:
        parser.error("a program or --map")
    text = listing(args)
    what = args.map or args.program
    lines = text.splitlines()
    failures = []
    for name in SHIPPED:
        if name not in text:
            failures.append(f"{name} is missing: {what} does not list the program's symbols")
    for name, home in TEST_ONLY.items():
        found = [line.strip() for line in lines if name in line]
        if found:
            shown = "\n    ".join(found[:3])
            failures.append(f"{name} ({home}) is linked into {what}:\n    {shown}")
    for failure in failures:
        print(failure, file=sys.stderr)
    if not failures:
        print(f"{what}: none of {len(TEST_ONLY)} test-only names; "
              f"the program's own {', '.join(SHIPPED)} are there")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
