"""The example ontology as an index and its term sets, for the many-vs-many
table tests (frames, the Dask adapter and the command line)."""

import csv
import pathlib

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
CLOSURE = EXAMPLES / "closure.csv"
ASSOCIATIONS = EXAMPLES / "associations.csv"
ONTOLOGY = EXAMPLES / "ontology.csv"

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


def example_obo():
    """The example ontology (examples/ontology.csv: term, parent, label) as
    OBO text: its direct is_a edges and names."""
    stanzas = {}
    with open(ONTOLOGY, newline="", encoding="utf-8") as stream:
        for term, parent, label in csv.reader(stream):
            lines = stanzas.setdefault(term, [f"name: {label}"])
            if parent:
                lines.append(f"is_a: {parent}")
    return "format-version: 1.2\n\n" + "".join(
        f"[Term]\nid: {term}\n" + "".join(f"{line}\n" for line in lines) + "\n"
        for term, lines in stanzas.items())


def example_edge_index():
    """The example ontology read from OBO: the terms, ancestors and IC of
    example_index() (closure.csv is that file's reflexive is_a closure), and
    the direct edges the measures over edges (wang) need."""
    from index_helpers import index_of_obo
    return index_of_obo(example_obo(), relations=())


def example_index_for(measure, closure_index, edge_index):
    """The index a test of `measure` scores with: the one with direct edges
    for a measure over edges, else the closure file's."""
    from index_helpers import EDGE_MEASURES
    return edge_index if measure in EDGE_MEASURES else closure_index


def sets_with_empty():
    """The example sets and an empty one, which scores NaN against everything."""
    sets = example_sets()
    sets["empty"] = set()
    return sets
