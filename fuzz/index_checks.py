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
