"""One version string, from pyproject.toml, wherever the package shows it."""
import re
from pathlib import Path

import pytest
import vantrel
import vantrel_index

PYPROJECT = Path(__file__).resolve().parent.parent / "pyproject.toml"


@pytest.mark.skipif(not PYPROJECT.is_file(), reason="needs the source tree")
def test_modules_carry_the_project_version():
    declared = re.search(r'^version = "([^"]+)"', PYPROJECT.read_text(), re.M).group(1)
    assert vantrel.__version__ == vantrel_index.__version__ == declared
