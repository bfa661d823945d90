"""Realistic input files for the batch run, generated once and cached.

- closure.csv: an ontology-shaped closure, about 30,000 terms in a random
  DAG (depth about 12, one to three parents), each term listed with every
  ancestor and itself: about 20 ancestors per term, about 550,000 rows.
- associations.csv: about 19,000 named term sets ("set1" among them) of 1 to
  150 terms, most under 10.
- associations_x10.csv: the same shape with ten times as many sets.

Everything follows from a fixed seed. Files are written to
$VANTREL_BENCH_DIR, or to a directory under the system's temporary
directory, and reused while they exist. Run this module to (re)write them
and print their sizes.
"""

import os
import pathlib
import random
import sys
import tempfile

SEED = 20240611
TERMS = 30_000
DEPTH = 12
SETS = 19_000
EXTRA_PARENTS = (0,) * 17 + (1, 1, 2)
VERSION = 1  # bump when the shape changes, so cached files are remade


def data_dir():
    root = os.environ.get("VANTREL_BENCH_DIR")
    base = pathlib.Path(root) if root else pathlib.Path(tempfile.gettempdir()) / "vantrel-bench"
    path = base / f"v{VERSION}-{SEED}"
    path.mkdir(parents=True, exist_ok=True)
    return path


def _term_ids(rng, count):
    return [f"HP:{n:07d}" for n in rng.sample(range(1, 10_000_000), count)]


def make_ontology(rng):
    """term -> its ancestors, the term itself included."""
    ids = _term_ids(rng, TERMS)
    # Level sizes grow with depth, as in real ontologies: few general terms,
    # many specific ones.
    weights = [1.25 ** level for level in range(1, DEPTH + 1)]
    scale = (TERMS - 1) / sum(weights)
    levels = [[ids[0]]]
    start = 1
    for level, weight in enumerate(weights, 1):
        size = max(1, round(weight * scale)) if level < DEPTH else TERMS - start
        levels.append(ids[start:start + size])
        start += size
    ancestors = {ids[0]: {ids[0]}}
    for level in range(1, len(levels)):
        for term in levels[level]:
            # One parent on the level above; now and then one or two more
            # from the three levels above.
            parents = {rng.choice(levels[level - 1])}
            for _ in range(rng.choice(EXTRA_PARENTS)):
                parents.add(rng.choice(levels[rng.randrange(max(0, level - 3), level)]))
            found = {term}
            for parent in parents:
                found |= ancestors[parent]
            ancestors[term] = found
    return ancestors


def _set_size(rng):
    return min(150, max(1, int(rng.lognormvariate(1.5, 0.9))))


def write_closure(path, ancestors):
    with open(path, "w", encoding="utf-8", newline="") as stream:
        for term, found in ancestors.items():
            stream.writelines(f"{term},{ancestor}\n" for ancestor in sorted(found))


def write_associations(path, rng, terms, count):
    with open(path, "w", encoding="utf-8", newline="") as stream:
        for index in range(1, count + 1):
            set_id = "set1" if index == 1 else f"MONDO:{index:07d}"
            stream.writelines(f"{set_id},{term}\n"
                              for term in rng.sample(terms, _set_size(rng)))


def ensure_files():
    """Paths of (associations, associations x10, closure), written if missing."""
    directory = data_dir()
    closure = directory / "closure.csv"
    associations = directory / "associations.csv"
    associations_x10 = directory / "associations_x10.csv"
    if not all(path.exists() for path in (closure, associations, associations_x10)):
        rng = random.Random(SEED)
        ancestors = make_ontology(rng)
        terms = list(ancestors)
        for path, count in ((associations, SETS), (associations_x10, 10 * SETS)):
            partial = path.with_suffix(".partial")
            write_associations(partial, rng, terms, count)
            partial.replace(path)
        partial = closure.with_suffix(".partial")
        write_closure(partial, ancestors)
        partial.replace(closure)
    return str(associations), str(associations_x10), str(closure)


def describe(path):
    rows = 0
    keys = set()
    with open(path, encoding="utf-8") as stream:
        for line in stream:
            rows += 1
            keys.add(line.split(",", 1)[0])
    size = os.path.getsize(path)
    return f"{path}: {rows:,} rows, {len(keys):,} keys, {size / 1e6:.1f} MB"


def main():
    if "--force" in sys.argv:
        for path in data_dir().glob("*.csv"):
            path.unlink()
    for path in ensure_files():
        print(describe(path))


if __name__ == "__main__":
    main()
