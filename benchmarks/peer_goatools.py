"""Runs goatools' enrichment on studies of one population and prints JSON.

Run by the peer's own interpreter (see bench_enrichment.py), never imported:

    python peer_goatools.py --obo go.obo --gaf human.gaf --input JOB.json
                            [--repeats 1] [--out RESULTS.json]

JOB.json is {"studies": {name: [gene ids]}, "alternatives": [...]}. The
population is every gene with a biological-process line (GafReader's
defaults: ND and NOT lines dropped, terms outside the DAG dropped), keyed
by DB Object ID; the DAG is is_a only (GODag without relationships), so
propagation is over is_a, goatools' default. Per alternative one
GOEnrichmentStudy is built (timed: `prepare_seconds`) and each study run
`repeats` times (`seconds`). --out receives, per alternative and study,
{term: [study_count, study_n, pop_count, pop_n, p_uncorrected, p_fdr_bh]}.
"""

import argparse
import json
import statistics
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--obo", required=True)
    parser.add_argument("--gaf", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--repeats", type=int, default=1)
    parser.add_argument("--out")
    args = parser.parse_args()
    with open(args.input, encoding="utf-8") as stream:
        job = json.load(stream)

    from goatools.anno.gaf_reader import GafReader
    from goatools.go_enrichment import GOEnrichmentStudy
    from goatools.obo_parser import GODag

    start = time.perf_counter()
    godag = GODag(args.obo, load_obsolete=False, prt=None)
    genes = GafReader(args.gaf, godag=godag, prt=None).get_id2gos(namespace="BP", prt=None)
    load_seconds = time.perf_counter() - start
    population = sorted(genes)

    report = {"load_seconds": load_seconds, "population": len(population), "runs": {}}
    results = {}
    for alternative in job["alternatives"]:
        start = time.perf_counter()
        study_object = GOEnrichmentStudy(population, {g: set(t) for g, t in genes.items()}, godag,
                                         propagate_counts=True, alpha=0.05, methods=["fdr_bh"],
                                         log=None, alternative=alternative)
        prepare_seconds = time.perf_counter() - start
        for name, study in job["studies"].items():
            seconds = []
            for _ in range(args.repeats):
                start = time.perf_counter()
                records = study_object.run_study(study, prt=None)
                seconds.append(time.perf_counter() - start)
            report["runs"][f"{alternative}/{name}"] = {
                "prepare_seconds": prepare_seconds, "seconds": seconds,
                "median_seconds": statistics.median(seconds)}
            results[f"{alternative}/{name}"] = {
                r.GO: [r.study_count, r.study_n, r.pop_count, r.pop_n, r.p_uncorrected,
                       r.p_fdr_bh] for r in records}
    if args.out:
        with open(args.out, "w", encoding="utf-8") as stream:
            json.dump(results, stream)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
