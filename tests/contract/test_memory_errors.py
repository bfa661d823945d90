"""Running out of memory anywhere in a call raises MemoryError, never the
panic exception."""

import pytest

import vantrel
from batch_helpers import write

_testcapi = pytest.importorskip("_testcapi")


def test_run_out_of_memory_while_making_records(tmp_path):
    associations = write(tmp_path, "a.csv", "".join(f"s{n},T{n % 3}\n" for n in range(8))
                         + "set1,T1\n")
    closure = write(tmp_path, "c.csv", "T0,A\nT1,A\nT1,B\nT2,B\n")
    expected = len(vantrel.run(associations, closure))
    outcomes = []
    # Fail the n-th Python allocation alone: the result list, then each
    # record in turn. Nothing else may allocate while the hook is set.
    for start in range(expected + 3):
        result = None
        _testcapi.set_nomemory(start, start + 1)
        try:
            result = vantrel.run(associations, closure)
        except MemoryError:
            pass
        finally:
            _testcapi.remove_mem_hooks()
        outcomes.append("MemoryError" if result is None else len(result))
    assert "MemoryError" in outcomes
    assert set(outcomes) <= {"MemoryError", expected}
