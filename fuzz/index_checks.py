"""Checks of an index that every ontology reader's fuzz target makes."""


def check_closed(index, names):
    """Every known term's ancestor set holds its ancestors' ancestor sets.
    Names that are not str, or that the index does not know, are skipped."""
    for term in names:
        if not isinstance(term, str) or term not in index:
            continue
        ancestors = index.ancestors(term)
        for ancestor in ancestors:
            assert index.ancestors(ancestor) <= ancestors, (term, ancestor)


def check_navigation(index, names):
    """Records, name search and navigation agree with the ancestor sets for
    every known name: a term's parents are among its ancestors, it is a
    child of each of them and among their descendants, and its depth is one
    more than its deepest parent's."""
    for term in names:
        if not isinstance(term, str) or term not in index:
            continue
        record = index.term(term)
        assert record.id in index and not record.is_obsolete
        if record.name is not None:
            assert record.id in index.find(record.name)
        parents = index.parents(term)
        assert parents <= index.ancestors(term) - {record.id}
        for parent in parents:
            assert record.id in index.children(parent)
            assert record.id in index.descendants(parent)
        depths = [index.depth(parent) for parent in parents]
        assert index.depth(term) == (max(depths) + 1 if depths else 0)
        assert {parent for parent, _ in index.parent_edges(term)} == parents


def check_wang(index, names, limit=8):
    """wang over the direct edges, on up to `limit` known names: 1.0 for a
    term itself, symmetric to the bit, in [0, 1], and pairwise gives the
    single calls' bits."""
    import math
    import struct

    known = []
    for term in names:
        if isinstance(term, str) and term in index and index.term(term).id not in known:
            known.append(index.term(term).id)
        if len(known) == limit:
            break
    matrix = index.pairwise(known, measure="wang", threads=2)
    for i, a in enumerate(known):
        assert index.wang(a, a) == 1.0
        for j, b in enumerate(known):
            score = index.wang(a, b)
            assert not math.isnan(score) and 0.0 <= score <= 1.0 + 1e-12, (a, b, score)
            assert struct.pack("<d", score) == struct.pack("<d", index.wang(b, a)), (a, b)
            assert struct.pack("<d", score) == struct.pack("<d", matrix[i, j]), (a, b)
