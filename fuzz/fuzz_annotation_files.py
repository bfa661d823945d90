"""Fuzzes the annotation readers (GAF, HPOA, set_id,term associations):
random bytes as the file, the reader and its filters picked by the input.
Either a ValueError or {str: set of str} with no empty key or term for GAF
and HPOA.

Run: python3 fuzz/fuzz_annotation_files.py -max_total_time=60
"""

import os
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from vantrel_index import _native


def check(result, nonempty):
    assert isinstance(result, dict)
    for key, terms in result.items():
        assert isinstance(key, str) and isinstance(terms, set) and terms
        assert all(isinstance(term, str) for term in terms)
        if nonempty:
            assert key and all(terms)


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    reader = provider.ConsumeIntInRange(0, 2)
    flag = provider.ConsumeBool()
    text = provider.ConsumeBytes(len(data))
    try:
        if reader == 0:
            aspect = (None, "P", "F", "C")[len(text) % 4]
            result = _native._read_gaf(text, "fuzz.gaf", aspect, ("IEA",) if flag else (), not flag, flag)
        elif reader == 1:
            result = _native._read_hpoa(text, "fuzz.hpoa", flag, ("omim",) if flag else None)
        else:
            result = _native._read_associations(text, "fuzz.csv")
    except ValueError:
        return
    check(result, reader != 2)
    if reader == 1:
        # Every disease has its source prefix; a choice of sources keeps
        # only theirs, in any case.
        prefixes = {key.partition(":")[0] for key in result}
        assert all(prefixes) and all(":" in key for key in result)
        assert not flag or {prefix.lower() for prefix in prefixes} <= {"omim"}


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
