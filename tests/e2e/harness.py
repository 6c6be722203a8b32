"""The end-to-end tests' harness: the display and Wine launcher of tools/."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from launcher import *  # noqa: E402,F401,F403
from launcher import _die_with_parent, _env_path  # noqa: E402,F401
