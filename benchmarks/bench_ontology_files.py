"""Reading the HPO release: vantrel_index's readers against what a user
would write instead (fastobo or json plus a closure in Python, a
tab-splitting loop, IC counted in dicts), interleaved in one process, and
the peer hpo3's whole load (parse, annotations, IC) in fresh processes.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_ontology_files.py
Figures are medians; on a shared machine they are noisy.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import compare, format_seconds, time_call  # noqa: E402
from data_builders.real_data import hpo_dir, run_peer  # noqa: E402

import vantrel_index  # noqa: E402
from vantrel_index import AncestorIndex  # noqa: E402

PURL = "http://purl.obolibrary.org/obo/"


def closure_of(parents):
    """{term: term and its ancestors}, memoised depth first."""
    done = {}

    def visit(term):
        found = done.get(term)
        if found is None:
            found = {term}
            for parent in parents[term]:
                found |= visit(parent)
            done[term] = found
        return found

    sys.setrecursionlimit(10000)
    for term in parents:
        visit(term)
    return done


def python_obo(path):
    import fastobo

    parents, alt_ids = {}, {}
    for frame in fastobo.load(path):
        if not isinstance(frame, fastobo.term.TermFrame):
            continue
        term, obsolete, found = str(frame.id), False, []
        for clause in frame:
            if isinstance(clause, fastobo.term.IsAClause):
                found.append(str(clause.term))
            elif isinstance(clause, fastobo.term.IsObsoleteClause):
                obsolete = clause.obsolete
            elif isinstance(clause, fastobo.term.AltIdClause):
                alt_ids[str(clause.alt_id)] = term
        if not obsolete:
            parents[term] = found
    return closure_of(parents), alt_ids


def curie(iri):
    return iri[len(PURL):].replace("_", ":", 1) if iri.startswith(PURL) else iri


def python_json(path):
    with open(path, encoding="utf-8") as handle:
        graph = json.load(handle)["graphs"][0]
    live = {curie(n["id"]) for n in graph["nodes"]
            if n.get("type") == "CLASS" and not n.get("meta", {}).get("deprecated")}
    parents = {term: [] for term in live}
    for edge in graph["edges"]:
        subject = curie(edge["sub"])
        if edge["pred"] == "is_a" and subject in live:
            parents[subject].append(curie(edge["obj"]))
    return closure_of(parents)


def python_hpoa(path):
    diseases = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            if line.startswith(("#", "database_id")):
                continue
            fields = line.rstrip("\n").split("\t")
            if fields[2] == "NOT" or not fields[0].startswith("OMIM:"):
                continue
            diseases.setdefault(fields[0], set()).add(fields[3])
    return diseases


def python_ic(closure, diseases):
    counts = {}
    for terms in diseases.values():
        for term in set().union(*(closure[t] for t in terms)):
            counts[term] = counts.get(term, 0) + 1
    total = len(diseases)
    return {term: -math.log2(count / total) for term, count in counts.items()}


def main():
    data = hpo_dir()
    obo, hp_json, hpoa = str(data / "hp.obo"), str(data / "hp.json"), str(data / "phenotype.hpoa")
    print(f"HPO files in {data}; medians of interleaved runs (noisy on a shared machine)")
    compare("from_obo(hp.obo) vs fastobo + closure", lambda: AncestorIndex.from_obo(obo),
            lambda: python_obo(obo), repeats=5)
    compare("from_obographs_json(hp.json) vs json + closure",
            lambda: AncestorIndex.from_obographs_json(hp_json), lambda: python_json(hp_json), repeats=5)
    compare("read_hpoa(OMIM) vs a splitting loop",
            lambda: vantrel_index.read_hpoa(hpoa, sources={"OMIM"}), lambda: python_hpoa(hpoa), repeats=5)
    index = AncestorIndex.from_obo(obo)
    diseases = vantrel_index.read_hpoa(hpoa, sources={"OMIM"})
    closure, _ = python_obo(obo)
    compare("with_annotation_ic(8,359 OMIM) vs dict counting",
            lambda: index.with_annotation_ic(diseases), lambda: python_ic(closure, diseases), repeats=5)

    ours = sorted(time_call(lambda: vantrel_index.load(obo, hpoa, sources={"OMIM"}), 1) for _ in range(5))[2]
    try:
        peer = run_peer("load", repeats=5)["median_seconds"]
    except Exception as error:  # noqa: BLE001 - the peer is optional here
        print(f"peer hpo3 not run: {error}")
        return
    print(f"{'load(hp.obo, phenotype.hpoa) vs hpo3 Ontology()':<48} vantrel {format_seconds(ours):>10}   "
          f"hpo3   {format_seconds(peer):>10}   x{peer / ours:6.2f}")


if __name__ == "__main__":
    main()
