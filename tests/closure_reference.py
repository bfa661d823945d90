"""Plain-Python statements of the closure measures, for comparison."""

import math


def expand(table, term, predicates):
    expansion = set()
    for predicate, objects in table.get(term, {}).items():
        if predicates is None or predicate in predicates:
            expansion |= objects
    return expansion


def semantic_jaccard(table, entity1, entity2, predicates=None):
    a, b = expand(table, entity1, predicates), expand(table, entity2, predicates)
    union = len(a | b)
    return len(a & b) / union if union else math.nan


def max_information_content(table, entity1, entity2, predicates=None):
    counts, total = {}, 0
    for entry in table.values():
        for predicate, objects in entry.items():
            if predicates is None or predicate in predicates:
                total += len(objects)
                for term in objects:
                    counts[term] = counts.get(term, 0) + 1
    common = expand(table, entity1, predicates) & expand(table, entity2, predicates)
    common.discard("owl:Thing")
    best = 0.0
    for term in common:
        value = -math.log2(float(counts[term]) / float(total))
        if value > best:
            best = value
    return best
