import pytest

import vantrel
# The built package, imported before any test puts the source tree's python/
# directory (where the package has no extension module) first on the path.
import vantrel_index  # noqa: F401


@pytest.fixture(scope="session")
def panic_exception():
    """The module's PanicException class, reached through a call that fails."""
    try:
        vantrel.mrca_and_score({})
    except BaseException as error:  # noqa: B036 - the class derives from BaseException
        return type(error)
    raise AssertionError("mrca_and_score({}) did not fail")
