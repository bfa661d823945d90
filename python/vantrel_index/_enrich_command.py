"""The ``vantrel-enrich`` command line: a study set's enriched terms.

    vantrel-enrich study.txt --ontology go.obo --annotations goa_human.gaf \\
        --aspect P --exclude-evidence ND --max-q 0.05 --reduce 0.7 --labels

STUDY and --population are files of item ids, one per line (blank lines and
lines starting with ``#`` are skipped); for a GAF file the ids are its DB
Object IDs, or its symbols with ``--key symbol``. Exit status: 0 when the
table was written, 1 after one line on standard error for a bad input or an
unwritable output, 2 for a usage error, 130 when interrupted (Ctrl-C).
"""
import argparse
import math
import os
import sys
from typing import Any, Dict, IO, List, Optional, Sequence, Tuple

PROGRAM = "vantrel-enrich"
FORMATS = ("tsv", "parquet")
CORRECTIONS = ("fdr_bh", "bonferroni", "holm", "none")
# --aspect as the namespace the terms are tested in.
ASPECT_NAMESPACES = {"P": "biological_process", "F": "molecular_function",
                     "C": "cellular_component"}
COLUMNS = ["term", "namespace", "study_count", "study_size", "population_count",
           "population_size", "fold_enrichment", "p_value", "q_value", "study_items"]
FLOAT_COLUMNS = {"fold_enrichment", "p_value", "q_value"}
INT_COLUMNS = {"study_count", "study_size", "population_count", "population_size",
               "group_size"}


class Failure(Exception):
    """An expected failure, said in one line."""


def _evidence_codes(text: str) -> Tuple[str, ...]:
    codes = tuple(code.strip() for code in text.split(",") if code.strip())
    if not codes:
        raise argparse.ArgumentTypeError("give at least one evidence code")
    return codes


