"""Where the guides find the real data and put their figures.

The data folder is the one the project's data builders fill:
$VANTREL_DATA, else $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel
(benchmarks/data_builders/real_data.py builds it). A guide whose files are
absent prints one line saying so and stops without an error, so that the
documentation builds on a fresh machine without network.
"""
import os
import sys
from pathlib import Path


def data_root() -> Path:
    if os.environ.get("VANTREL_DATA"):
        return Path(os.environ["VANTREL_DATA"])
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(cache) / "vantrel"


def need(*names: str) -> list:
    """The data files named (relative to the data folder); if one is
    missing, one line saying so, and the script ends."""
    paths = [data_root() / name for name in names]
    missing = [str(path) for path in paths if not path.exists()]
    if missing:
        print(f"skipped: no {', '.join(missing)} (python3 benchmarks/data_builders/real_data.py "
              "fetches the data)")
        sys.exit(0)
    return paths


def figure_path(name: str) -> Path:
    """Where a figure goes: the folder the documentation build gives
    ($GUIDE_OUTPUT), else the current folder."""
    return Path(os.environ.get("GUIDE_OUTPUT", ".")) / name
