"""Fuzzes the OBO reader: random bytes as an OBO file, written in a form of
the input layer (fuzz/input_forms.py: gzip, members, byte order mark, CR
line ends), with a random relation selection. Either a ValueError or an
index whose ancestor sets are reflexive and closed; the forms whose content
is the bytes themselves read exactly as the plain file.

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

from index_checks import check_closed, check_navigation, check_wang
from input_forms import SAME_AS_PLAIN, outcome, pick_form, same_as_plain, written

RELATIONS = [(), ("part_of",), ("is_a", "BFO:0000050"), ("regulates", "has_part"), ("x",)]
WEIGHTS = {"is_a": 0.8, "part_of": 0.6}


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    relations = RELATIONS[provider.ConsumeIntInRange(0, len(RELATIONS) - 1)]
    form = pick_form(provider)
    text = provider.ConsumeBytes(len(data))

    def read(path):
        return _native._load(AncestorIndex, path, ontology_kind="obo", relations=relations,
                             wang_weights=WEIGHTS)

    index = outcome(read, written(text, "fuzz.obo", form))
    if same_as_plain(form, text):
        plain = outcome(read, written(text, "fuzz.obo"))
        assert (plain == index if isinstance(plain, tuple) else
                isinstance(index, AncestorIndex) and plain._to_bytes() == index._to_bytes())
    if isinstance(index, tuple):
        assert index[1] is ValueError
        return
    if form[0] not in SAME_AS_PLAIN and form[0] != "plain":
        return
    terms = [line[3:].strip().split(" ")[0] for line in text.decode("utf-8", "replace").splitlines()
             if line.startswith("id:")]
    check_closed(index, terms)
    check_navigation(index, terms)
    check_wang(index, terms)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
