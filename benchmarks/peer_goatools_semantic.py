"""goatools' information content, Resnik and Lin on GO terms, as JSON.

Run by goatools' own interpreter (see check_peers.py), never imported:

    python peer_goatools_semantic.py --obo go.obo --gaf human.gaf \
        --input JOB.json --out RESULT.json

JOB.json is {"terms": [...], "pairs": [[a, b], ...]}. The DAG is is_a only
(GODag without relationships, goatools' default); the annotations every
line of human.gaf that GafReader keeps by default (ND and NOT lines
dropped), all three namespaces; TermCounts counts each gene once per term
it or a descendant is annotated to. RESULT.json holds each term's IC and
count, each namespace's total, and per pair resnik_sim, lin_sim,
most_informative_common_ancestor and deepest_common_ancestor.
"""

import argparse
import json


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--obo", required=True)
    parser.add_argument("--gaf", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.input, encoding="utf-8") as stream:
        job = json.load(stream)

    from importlib.metadata import version

    from goatools.anno.gaf_reader import GafReader
    from goatools.obo_parser import GODag
    from goatools.semantic import (TermCounts, deepest_common_ancestor, get_info_content,
                                   lin_sim, most_informative_common_ancestor, resnik_sim)

    godag = GODag(args.obo, load_obsolete=False, prt=None)
    reader = GafReader(args.gaf, godag=godag, prt=None)
    genes = {}
    for namespace in ("BP", "MF", "CC"):
        for gene, terms in reader.get_id2gos(namespace=namespace, prt=None).items():
            genes.setdefault(gene, set()).update(terms)
    counts = TermCounts(godag, genes, prt=None)

    result = {
        "peer": f"goatools {version('goatools')}",
        "totals": dict(counts.aspect_counts),
        "terms": {t: {"ic": get_info_content(t, counts), "count": counts.get_count(t)}
                  for t in job["terms"]},
        "pairs": [],
    }
    for a, b in job["pairs"]:
        result["pairs"].append({
            "a": a, "b": b,
            "resnik": resnik_sim(a, b, godag, counts),
            "lin": lin_sim(a, b, godag, counts),
            "mica": most_informative_common_ancestor([a, b], godag, counts),
            "deepest": deepest_common_ancestor([a, b], godag),
        })
    with open(args.out, "w", encoding="utf-8") as stream:
        json.dump(result, stream)


if __name__ == "__main__":
    main()
