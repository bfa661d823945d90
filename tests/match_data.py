"""The example ontology as an index and its term sets, for the many-vs-many
table tests (frames, the Dask adapter and the command line)."""

import csv
import pathlib

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
CLOSURE = EXAMPLES / "closure.csv"
ASSOCIATIONS = EXAMPLES / "associations.csv"

from vantrel_index import _native

# Every measure a set method takes, and every method.
MEASURES = tuple(name for name in _native.MEASURES if name not in _native.DISTANCE_MEASURES)
METHODS = _native.METHODS


def example_sets():
    """{set id: set of terms} in file order, as vantrel.run reads them."""
    sets = {}
    with open(ASSOCIATIONS, newline="", encoding="utf-8") as stream:
        for set_id, term in csv.reader(stream):
            sets.setdefault(set_id, set()).add(term)
    return sets


def example_terms():
    with open(CLOSURE, newline="", encoding="utf-8") as stream:
        return sorted({row[0] for row in csv.reader(stream)})


def example_index():
    import vantrel_index
    return vantrel_index.AncestorIndex.from_closure_file(str(CLOSURE))


def sets_with_empty():
    """The example sets and an empty one, which scores NaN against everything."""
    sets = example_sets()
    sets["empty"] = set()
    return sets
