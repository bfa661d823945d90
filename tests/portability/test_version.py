"""One version string, from pyproject.toml, wherever the package shows it."""
import re
import subprocess
import sys
from pathlib import Path

import pytest
import vantrel
import vantrel_index

PYPROJECT = Path(__file__).resolve().parents[2] / "pyproject.toml"


@pytest.mark.skipif(not PYPROJECT.is_file(), reason="needs the source tree")
def test_modules_carry_the_project_version():
    declared = re.search(r'^version = "([^"]+)"', PYPROJECT.read_text(), re.M).group(1)
    assert vantrel.__version__ == vantrel_index.__version__ == declared


def test_command_line_prints_the_version():
    shown = subprocess.run([sys.executable, "-m", "vantrel_compare", "--version"],
                           capture_output=True, text=True, check=True)
    assert shown.stdout.strip() == f"vantrel-compare {vantrel.__version__}"
