import os
import sys

import pytest

# The tests live in folders by subject; the helpers they share (helpers.py,
# index_helpers.py, ...) sit here, beside this file.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# The built package, imported before any test puts the source tree's python/
# directory (where the package has no extension module) first on the path.
import vantrel_index  # noqa: F401
from helpers import INPUT_PATHS, PanicException


@pytest.fixture(scope="session")
def panic_exception():
    """The module's PanicException class (see helpers.PanicException)."""
    return PanicException


@pytest.fixture(params=INPUT_PATHS, ids=lambda path: path.__name__)
def input_path(request):
    """Runs a case on each input path: call input_path(argument) to get the
    argument as exact strs, as str subclasses, or as new equal strs."""
    return request.param


def pytest_terminal_summary(terminalreporter):
    """Names every skipped test and why, so that a run that could not have
    some data or optional package says so in its last lines."""
    skipped = terminalreporter.stats.get("skipped", [])
    if not skipped:
        return
    terminalreporter.section(f"{len(skipped)} skipped, and why")
    for report in skipped:
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
        terminalreporter.write_line(f"{report.nodeid}: {reason.removeprefix('Skipped: ')}")