def _fraction(name: str) -> Any:
    def parse(text: str) -> float:
        try:
            value = float(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{name} must be a number, not {text!r}") from None
        if math.isnan(value) or value < 0:
            raise argparse.ArgumentTypeError(f"{name} must be a number of at least 0")
        return value
    return parse


def parser() -> argparse.ArgumentParser:
    from . import __version__
    result = argparse.ArgumentParser(
        prog=PROGRAM, description="The terms a study set of items is enriched in, against a "
        "population: hypergeometric (or Fisher's) p-values over every term with its "
        "ancestors, corrected for the terms tested, optionally reduced to representatives "
        "of similar terms.")
    result.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    result.add_argument("study", metavar="STUDY", help="the study items, one id per line")
    result.add_argument("--ontology", metavar="FILE", required=True,
                        help="the ontology: OBO (.obo) or OBO Graphs JSON (.json), gzip or plain")
    result.add_argument("--relations", metavar="NAME[,NAME...]",
                        type=lambda text: tuple(t for t in text.split(",") if t),
                        help="relations to propagate over besides is_a (part_of, ...)")
    result.add_argument("--annotations", metavar="FILE", required=True,
                        help="items to terms: GAF (.gaf), HPOA (.hpoa) or set_id,term CSV")
    result.add_argument("--population", metavar="FILE",
                        help="the background items, one per line (default: every annotated "
                             "item)")
    result.add_argument("--key", choices=("id", "symbol"), default="id",
                        help="how a GAF file names its items (default: id)")
    result.add_argument("--aspect", choices=tuple(ASPECT_NAMESPACES),
                        help="keep the GAF rows of one GO aspect and test its terms only")
    result.add_argument("--exclude-evidence", type=_evidence_codes, metavar="CODE[,CODE...]",
                        help="drop the GAF rows of these evidence codes (IEA, ND, ...)")
    result.add_argument("--unknown", choices=("raise", "skip"), default="raise",
                        help="a study item outside the population: an error (default) or "
                             "left out with a note")
    result.add_argument("--alternative", choices=("greater", "less", "two-sided"),
                        default="greater", help="the test's tail (default: greater)")
    result.add_argument("--correction", choices=CORRECTIONS, default="fdr_bh",
                        help="multiple-testing correction of the q-values (default: fdr_bh)")
    result.add_argument("--max-q", type=_fraction("--max-q"), metavar="Q",
                        help="write only the terms with a q-value at most Q")
    result.add_argument("--reduce", type=_fraction("--reduce"), metavar="THRESHOLD",
                        help="write one representative per group of terms at least "
                             "THRESHOLD similar (REVIGO's rule)")
    result.add_argument("--measure", default="relevance",
                        help="the similarity of --reduce (default: relevance)")
    result.add_argument("--labels", action="store_true", help="add the terms' names")
    result.add_argument("--output", "-o", metavar="FILE",
                        help="write the table here (default: standard output)")
    result.add_argument("--format", choices=FORMATS, help="tsv (default) or parquet")
    result.add_argument("--plot", metavar="FILE.png",
                        help="also draw the dot plot of the first 20 rows to this file")
    return result


def read_items(path: str) -> List[str]:
    """The ids of a file, one per line, in order."""
    with open(path, encoding="utf-8") as stream:
        return [line.strip() for line in stream
                if line.strip() and not line.lstrip().startswith("#")]


def read_annotations(args: argparse.Namespace, index: Any) -> Dict[str, Any]:
    """Items to their terms, the terms the ontology does not know left out
    (with a note)."""
    import vantrel_index
    name = os.fspath(args.annotations).lower()
    name = name[:-3] if name.endswith(".gz") else name
    if name.endswith(".gaf"):
        annotations = vantrel_index.read_gaf(args.annotations, aspect=args.aspect,
                                             exclude_evidence=args.exclude_evidence or (),
                                             key=args.key)
    elif name.endswith(".hpoa"):
        annotations = vantrel_index.read_hpoa(args.annotations)
    else:
        annotations = vantrel_index.read_associations(args.annotations)
    unknown = set()
    known: Dict[str, Any] = {}
    for item, terms in annotations.items():
        kept = [term for term in terms if term in index]
        unknown.update(term for term in terms if term not in index)
        known[item] = kept
    if unknown:
        _say(f"left out annotations to {len(unknown)} terms the ontology does not know")
    return known


def _check_usage(args: argparse.Namespace, usage_error: Any) -> None:
    gaf = os.fspath(args.annotations).lower().replace(".gz", "").endswith(".gaf")
    if (args.aspect or args.exclude_evidence or args.key != "id") and not gaf:
        usage_error("--aspect, --exclude-evidence and --key apply to a GAF file")
    if args.reduce is None and args.measure != "relevance":
        usage_error("--measure applies to --reduce")
    from . import _native
    try:
        measure = _native._check_measure(args.measure)
    except ValueError as error:
        usage_error(f"argument --measure: {error}")
    if measure in _native.DISTANCE_MEASURES or measure in _native.SET_LEVEL_MEASURES:
        usage_error(f"argument --measure: {measure} is not a term similarity (a distance or "
                    "a measure of collections)")
    if args.plot is not None and not args.plot.lower().endswith((".png", ".svg", ".pdf")):
        usage_error("--plot needs a .png, .svg or .pdf file name")


def _cell(column: str, record: Any) -> Any:
    value = getattr(record, column)
    return ",".join(str(item) for item in value) if column == "study_items" else value


def _table(results: List[Any], groups: Optional[List[Any]], labels: bool
           ) -> Tuple[List[str], List[List[Any]]]:
    columns = list(COLUMNS)
    if labels:
        columns.insert(1, "name")
    rows = [[_cell(column, record) for column in columns] for record in results]
    if groups is None:
        return columns, rows
    position = {record.term: r for r, record in enumerate(results)}
    kept = []
    for group in groups:
        row = rows[position[group.representative]]
        kept.append((position[group.representative],
                     row + [len(group.members), ",".join(group.members[1:])]))
    kept.sort()
    return columns + ["group_size", "group_members"], [row for _, row in kept]


def _write_tsv(columns: List[str], rows: List[List[Any]], stream: IO[str]) -> None:
    import csv
    writer = csv.writer(stream, delimiter="\t", lineterminator="\n")
    writer.writerow(columns)
    for row in rows:
        # repr gives the shortest text that reads back to the same float.
        writer.writerow(["" if cell is None else repr(cell) if isinstance(cell, float) else cell
                         for cell in row])


def _write_parquet(columns: List[str], rows: List[List[Any]], sink: Any) -> None:
    import pyarrow
    import pyarrow.parquet

    def kind(column: str) -> Any:
        if column in FLOAT_COLUMNS:
            return pyarrow.float64()
        return pyarrow.int64() if column in INT_COLUMNS else pyarrow.string()
    schema = pyarrow.schema([(column, kind(column)) for column in columns])
    table = pyarrow.Table.from_pylist([dict(zip(columns, row)) for row in rows], schema=schema)
    pyarrow.parquet.write_table(table, sink)


def _say(message: str) -> None:
    if sys.stderr is not None:
        print(f"{PROGRAM}: {' '.join(str(message).split())}", file=sys.stderr)


def run(args: argparse.Namespace, usage_error: Any) -> int:
    from vantrel_compare import open_output

    import vantrel_index
    _check_usage(args, usage_error)
    output_format = args.format or ("parquet" if args.output and
                                    args.output.lower().endswith(".parquet") else "tsv")
    if output_format == "parquet":
        try:
            import pyarrow.parquet  # noqa: F401
        except ImportError:
            raise Failure("Parquet output needs pyarrow: pip install pyarrow") from None
    # The item files first: a mistake in them shows before the ontology loads.
    study = read_items(args.study)
    population = read_items(args.population) if args.population is not None else None
    relations = ("is_a",) + tuple(r for r in args.relations or () if r != "is_a")
    ontology = os.fspath(args.ontology).lower()
    if ontology.endswith((".json", ".json.gz")):
        index = vantrel_index.AncestorIndex.from_obographs_json(args.ontology, relations)
    else:
        index = vantrel_index.AncestorIndex.from_obo(args.ontology, relations)
    annotations = index.prepare(read_annotations(args, index))
    namespace = ASPECT_NAMESPACES.get(args.aspect) if args.aspect and index.has_metadata \
        else None
    results = index.enrichment(annotations, study, population, alternative=args.alternative,
                               correction=None if args.correction == "none" else args.correction,
                               namespace=namespace, unknown=args.unknown)
    if results.skipped:
        _say(f"left out {len(results.skipped)} study items outside the population")
    if args.max_q is not None:
        results = [record for record in results if record.q_value <= args.max_q]
    groups = None
    if args.reduce is not None:
        groups = index.reduce_terms(results, measure=args.measure, threshold=args.reduce)
    columns, rows = _table(list(results), groups, args.labels)
    binary = output_format == "parquet"
    with open_output(args.output, binary) as stream:
        if binary:
            _write_parquet(columns, rows, stream)
        else:
            _write_tsv(columns, rows, stream)
    if args.plot is not None:
        if not results:
            _say(f"no terms to draw; {args.plot} not written")
        else:
            from . import plot
            plot.enrichment(results, groups=groups).savefig(args.plot, dpi=150)
    return 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; returns the exit status (0, 1, 2 or 130).

    Parameters
    ----------
    argv : list of str, optional
        The arguments (default: ``sys.argv[1:]``).

    Returns
    -------
    int
        0 when the table was written; 1 after one line on standard error
        for a bad input or an unwritable output; 2 for a usage error; 130
        when interrupted.
    """
    from vantrel_compare import OutputClosed, _describe
    try:
        arguments = parser()
        args = arguments.parse_args(argv)
        return run(args, arguments.error)
    except KeyboardInterrupt:
        _say("interrupted")
        return 130
    except OutputClosed:
        _say("error: standard output was closed before the table was written")
        return 1
    except Exception as error:  # noqa: BLE001 - every failure is one line, never a traceback
        _say(f"error: {_describe(error)}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
