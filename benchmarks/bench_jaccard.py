"""jaccard_similarity against len(a & b) / len(a | b)."""

import random

import vantrel
from harness import compare


def ontology_ids(count, rng, prefix="HP"):
    return [f"{prefix}:{n:07d}" for n in rng.sample(range(10_000_000), count)]


def main():
    rng = random.Random(7)
    print("jaccard_similarity(a, b) vs len(a & b) / len(a | b)")
    for size in (10, 1_000, 100_000):
        pool = ontology_ids(size * 3 // 2, rng)
        # Half overlap; separate str objects per set, as when read from files.
        a = {"".join(term) for term in pool[:size]}
        b = {"".join(term) for term in pool[size // 2 : size // 2 + size]}
        compare(f"{size:>7} terms per set", lambda: vantrel.jaccard_similarity(a, b),
                lambda: len(a & b) / len(a | b))


if __name__ == "__main__":
    main()
