"""An ontology-shaped closure for benchmarks.

A random DAG of about 30,000 terms ("GO:0008150"-style identifiers) under one
root, "owl:Thing", about 12 levels deep, each term with 1 to 3 parents on
earlier levels. Each edge is an is-a or a part-of edge. The transitive
closure is listed as (term, predicate, ancestor) triples: an ancestor
reachable through is-a edges alone is listed under IS_A, one reachable only
through paths with a part-of edge under PART_OF. Deterministic for a seed.
"""

import random

ROOT = "owl:Thing"
IS_A = "rdfs:subClassOf"
PART_OF = "BFO:0000050"


def ontology_edges(terms=30_000, depth=12, seed=1, part_of_share=0.055, far_share=0.05):
    """Returns (identifiers by level, {term: [(parent, predicate), ...]})."""
    rng = random.Random(seed)
    numbers = rng.sample(range(1, 10_000_000), terms)
    # Levels widen with depth, as ontologies do.
    weights = [1.45**level for level in range(1, depth + 1)]
    scale = terms / sum(weights)
    sizes = [max(1, round(w * scale)) for w in weights]
    sizes[-1] += terms - sum(sizes)
    levels, start = [], 0
    for size in sizes:
        levels.append([f"GO:{n:07d}" for n in numbers[start : start + size]])
        start += size

    parents, children = {}, {ROOT: []}
    for depth_index, level in enumerate(levels):
        for term in level:
            children[term] = []
            if depth_index == 0:
                parents[term] = [(ROOT, IS_A)]
                children[ROOT].append(term)
                continue
            # First parent on the level just above. Further parents are
            # mostly siblings of the first one, so that ancestor sets overlap
            # as in real ontologies; now and then one from anywhere above.
            first = rng.choice(levels[depth_index - 1])
            chosen = {first}
            for _ in range(rng.choices((0, 1, 2), weights=(50, 35, 15))[0]):
                if rng.random() < far_share:
                    chosen.add(rng.choice(levels[rng.randrange(depth_index)]))
                else:
                    grandparent = rng.choice(parents[first])[0]
                    chosen.add(rng.choice(children[grandparent]))
            parents[term] = [
                (parent, PART_OF if rng.random() < part_of_share else IS_A)
                for parent in sorted(chosen)
            ]
            for parent in chosen:
                children[parent].append(term)
    return levels, parents


def closure_triples(terms=30_000, depth=12, seed=1, part_of_share=0.055, far_share=0.05):
    """The closure as a list of (subject, predicate, object) tuples, grouped
    by subject. Every identifier is one str object shared by its triples."""
    levels, parents = ontology_edges(terms, depth, seed, part_of_share, far_share)
    by_is_a, by_any = {ROOT: frozenset()}, {ROOT: frozenset()}
    triples = []
    for level in levels:
        for term in level:
            any_path, is_a_path = set(), set()
            for parent, predicate in parents[term]:
                any_path.add(parent)
                any_path |= by_any[parent]
                if predicate == IS_A:
                    is_a_path.add(parent)
                    is_a_path |= by_is_a[parent]
            by_any[term], by_is_a[term] = frozenset(any_path), frozenset(is_a_path)
            triples.extend((term, IS_A, ancestor) for ancestor in sorted(is_a_path))
            triples.extend((term, PART_OF, ancestor) for ancestor in sorted(any_path - is_a_path))
    return triples


def closure_table(triples):
    """The closure table a Python user would build from the triples."""
    table = {}
    for subject, predicate, obj in triples:
        table.setdefault(subject, {}).setdefault(predicate, set()).add(obj)
    return table


if __name__ == "__main__":
    triples = closure_triples()
    subjects = {s for s, _, _ in triples}
    part_of = sum(1 for _, p, _ in triples if p == PART_OF)
    print(f"{len(subjects)} subjects, {len(triples)} triples, "
          f"{part_of / len(triples):.3f} of them part-of only")
