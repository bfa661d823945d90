"""Fuzzes the annotation readers (GAF, HPOA, genes_to_phenotype, set_id,term
associations):
random bytes as the file, written in a form of the input layer
(fuzz/input_forms.py), the reader and its filters picked by the input.
Either a ValueError or {str: set of str} with no empty key or term for GAF
HPOA and genes_to_phenotype; the forms whose content is the bytes themselves read exactly as
the plain file.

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

from input_forms import SAME_AS_PLAIN, outcome, pick_form, same_as_plain, written


def check(result, nonempty):
    assert isinstance(result, dict)
    for key, terms in result.items():
        assert isinstance(key, str) and isinstance(terms, set) and terms
        assert all(isinstance(term, str) for term in terms)
        if nonempty:
            assert key and all(terms)


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    reader = provider.ConsumeIntInRange(0, 3)
    flag = provider.ConsumeBool()
    form = pick_form(provider)
    text = provider.ConsumeBytes(len(data))
    if reader == 0:
        aspect = (None, "P", "F", "C")[len(text) % 4]
        name, options = "fuzz.gaf", {"annotation_kind": "gaf", "aspect": aspect,
                                     "exclude_evidence": ("IEA",) if flag else (),
                                     "include_not": not flag, "key": "id" if flag else "symbol"}
    elif reader == 1:
        name, options = "fuzz.hpoa", {"annotation_kind": "hpoa", "exclude_not": flag,
                                      "sources": ("omim",) if flag else None}
    elif reader == 2:
        name, options = "fuzz.csv", {"annotation_kind": "csv"}
    else:
        # Named .txt as HPO names it: the kind told by the header, when it is one.
        name, options = "fuzz.txt", {"key": "symbol" if flag else "id"}

    def read(path):
        return _native._read_annotations(path, **options)

    result = outcome(read, written(text, name, form))
    if same_as_plain(form, text):
        assert result == outcome(read, written(text, name))
    if isinstance(result, tuple):
        assert result[1] is ValueError
        return
    if reader == 3:
        # Read as genes_to_phenotype: keyed by NCBI gene id (prefixed) unless
        # by symbol.
        assert flag or all(":" in key for key in result)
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
