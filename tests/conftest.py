import pytest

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
