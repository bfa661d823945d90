"""Fuzzes the OBO reader: random bytes as an OBO file, with a random
relation selection. Either a ValueError or an index whose ancestor sets
are reflexive and closed.

Run: python3 fuzz/fuzz_obo.py -max_total_time=60
"""

import os
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    # libFuzzer comes preloaded with the sanitizer runtime (scripts/fuzz.sh).
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from vantrel_index import AncestorIndex, _native

from index_checks import check_closed, check_navigation

RELATIONS = [(), ("part_of",), ("is_a", "BFO:0000050"), ("regulates", "has_part"), ("x",)]


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    relations = RELATIONS[provider.ConsumeIntInRange(0, len(RELATIONS) - 1)]
    text = provider.ConsumeBytes(len(data))
    try:
        index = _native._from_obo(AncestorIndex, text, "fuzz.obo", relations)
    except ValueError:
        return
    terms = [line[3:].strip().split(" ")[0] for line in text.decode("utf-8", "replace").splitlines()
             if line.startswith("id:")]
    check_closed(index, terms)
    check_navigation(index, terms)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
