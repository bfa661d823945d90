"""Ontologies the explanation tests share: a random DAG and a named
diamond written as OBO."""

import random

from index_helpers import edge_index_of, index_of
from vantrel_index import AncestorIndex


def random_triples(seed, count=120):
    rng = random.Random(seed)
    triples = []
    for child in range(1, count):
        for parent in rng.sample(range(child), min(child, rng.choice([1, 1, 2]))):
            triples.append((f"T{child}", "is_a", f"T{parent}"))
    return triples


RANDOM_INDEX = index_of(random_triples(4))
# The same ontology with its direct edges, for the measures over edges.
RANDOM_EDGE_INDEX = edge_index_of(random_triples(4))
TERMS = sorted({term for triple in random_triples(4) for term in triple[::2]})


NAMED_DIAMOND = """format-version: 1.2

[Term]
id: R

[Term]
id: P
name: pee
is_a: R

[Term]
id: X
name: ex
is_a: P

[Term]
id: Y
name: why
is_a: P

[Term]
id: Z
name: z\u00e9d
is_a: R
"""


def named_diamond(directory):
    path = directory / "diamond.obo"
    path.write_text(NAMED_DIAMOND, encoding="utf-8")
    return AncestorIndex.from_obo(path)
