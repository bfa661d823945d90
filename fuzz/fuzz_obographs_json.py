"""Fuzzes the OBO Graphs JSON reader: random bytes as the document (the
seed corpus holds a small valid one to mutate), written in a form of the
input layer (fuzz/input_forms.py), with a random relation selection.
Either a ValueError or an index whose ancestor sets are closed; gzip forms
read exactly as the plain file.

Run: python3 fuzz/fuzz_obographs_json.py -max_total_time=60
"""

import json
import os
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from vantrel_index import AncestorIndex, _native

from index_checks import check_closed, check_navigation, check_wang
from input_forms import outcome, pick_form, same_as_plain, written

PURL = "http://purl.obolibrary.org/obo/"


def node_names(text):
    """The names the index may know: node ids, as CURIEs where the reader
    makes them ones (a good enough guess; unknown names are skipped)."""
    try:
        document = json.loads(text)
        graphs = document["graphs"] if "graphs" in document else [document]
        ids = [node["id"] for graph in graphs for node in graph.get("nodes") or []]
    except Exception:  # noqa: BLE001 - any shape the decoder or lookups reject
        return []
    names = []
    for name in ids:
        if isinstance(name, str) and name.startswith(PURL) and "_" in name[len(PURL):]:
            name = name[len(PURL):].replace("_", ":", 1)
        names.append(name)
    return names


RELATIONS = [(), ("part_of",), ("http://purl.obolibrary.org/obo/BFO_0000050",), ("x",)]
WEIGHTS = {"is_a": 0.8, "part_of": 0.6}


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    relations = RELATIONS[provider.ConsumeIntInRange(0, len(RELATIONS) - 1)]
    form = pick_form(provider)
    text = provider.ConsumeBytes(len(data))

    def read(path):
        return _native._load(AncestorIndex, path, ontology_kind="json", relations=relations,
                             wang_weights=WEIGHTS)

    index = outcome(read, written(text, "fuzz.json", form))
    if form[0] in ("gzip", "gzip-members") and same_as_plain(form, text):
        plain = outcome(read, written(text, "fuzz.json"))
        assert (plain == index if isinstance(plain, tuple) else
                isinstance(index, AncestorIndex) and plain._to_bytes() == index._to_bytes())
    if isinstance(index, tuple):
        assert index[1] is ValueError
        return
    if form[0] in ("plain", "gzip", "gzip-members"):
        names = node_names(text)
        check_closed(index, names)
        check_navigation(index, names)
        check_wang(index, names)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
