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
