"""Writes the Debian package's changelog from CHANGELOG.md: one entry a
version, newest first, each change a list item under its kind (Added,
Changed, ...), Markdown marks dropped, lines wrapped at 78 columns. The
changes under [Unreleased] are the entry of this build's version (a
development build with none says so), dated with the commit's time; a release's entry is dated at midnight UTC of
its day.

    debian_changelog.py CHANGELOG.md OUT --package lettrimo --version DEBVERSION
        --epoch SECONDS --maintainer "Name <address>"
"""

import argparse
import re
import sys
import textwrap
from datetime import datetime, timezone
from email.utils import format_datetime

HEADING = re.compile(r"^## \[([^\]]+)\](?: - (\d{4}-\d\d-\d\d))?\s*$")


def plain(text):
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = re.sub(r"`([^`]+)`", r"\1", text)
    return re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)


def sections(markdown):
    """(version, date or None, [(kind, [item, ...]), ...]) for each ## section."""
    out = []
    item = None
    for line in markdown.splitlines():
        heading = HEADING.match(line)
        if heading:
            out.append((heading.group(1), heading.group(2), []))
            item = None
        elif not out:
            continue
        elif re.match(r"^\[[^\]]+\]: ", line):
            item = None  # a link definition
        elif line.startswith("### "):
            out[-1][2].append((line[4:].strip(), []))
            item = None
        elif line.startswith("- ") and out[-1][2]:
            item = [line[2:].strip()]
            out[-1][2][-1][1].append(item)
        elif line.strip() and item is not None:
            item.append(line.strip())
        elif not line.strip():
            item = None
    return out


def entry(package, version, stamp, maintainer, kinds):
    lines = [f"{package} ({version}) unstable; urgency=medium", ""]
    if isinstance(kinds, str):  # one line of its own, no kinds of change
        lines.append(f"  * {kinds}")
        kinds = []
    for kind, items in kinds:
        lines.append(f"  * {kind}:")
        for item in items:
            lines += textwrap.wrap(plain(" ".join(item)), 78, initial_indent="    - ",
                                   subsequent_indent="      ", break_long_words=False,
                                   break_on_hyphens=False)
    lines += ["", f" -- {maintainer}  {format_datetime(stamp)}", ""]
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("changelog")
    parser.add_argument("out")
    parser.add_argument("--package", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--maintainer", required=True)
    args = parser.parse_args()
    with open(args.changelog, encoding="utf-8") as f:
        found = sections(f.read())
    lines = []
    for at, (version, date, kinds) in enumerate(found):
        if version == "Unreleased":
            if not any(items for _, items in kinds):
                later = found[at + 1][0] if at + 1 < len(found) else None
                if later is None or args.version == later:
                    continue  # a release: its changes are under its own heading
                # A development build with no change recorded yet still
                # opens the log, as the package's version must.
                kinds = f"No change recorded yet since {later}."
            stamp = datetime.fromtimestamp(args.epoch, timezone.utc)
            version = args.version
        elif date is None:
            sys.exit(f"debian_changelog.py: the section of {version} has no date")
        else:
            stamp = datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=timezone.utc)
        lines += entry(args.package, version, stamp, args.maintainer, kinds)
    if not lines:
        sys.exit("debian_changelog.py: no version in " + args.changelog)
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines[:-1]) + "\n")


if __name__ == "__main__":
    main()
