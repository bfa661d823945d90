"""Writes closure.csv from ontology.csv: every term with each of its
ancestors, itself included (reflexive records), one (term, ancestor) record
per line.

ontology.csv lists (term, parent, label) records; a term with several
parents has one record per parent, and the root has an empty parent.

Run from anywhere: python3 examples/make_closure.py
"""

import csv
from pathlib import Path

HERE = Path(__file__).resolve().parent


def read_parents(path):
    parents = {}
    with open(path, newline="", encoding="utf-8") as stream:
        for term, parent, _label in csv.reader(stream):
            parents.setdefault(term, set())
            if parent:
                parents[term].add(parent)
    return parents


def ancestors(term, parents, known):
    if term not in known:
        found = {term}
        for parent in parents[term]:
            found |= ancestors(parent, parents, known)
        known[term] = found
    return known[term]


def main():
    parents = read_parents(HERE / "ontology.csv")
    known = {}
    with open(HERE / "closure.csv", "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream, lineterminator="\n")
        for term in sorted(parents):
            for ancestor in sorted(ancestors(term, parents, known)):
                writer.writerow((term, ancestor))


if __name__ == "__main__":
    main()
