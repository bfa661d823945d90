"""Small ontologies shared by the vantrel_index tests."""

import math

import vantrel
from vantrel_index import AncestorIndex


def table_of(triples):
    return vantrel.relationships_to_closure_table(list(triples))


# X and Y share P and R; P is below R.
DIAMOND = [("X", "is_a", "P"), ("X", "is_a", "R"), ("Y", "is_a", "P"), ("Y", "is_a", "R"),
           ("P", "is_a", "R")]


def index_of(triples, predicates=None):
    return AncestorIndex.from_triples(triples, predicates)


def same_float(a, b):
    """Equal bits, NaN equal to NaN, 0.0 different from -0.0."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)
