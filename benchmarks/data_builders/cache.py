"""Where the benchmarks' data and the peers' environments live, and fetching
files out of Debian packages.

Data: $VANTREL_DATA, else $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel
(never a folder of the repository); the peers' virtual environments in its
venvs/ folder unless $VANTREL_VENVS names another.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SEED = 20250116


def data_root() -> Path:
    if os.environ.get("VANTREL_DATA"):
        return Path(os.environ["VANTREL_DATA"])
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(cache) / "vantrel"


def venv_root() -> Path:
    return Path(os.environ.get("VANTREL_VENVS") or data_root() / "venvs")


def log(message: str) -> None:
    print(f"[data] {message}", file=sys.stderr, flush=True)


def venv_python(name: str, package: str, check_import: str) -> Path:
    """A virtual environment of its own for `package`, created if missing."""
    venv = venv_root() / name
    python = venv / "bin" / "python"
    probe = [str(python), "-c", f"import {check_import}"]
    if python.exists() and subprocess.run(probe, capture_output=True).returncode == 0:
        return python
    log(f"creating {venv} with {package}")
    venv.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--disable-pip-version-check",
                    package], check=True)
    return python


def debian_file(package: str, inner_path: str, destination: Path) -> Path:
    """`inner_path` of Debian package `package` (apt-get download, dpkg-deb -x)
    copied to `destination`, unless it is there already."""
    if destination.exists():
        return destination
    log(f"downloading Debian package {package}")
    destination.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["apt-get", "download", package], cwd=scratch, check=True, capture_output=True)
        (deb,) = Path(scratch).glob("*.deb")
        subprocess.run(["dpkg-deb", "-x", str(deb), str(Path(scratch) / "x")], check=True)
        partial = destination.with_suffix(".partial")
        shutil.copyfile(Path(scratch) / "x" / inner_path, partial)
        partial.replace(destination)
    return destination


GO_DEB = "r-bioc-go.db"
GO_SQLITE = "usr/lib/R/site-library/GO.db/extdata/GO.sqlite"


def go_sqlite(target: Path) -> Path:
    """GO.db's SQLite database (go-basic 2022-07-01) in folder `target`."""
    return debian_file(GO_DEB, GO_SQLITE, target / "GO.sqlite")
