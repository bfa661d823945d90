"""Small ontologies shared by the vantrel_index tests."""

import math
import random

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


# Measures computed over the ontology's direct edges: an index built from a
# closure (triples, a closure table or file) refuses them with ValueError.
EDGE_MEASURES = ("wang",)


def obo_of_triples(triples, terms=()):
    """OBO text whose direct edges are (child, relation, parent) triples: is_a
    lines, other relations as relationship lines; every term named, and
    every term of `terms`, gets a stanza."""
    import collections
    lines = collections.defaultdict(list)
    for term in terms:
        lines[term]
    for child, relation, parent in triples:
        lines[parent]
        lines[child].append(f"is_a: {parent}" if relation == "is_a"
                            else f"relationship: {relation} {parent}")
    return "format-version: 1.2\n\n" + "".join(
        f"[Term]\nid: {term}\n" + "".join(f"{line}\n" for line in body) + "\n"
        for term, body in lines.items())


def index_of_obo(text, relations=("part_of",), **options):
    """An index read by from_obo from OBO text (through a temporary file)."""
    import os
    import tempfile
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "ontology.obo")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(text)
        return AncestorIndex.from_obo(path, relations=relations, **options)


def edge_index_of(triples, terms=(), **options):
    """The triples' ontology (and the terms of `terms`) as an index with
    direct edges (from OBO), so that every measure, wang among them, can
    score it."""
    return index_of_obo(obo_of_triples(triples, terms), **options)


def random_dag_triples(seed, size, part_of=0.3):
    """A random DAG's direct edges over terms T:000..: each term gets up to
    three parents among the terms before it, part_of for about `part_of` of
    the edges and is_a otherwise (so some terms reach an ancestor by both)."""
    import random
    rng = random.Random(seed)
    names = [f"T:{i:03d}" for i in range(size)]
    triples = []
    for i, name in enumerate(names):
        for parent in rng.sample(names[:i], min(i, rng.randrange(4) if i else 0)):
            triples.append((name, "part_of" if rng.random() < part_of else "is_a", parent))
    return names, triples


def random_table(seed, size):
    """A random DAG's closure table under is_a, part_of added for some
    pairs; some terms list themselves, others do not, and owl:Thing is
    everybody's ancestor."""
    rng = random.Random(seed)
    names = [f"T:{i:03d}" for i in range(size)]
    ancestors = {}
    for i, name in enumerate(names):
        found = {"owl:Thing"} | ({name} if rng.random() < 0.8 else set())
        for parent in rng.sample(names[:i], min(i, rng.randrange(3))):
            found |= {parent} | ancestors[parent]
        ancestors[name] = found
    table = {}
    for name, found in ancestors.items():
        part = {a for a in found if rng.random() < 0.2}
        table[name] = {"is_a": found - part, "part_of": part} if part else {"is_a": found}
    return names, table
