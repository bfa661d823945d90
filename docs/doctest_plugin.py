"""pytest plugin of the documentation's doctest run (scripts/docs.sh).

Every docstring example of the package runs, except those that read real
release files or objects a reader builds from them (hp.obo, phenotype.hpoa,
goa_human.gaf, a patient's terms): they are skipped here, by name, with the
reason, and the run lists them at its end.
"""
import pytest

NEEDS_REAL_DATA = {
    "vantrel_index._compare.run",
    "vantrel_index._index.AncestorIndex.explain",
    "vantrel_index.explanation.Explanation",
    "vantrel_index.explanation.TermMatch",
    "vantrel_index.explanation._term_labeller",
    "vantrel_index.frames.explain",
    "vantrel_index.plot.clustermap",
    "vantrel_index.plot.heatmap",
    "vantrel_index.plot.ranking",
    "vantrel_index.readers.read_gaf",
    "vantrel_index.readers.read_hpoa",
    "vantrel_index.readers.read_genes_to_phenotype",
    "vantrel_index._phenopackets.read_phenopacket",
    "vantrel_index._query.terms_from_file",
    "vantrel_index._query.checked_terms",
    "vantrel_index._explain.best_matches",
    "vantrel_index._index.AncestorIndex.prepare",
    "vantrel_index._index.AncestorIndex.top_matches",
    "vantrel_index._tables.set_frame",
    "vantrel_index.dask.top_matches",
    "vantrel_index.frames.long_form",
    "vantrel_index.frames.similarity_frame",
    "vantrel_index.frames.top_matches",
    "vantrel_index.significance.NullDistribution",
}


def pytest_collection_modifyitems(items):
    for item in items:
        if item.name in NEEDS_REAL_DATA:
            item.add_marker(pytest.mark.skip(reason="the example reads real release files"))


def pytest_terminal_summary(terminalreporter):
    for report in terminalreporter.stats.get("skipped", []):
        terminalreporter.write_line(f"skipped: {report.nodeid}")
