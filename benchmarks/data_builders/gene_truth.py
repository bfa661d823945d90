"""Curated gene relations that GO did not make: shared Pfam families, EC
numbers and KEGG pathways of human genes, from org.Hs.eg.sqlite (Debian's
r-bioc-org.hs.eg.db 3.16.0), and seeded samples of gene pairs that share
one or share none.

- Pfam: UniProt's Pfam families of each gene (UniProt 2022-09-23); rows
  without a family are left out.
- EC: KEGG's EC numbers (KEGG GENOME 2011-03-15), complete four-level
  numbers only ("1.1.1.-" says too little to call two genes alike).
- KEGG: KEGG pathways (same release) without the global maps 011xx and
  012xx ("Metabolic pathways" alone holds 1,130 genes, and sharing it says
  little more than that both genes are enzymes).

Genes are keyed by their Entrez id, as human.gaf's column 2 (read_gaf with
key="id") keys them.
"""

from __future__ import annotations

import datetime
import random
import sqlite3
from math import comb
from typing import Dict, List, Sequence, Set, Tuple

from go_files import _org_sqlite, go_target

# Each truth: the SQL that lists (Entrez id, label) rows.
QUERIES = {
    "Pfam": "SELECT g.gene_id, p.pfam_id FROM pfam p JOIN genes g USING (_id) "
            "WHERE p.pfam_id IS NOT NULL",
    "EC": "SELECT g.gene_id, e.ec_number FROM ec e JOIN genes g USING (_id) "
          "WHERE e.ec_number NOT LIKE '%-%'",
    "KEGG": "SELECT g.gene_id, k.path_id FROM kegg k JOIN genes g USING (_id) "
            "WHERE k.path_id NOT LIKE '011%' AND k.path_id NOT LIKE '012%'",
}
# The metadata rows that date each truth's source.
SOURCE_DATES = {"Pfam": "UPSOURCEDATE", "EC": "KEGGSOURCEDATE", "KEGG": "KEGGSOURCEDATE"}

Pair = Tuple[str, str]


def truths() -> Dict[str, Dict[str, Set[str]]]:
    """{truth: {Entrez id: its labels}} for Pfam, EC and KEGG."""
    db = sqlite3.connect(str(_org_sqlite(go_target())))
    try:
        result = {}
        for name, query in QUERIES.items():
            labels: Dict[str, Set[str]] = {}
            for gene, label in db.execute(query):
                labels.setdefault(gene, set()).add(label)
            result[name] = labels
        return result
    finally:
        db.close()


def source_versions() -> Dict[str, str]:
    """The release each truth and the GO annotations come from."""
    db = sqlite3.connect(str(_org_sqlite(go_target())))
    try:
        meta = dict(db.execute("SELECT name, value FROM metadata"))
    finally:
        db.close()
    versions = {name: _iso_date(meta[key]) for name, key in SOURCE_DATES.items()}
    versions["GO"] = meta["GOSOURCEDATE"]
    versions["gene2go"] = _iso_date(meta["GOEGSOURCEDATE"])
    return versions


def _iso_date(text: str) -> str:
    """The database's dates ("2011-Mar15", "Fri Sep 23 16:26:35 2022") as
    YYYY-MM-DD."""
    for form in ("%Y-%b%d", "%a %b %d %H:%M:%S %Y"):
        try:
            return datetime.datetime.strptime(text, form).strftime("%Y-%m-%d")
        except ValueError:
            pass
    return text


def sample_pairs(labels: Dict[str, Set[str]], genes: Sequence[str], count: int,
                 seed: int) -> Tuple[List[Pair], List[Pair], Dict[str, object]]:
    """`count` distinct pairs of `genes` sharing a label and `count` sharing
    none, each drawn uniformly from its kind (fewer where fewer exist), and
    figures about the draw.

    Positives: a label drawn in proportion to its number of pairs, then a
    pair within it, kept with probability 1 / (labels the pair shares), so
    a pair sharing three families is no likelier than one sharing one.
    Negatives: two of `genes` drawn at random, kept if they share nothing.
    Both come from the genes that have a label, so that neither kind is
    richer in annotation by construction."""
    rng = random.Random(seed)
    genes = sorted(g for g in genes if labels.get(g))
    members: Dict[str, List[str]] = {}
    for gene in genes:
        for label in labels[gene]:
            members.setdefault(label, []).append(gene)
    groups = sorted((label, sorted(m)) for label, m in members.items() if len(m) > 1)
    weights = [comb(len(m), 2) for _, m in groups]
    shared = lambda a, b: len(labels[a] & labels[b])  # noqa: E731

    if sum(weights) <= 2 * count:  # few enough to list them all
        every = sorted({tuple(sorted(p)) for _, m in groups for p in _all_pairs(m)})
        positives = rng.sample(every, min(count, len(every)))
    else:
        chosen: Set[Pair] = set()
        positives = []
        for _ in range(_attempts(count)):
            if len(positives) == count:
                break
            (_, group), = rng.choices(groups, weights)
            a, b = sorted(rng.sample(group, 2))
            if (a, b) not in chosen and rng.random() < 1.0 / shared(a, b):
                chosen.add((a, b))
                positives.append((a, b))

    taken: Set[Pair] = set()
    negatives = []
    for _ in range(_attempts(count)):
        if len(negatives) == count or len(genes) < 2:
            break
        a, b = sorted(rng.sample(genes, 2))
        if (a, b) not in taken and not shared(a, b):
            taken.add((a, b))
            negatives.append((a, b))

    top_label, top_share = _largest_label(positives, labels)
    return positives, negatives, {"genes": len(genes), "labels": len(groups),
                                  "largest_label": top_label, "largest_label_share": top_share}


def _attempts(count: int) -> int:
    """Draws allowed before a sample stops short: where too few pairs of a
    kind exist, the sample holds those found rather than looping on."""
    return 1000 * count + 100_000


def _all_pairs(group: List[str]):
    for i, a in enumerate(group):
        for b in group[i + 1:]:
            yield a, b


def _largest_label(pairs: List[Pair], labels: Dict[str, Set[str]]) -> Tuple[str, float]:
    """The label most positive pairs share, and their share of the pairs."""
    counts: Dict[str, int] = {}
    for a, b in pairs:
        for label in labels[a] & labels[b]:
            counts[label] = counts.get(label, 0) + 1
    if not counts:
        return "", 0.0
    label = max(sorted(counts), key=counts.get)
    return label, counts[label] / len(pairs)
