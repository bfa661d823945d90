"""Fuzzes the options of the readers' one request (load(), the ontology
builders and the annotation readers all take them by name), and the kind
an annotation file is told as (_annotation_kind): random option
names and values, of every form and of none (fuzz/values.py), with file
names whose suffixes tell a kind or do not, over small files that read.
Either an index or an exception of the documented kinds (TypeError,
ValueError, KeyError, OSError), never a crash or a panic.

Run: python3 fuzz/fuzz_load_options.py -max_total_time=60
"""

import os
import sys
import tempfile

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from vantrel_index import AncestorIndex, _native

from values import Values

NAMES = ["ontology_kind", "annotation_kind", "relations", "wang_weights", "aspect",
         "exclude_evidence", "include_not", "key", "exclude_not", "sources", "unknown",
         "per_namespace", "names", "nope", ""]
CHOICES = ["obo", "json", "csv", "gaf", "hpoa", "genes_to_phenotype", "P", "F", "C", "X", "symbol", "id", "raise",
           "skip", "part_of", "is_a", "OMIM", "IEA", "", "\x00"]
FILES = {
    "t.obo": "[Term]\nid: A\n[Term]\nid: B\nis_a: A\n",
    "t.csv": "A,A\nB,B\nB,A\n",
    "s.csv": "d1,B\nd2,A\n",
    "s.hpoa": "#x\ndatabase_id\tdisease_name\tqualifier\thpo_id\treference\tevidence\tonset\t"
              "frequency\tsex\tmodifier\taspect\tbiocuration\n"
              "OMIM:1\tOne\t\tB\tPMID:1\tIEA\t\t\t\t\tP\tHPO:x\n",
    "s.gaf": "!gaf-version: 2.2\n" + "\t".join(["DB", "G1", "SYM", "", "B", "PMID:1", "IEA", "",
                                               "P", "Name", "", "protein", "taxon:9606",
                                               "20200101", "DB"]) + "\n",
    "g.txt": "ncbi_gene_id\tgene_symbol\thpo_id\n10\tNAT2\tB\n",
}
DIRECTORY = tempfile.mkdtemp(prefix="fuzz-load-options-")
for file_name, content in FILES.items():
    with open(os.path.join(DIRECTORY, file_name), "w", encoding="utf-8") as stream:
        stream.write(content)
PATHS = [os.path.join(DIRECTORY, name) for name in FILES] + [
    os.path.join(DIRECTORY, "t.owl"), os.path.join(DIRECTORY, ".obo"), "", None, 3]
# OverflowError: an int weight beyond a double, as float() refuses it.
EXPECTED = (TypeError, ValueError, KeyError, OSError, OverflowError)


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    values = Values(provider)
    options = {}
    for _ in range(values.pick(4)):
        name = NAMES[values.pick(len(NAMES))]
        pick = values.pick(3)
        if pick == 0:
            options[name] = CHOICES[values.pick(len(CHOICES))]
        elif pick == 1:
            options[name] = [CHOICES[values.pick(len(CHOICES))] for _ in range(values.pick(3))]
        else:
            options[name] = values.any()
    ontology = PATHS[values.pick(len(PATHS))]
    annotations = PATHS[values.pick(len(PATHS))]
    route = provider.ConsumeIntInRange(0, 2)
    try:
        if route == 0:
            result = _native._load(AncestorIndex, ontology, annotations, **options)
            assert isinstance(result, AncestorIndex)
        elif route == 1:
            result = _native._read_annotations(annotations, **options)
            assert isinstance(result, (dict, tuple))
        else:
            assert _native._annotation_kind(annotations) in {
                "gaf", "hpoa", "csv", "genes_to_phenotype"}
    except EXPECTED:
        pass


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
