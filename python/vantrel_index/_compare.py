"""The index path of the vantrel-compare command line.

Loads the ontology and the sets, compares the queries (one set, every set,
or the terms of one patient given on the command line) with every set
through the index and streams the set-level table (TSV or Parquet) block by
block, then, on request, the explanation of each row. Bad
input is reported by raising `Failure` with a one-line message; the command
line prints it and exits with status 1.
"""
from __future__ import annotations

import argparse
import contextlib
import csv
import os
import sys
import tempfile
from typing import (IO, AbstractSet, Any, Callable, ContextManager, Dict, Iterable, Iterator,
                    List, Mapping, NamedTuple, NoReturn, Optional, Set, Tuple, TypeVar)

import numpy as np

from ._arguments import check_measure
from ._explain import MEASURE_COLUMNS, check_term_level, explanation_rows, pair_columns
from ._matches import iter_matches
from ._query import checked_terms, terms_from_file, terms_from_names, terms_from_option
from ._terms import usable_terms
from ._evidence import CONFLICTS, EVIDENCE, evidence_writer
from ._tables import (P_METHOD, RANK, SCORE, ic_source_label, recorded_ic_source, recorded_method,
                      set_columns, shared_ranks)

PROGRAM = "vantrel-compare"
# Rows per Parquet row group.
BLOCK_ROWS = 1 << 16
EXPLAIN_FLOAT_COLUMNS = {"ancestor_information_content", *MEASURE_COLUMNS.values()}
# Seconds before a progress bar shows: quick runs never show one.
PROGRESS_DELAY = 1.0
# (subjects, objects, scores), then any further columns (p- and q-values
# and how each p-value was found, conflicts, evidence).
Block = Tuple[Any, ...]
# The columns --pvalues adds after the set-level ones; the last is text.
P_VALUE_COLUMNS = ("p_value", "q_value", P_METHOD)
P_VALUE_FLOAT_COLUMNS = ("p_value", "q_value")
_Item = TypeVar("_Item")
Opener = Callable[[Optional[str], bool], ContextManager[IO[Any]]]


class Failure(Exception):
    """Bad input or an unwritable output: one line on standard error, status 1."""


def _describe(error: BaseException) -> str:
    if isinstance(error, KeyError) and len(error.args) == 1:
        key = error.args[0]
        # The index names the unknown term in its message, or gives the bare key.
        if isinstance(key, str) and " " in key:
            return key
        return f"unknown term {key!r}"
    if isinstance(error, OSError) and error.strerror:
        if error.filename is not None:
            return f"{error.filename}: {error.strerror}"
        return error.strerror
    if isinstance(error, MemoryError):
        return "out of memory"
    return str(error) or type(error).__name__


def _base_name(path: str) -> str:
    name = os.fspath(path).lower()
    return name[:-3] if name.endswith(".gz") else name


def _by_suffix(path: str, readers: Dict[str, Callable[[str], Any]],
               otherwise: Callable[[str], Any]) -> Any:
    """Reads `path` with the reader its suffix names (".gz" aside)."""
    name = _base_name(path)
    for suffix, reader in readers.items():
        if name.endswith(suffix):
            return reader(path)
    return otherwise(path)


def is_hpoa(path: str) -> bool:
    return _base_name(path).endswith(".hpoa")


def gaf_selection(args: argparse.Namespace) -> Dict[str, Any]:
    """read_gaf's options from --aspect and --exclude-evidence."""
    selection: Dict[str, Any] = {}
    if getattr(args, "aspect", None) is not None:
        selection["aspect"] = args.aspect
    if getattr(args, "exclude_evidence", None) is not None:
        selection["exclude_evidence"] = args.exclude_evidence
    return selection


def read_sets(path: str, sources: Optional[Tuple[str, ...]] = None,
              gaf: Optional[Dict[str, Any]] = None) -> Dict[str, Any]:
    """Named term sets from a GAF, HPOA or (set id, term) CSV file; from an
    HPOA file only the rows of `sources` (any case) when given; from a GAF
    file with read_gaf's options `gaf`."""
    import vantrel_index
    if sources is not None and is_hpoa(path):
        return dict(vantrel_index.read_hpoa(path, sources=sources))
    sets: Dict[str, Any] = _by_suffix(
        path, {".gaf": lambda gaf_path: vantrel_index.read_gaf(gaf_path, **(gaf or {})),
               ".hpoa": vantrel_index.read_hpoa},
        vantrel_index.read_associations)
    return sets


def read_named_sets(path: str, sources: Optional[Tuple[str, ...]] = None,
                    gaf: Optional[Dict[str, Any]] = None,
                    ) -> Tuple[Dict[str, Any], Optional[Dict[str, str]]]:
    """The sets of :func:`read_sets` and their names where the file gives
    them (GAF DB Object Name, HPOA disease_name); None where it gives none
    or the reader cannot return them."""
    import vantrel_index
    options: Dict[str, Any] = {} if sources is None or not is_hpoa(path) else \
        {"sources": sources}
    if _base_name(path).endswith(".gaf"):
        options.update(gaf or {})
    readers: Dict[str, Callable[..., Any]] = {".gaf": vantrel_index.read_gaf,
                                              ".hpoa": vantrel_index.read_hpoa}
    reader = readers.get(os.path.splitext(_base_name(path))[1])
    if reader is not None:
        try:
            sets, names = reader(path, names=True, **options)
        except TypeError as error:
            if "names" not in str(error):
                raise
        else:
            return sets, names
    return read_sets(path, sources, gaf), None


def _file_kind(path: str, kinds: Dict[str, str], otherwise: str) -> str:
    """The reader a file's suffix names (".gz" aside), else `otherwise`."""
    name = _base_name(path)
    for suffix, kind in kinds.items():
        if name.endswith(suffix):
            return kind
    return otherwise


def load_index(args: argparse.Namespace) -> Any:
    """The ontology and its annotations read by load()'s own route, so every
    file reads here exactly as vantrel_index.load reads it (gzip by content,
    any closure file name)."""
    from vantrel_index import load
    if args.ontology is not None:
        ontology = args.ontology
        kind = _file_kind(ontology, {".obo": "obo", ".json": "json"}, "csv")
    else:
        ontology, kind = args.closure, "csv"
    options: Dict[str, Any] = {"ontology_kind": kind}
    if kind != "csv":
        options["relations"] = tuple(args.relations or ())
    if args.annotations is not None:
        annotation_kind = annotation_file_kind(args.annotations)
        options["annotation_kind"] = annotation_kind
        if annotation_kind == GENES_KIND:
            options.update(gene_options(args))
        options["unknown"] = args.unknown or "raise"
        options["per_namespace"] = bool(args.per_namespace)
        if annotation_kind == "hpoa" and args.sources is not None:
            options["sources"] = args.sources
        if annotation_kind == "gaf":
            options.update(gaf_selection(args))
    index = load(ontology, args.annotations, **options)
    if args.annotations is not None:
        _report_skipped(index.load_report)
    if args.intrinsic_ic is not None:
        index = index.with_intrinsic_ic(args.intrinsic_ic)
    return index


def _report_skipped(report: Any) -> None:
    """One line on standard error when annotations were left out."""
    if report and report["skipped"]:
        print(f"{PROGRAM}: skipped {report['skipped']} annotations to "
              f"{len(report['skipped_terms'])} terms the ontology does not know",
              file=sys.stderr)


def _progress_bar(total: int) -> Any:
    """A bar on standard error for long runs, only where someone watches it."""
    try:
        if not sys.stderr.isatty():
            return None
        from tqdm import tqdm
    except (ImportError, AttributeError, ValueError):
        return None
    return tqdm(total=total, unit="pairs", unit_scale=True, delay=PROGRESS_DELAY, leave=False,
                file=sys.stderr, desc=PROGRAM)


class TableSpec(NamedTuple):
    """What every row of the set-level table records besides its pair and
    score, and where its labels come from."""

    measure: str
    method: str
    ic_source: Optional[str]
    labels: bool
    names: Optional[Mapping[str, str]]


def ic_source_of(args: argparse.Namespace, index: Any) -> str:
    """The IC source the table records: the annotation file's name (with
    the HPOA sources kept, and ":per_namespace" where the counts were split
    by namespace), "intrinsic:<kind>", or "ontology" for the closure."""
    if args.annotations is None:
        return ic_source_label(index.ic_source)
    name: str = os.path.basename(args.annotations)
    if args.sources is not None and is_hpoa(args.annotations):
        name += f" ({','.join(sorted({source.upper() for source in args.sources}))})"
    if index.ic_source["per_namespace"]:
        name += ":per_namespace"
    return name


def _label(names: Optional[Mapping[str, str]], key: Any) -> Optional[str]:
    return None if names is None else names.get(key)


def _rows(blocks: Iterator[Block], spec: TableSpec) -> Iterator[List[Any]]:
    """The cells of each row, in the order of `set_columns`."""
    method = recorded_method(spec.measure, spec.method)
    ic_source = recorded_ic_source(spec.measure, spec.ic_source)
    for subjects, objects, scores, *extra in blocks:
        extra_rows = zip(*(column.tolist() for column in extra)) if extra \
            else iter(lambda: (), None)
        for subject, object_, score, more in zip(subjects, objects, scores.tolist(),
                                                 extra_rows):
            if spec.labels:
                yield [subject, _label(spec.names, subject), object_,
                       _label(spec.names, object_), score, spec.measure, method, ic_source,
                       *more]
            else:
                yield [subject, object_, score, spec.measure, method, ic_source, *more]


def _tsv_cell(value: Any) -> Any:
    if value is None:
        return ""
    # repr gives the shortest text that reads back to the same float.
    return repr(value) if isinstance(value, float) else value


def write_tsv(rows: Iterable[List[Any]], columns: List[str], stream: IO[str]) -> None:
    writer = csv.writer(stream, delimiter="\t", lineterminator="\n")
    writer.writerow(columns)
    writer.writerows([_tsv_cell(cell) for cell in row] for row in rows)


def write_parquet(rows: Iterable[List[Any]], columns: List[str], float_columns: Set[str],
                  sink: Any, int_columns: AbstractSet[str] = frozenset()) -> None:
    """Rows as Parquet, in row groups of BLOCK_ROWS; float64 for
    `float_columns`, int64 for `int_columns`, nullable strings for the
    others."""
    import pyarrow
    import pyarrow.parquet

    def kind(column: str) -> Any:
        if column in float_columns:
            return pyarrow.float64()
        return pyarrow.int64() if column in int_columns else pyarrow.string()
    schema = pyarrow.schema([(column, kind(column)) for column in columns])
    with pyarrow.parquet.ParquetWriter(sink, schema) as writer:
        for chunk in _chunked(rows, BLOCK_ROWS):
            writer.write_table(pyarrow.table(
                [pyarrow.array(list(cells), field.type) for cells, field in
                 zip(zip(*chunk), schema)], schema=schema))


def _chunked(rows: Iterable[List[Any]], size: int) -> Iterator[List[List[Any]]]:
    chunk: List[List[Any]] = []
    for row in rows:
        chunk.append(row)
        if len(chunk) == size:
            yield chunk
            chunk = []
    if chunk:
        yield chunk


def _without_self(blocks: Iterator[Block], top: Optional[int]) -> Iterator[Block]:
    """The blocks without the rows of a set against itself, each query
    keeping at most `top` rows (the blocks were ranked for one more)."""
    for subjects, objects, scores, *extra in blocks:
        kept: List[int] = []
        counts: Dict[Any, int] = {}
        for position, (subject, object_) in enumerate(zip(subjects, objects)):
            if subject == object_:
                continue
            count = counts.get(subject, 0)
            if top is not None and count >= top:
                continue
            counts[subject] = count + 1
            kept.append(position)
        positions = np.asarray(kept, dtype=np.int64)
        yield ([subjects[i] for i in kept], [objects[i] for i in kept], scores[positions],
               *(column[positions] for column in extra))


def _recorded(blocks: Iterator[Block], pairs: Optional[List[Tuple[Any, Any]]],
              scored: Optional[List[Tuple[Any, ...]]] = None,
              p_values: bool = False) -> Iterator[Block]:
    """The blocks, with each row's pair appended to `pairs` and each row's
    pair and score to `scored` (and its p- and q-value, the block's columns
    after the score and the rank, with `p_values`), when given."""
    for block in blocks:
        if pairs is not None:
            pairs.extend(zip(block[0], block[1]))
        if scored is not None:
            columns = [np.asarray(block[k]).tolist() for k in ((2, 4, 5) if p_values else (2,))]
            scored.extend(zip(block[0], block[1], *columns))
        yield block


# The file kinds --plot writes, by suffix.
PLOT_FORMATS = {".png": "png", ".svg": "svg"}
# The most rows or columns a --plot heatmap draws.
PLOT_MOST_SETS = 300


def _plot(scored: List[Tuple[Any, ...]], spec: "TableSpec", path: str, top: Optional[int],
          open_output: Opener, queries: Mapping[str, Any]) -> None:
    """Draws the written rows into `path`: one query's ranking as dots (with
    its p- and q-values when the rows carry them), several queries as a
    heatmap of their scores (blank where a pair was not written)."""
    try:
        from . import plot
    except ImportError as error:  # pragma: no cover - plot's own import is lazy
        raise Failure(f"--plot: {error}") from error
    names = list(dict.fromkeys(row[0] for row in scored))
    try:
        if len(names) <= 1:
            # A query given as terms is named by them; a set by its name.
            name = names[0] if names else next(iter(queries), None)
            query = queries.get(name) if name == QUERY_NAME else name
            figure = plot.ranking([row[1:] for row in scored], top=min(top or 20, 50) or 1,
                                  labels=spec.names, query=query, measure=spec.measure,
                                  method=spec.method)
        else:
            import pandas
            objects = list(dict.fromkeys(row[1] for row in scored))
            if len(names) > PLOT_MOST_SETS or len(objects) > PLOT_MOST_SETS:
                raise Failure(f"--plot draws at most {PLOT_MOST_SETS} x {PLOT_MOST_SETS} sets, "
                              f"not {len(names)} x {len(objects)}: give --top or fewer sets")
            frame = pandas.DataFrame(np.nan, index=names, columns=objects)
            for subject, object_, score, *_ in scored:
                frame.at[subject, object_] = score
            figure = plot.heatmap(frame, labels=spec.names,
                                  title=f"{spec.measure} / {spec.method}")
    except ImportError as error:
        raise Failure(f"--plot needs matplotlib (the package's 'plot' extra): {error}") \
            from error
    except (TypeError, ValueError) as error:
        raise Failure(f"--plot: {error}") from error
    with _opened(open_output, path, True) as stream:
        figure.savefig(stream, format=PLOT_FORMATS[os.path.splitext(path)[1].lower()])


def _check_usage(args: argparse.Namespace, usage_error: Callable[[str], NoReturn]) -> None:
    if args.ontology is not None and args.closure is not None:
        usage_error("give the ontology either as CLOSURE or as --ontology FILE, not both")
    if args.ontology is None and args.closure is None:
        usage_error("the following arguments are required: CLOSURE (or --ontology FILE)")
    if args.relations is not None and not (
            args.ontology is not None and _base_name(args.ontology).endswith((".obo", ".json"))):
        usage_error("--relations applies to an OBO or OBO Graphs JSON --ontology; a closure "
                    "file already holds the relations it was made with")
    if args.unknown is not None and args.annotations is None:
        usage_error("--unknown applies to --annotations")
    if args.per_namespace and args.annotations is None:
        usage_error("--per-namespace applies to --annotations")
    if args.intrinsic_ic is not None and args.annotations is not None:
        usage_error("--intrinsic-ic and --annotations each give the information content; "
                    "give one of them")
    queried = args.query_terms is not None or args.query_file is not None or \
        getattr(args, "phenopacket", None) is not None or \
        getattr(args, "query_names", None) is not None
    if args.exclude_self and queried:
        usage_error("--exclude-self applies to --all-vs-all or --query: the terms of "
                    "--query-terms, --query-file or --phenopacket are never a target")
    _check_gene_usage(args, usage_error)
    if args.sources is not None and not is_hpoa(args.associations) and not (
            args.annotations is not None and is_hpoa(args.annotations)):
        usage_error("--sources applies to an HPOA file (ASSOCIATIONS or --annotations)")
    if gaf_selection(args) and not _base_name(args.associations).endswith(".gaf") and not (
            args.annotations is not None and _base_name(args.annotations).endswith(".gaf")):
        usage_error("--aspect and --exclude-evidence apply to a GAF file (ASSOCIATIONS or "
                    "--annotations)")
    _check_distinct_outputs(args, usage_error)
    if args.explain is not None:
        try:
            check_term_level(args.measure or "jaccard")
        except ValueError as error:
            usage_error(f"--explain: {error}")
    if args.drop_conflicting and args.excluded_terms is None and \
            getattr(args, "phenopacket", None) is None:
        usage_error("--drop-conflicting applies to --excluded-terms or --phenopacket")
    if args.evidence:
        try:
            check_term_level(args.measure or "jaccard")
        except ValueError as error:
            usage_error(f"--evidence: {error}")
    if args.plot is not None:
        if os.path.splitext(args.plot)[1].lower() not in PLOT_FORMATS:
            usage_error(f"--plot writes a .png or .svg file, not {args.plot!r}")
    if args.format == "parquet" and args.output is None and sys.stdout is not None \
            and sys.stdout.isatty():
        usage_error("Parquet is binary: give --output FILE or redirect standard output")


def _check_distinct_outputs(args: argparse.Namespace,
                            usage_error: Callable[[str], NoReturn]) -> None:
    """Refuses two outputs naming one file: the second would replace the
    first."""
    seen: Dict[str, str] = {}
    for option, path in (("--output", args.output), ("--explain", args.explain),
                         ("--plot", args.plot)):
        if path is None:
            continue
        target = os.path.realpath(path)
        if target in seen:
            usage_error(f"{seen[target]} and {option} name the same file")
        seen[target] = option


def _guarded(items: Iterator[_Item]) -> Iterator[_Item]:
    """The items (blocks, rows), with the failures of bad input turned into
    `Failure`."""
    try:
        yield from items
    except (KeyError, ValueError, TypeError, OverflowError, MemoryError) as error:
        raise Failure(_describe(error)) from error


def run(args: argparse.Namespace, usage_error: Callable[[str], NoReturn],
        open_output: Opener) -> int:
    """Runs the index path of the command line; returns the exit status.

    Parameters
    ----------
    args : argparse.Namespace
        The parsed options, each already checked by its argparse type.
    usage_error : callable
        Reports a usage error and exits (``parser.error``).
    open_output : callable
        ``open_output(path or None, binary)``: a context manager giving the
        stream an output is written to (the command line's, which puts
        every output in place of its file only once all of them are whole).

    Returns
    -------
    int
        0 once the table (and the explanation, with ``--explain``) is
        written.

    Raises
    ------
    Failure
        Bad input or an unwritable output, in one line.

    Examples
    --------
    >>> run(parser.parse_args(["a.csv", "c.csv", "--all-vs-all"]), parser.error, open_output)
    0
    """
    _check_usage(args, usage_error)
    measure = args.measure or "jaccard"
    method = args.method or "funsimavg"
    if args.format == "parquet":
        try:
            import pyarrow.parquet  # noqa: F401
        except ImportError:
            raise Failure("Parquet output needs pyarrow: pip install pyarrow") from None
    try:
        index = load_index(args)
        try:
            check_measure(measure, index=index)  # wang needs an ontology's direct edges
        except ValueError as error:
            raise ValueError(f"{error}; here: --ontology FILE.obo (or OBO Graphs .json)") from None
        if annotation_file_kind(args.associations) == GENES_KIND:
            sets, names = read_gene_sets(args.associations, args)
        elif args.labels:
            sets, names = read_named_sets(args.associations, args.sources, gaf_selection(args))
        else:
            sets, names = read_sets(args.associations, args.sources, gaf_selection(args)), None
        obsolete = args.obsolete or "raise"
        _check_sets(index, sets, args.associations, obsolete)
        if getattr(args, "phenopacket", None) is not None:
            queries, by_packet = phenopacket_queries(args.phenopacket, index, obsolete)
        else:
            queries, by_packet = _queries(args, index, sets), {}
        excluded: Any = None if args.excluded_terms is None else checked_terms(
            index, terms_from_option(args.excluded_terms, "--excluded-terms"), obsolete)
        if any(by_packet.values()):
            # A packet's excluded features count for its own query, with
            # --excluded-terms' for every query.
            excluded = {name: list(dict.fromkeys([*terms, *(excluded or [])]))
                        for name, terms in by_packet.items()}
    except (KeyError, ValueError, TypeError, OSError, UnicodeError, MemoryError) as error:
        raise Failure(_describe(error)) from error
    notes = RowNotes(excluded, bool(args.drop_conflicting), bool(args.evidence))

    spec = TableSpec(measure, method, ic_source_of(args, index), bool(args.labels), names)
    targets = list(sets)
    # Ranked for one more row when a set's own row is to be dropped, so it
    # never takes a place.
    top = args.top if not args.exclude_self or args.top is None else args.top + 1
    bar = _progress_bar(len(queries) * len(targets))
    pairs: Optional[List[Tuple[Any, Any]]] = [] if args.explain is not None else None
    scored: Optional[List[Tuple[Any, ...]]] = [] if args.plot is not None else None
    try:
        if args.pvalues is not None:
            blocks = _guarded(_with_p_values(index, queries, sets, measure, method, top, args,
                                             notes))
        else:
            blocks = _guarded(_noted(index, iter_matches(
                index, list(queries), list(queries.values()), targets,
                [sets[name] for name in targets], measure=measure, method=method, top=top,
                min_score=args.min_score, threads=args.threads,
                progress=None if bar is None else bar.update, excluded=excluded,
                drop_conflicting=notes.drop_conflicting, evidence=notes.evidence), notes))
        if args.exclude_self:
            blocks = _without_self(blocks, args.top)
        blocks = _ranked(blocks)
        # Every set is a target of the first block, so every term is resolved
        # (and an unknown one reported) before any output is opened.
        first = next(blocks, None)
        chained = _recorded(_chain(first, blocks), pairs, scored, args.pvalues is not None)
        _write(chained, spec, args, notes, open_output, lambda: _explanations(
            index, queries, sets, pairs or [], spec))
        if scored is not None:
            _plot(scored, spec, args.plot, args.top, open_output, queries)
    finally:
        if bar is not None:
            bar.close()
    return 0


QUERY_NAME = "query"


class RowNotes(NamedTuple):
    """What the table says of a row beyond its score: the excluded terms
    (None: no conflicts column; a list for every query, or a mapping of
    query names to terms), whether conflicting sets are left out, whether
    the evidence column is written."""

    excluded: Any
    drop_conflicting: bool
    evidence: bool

    def columns(self) -> List[str]:
        """The columns these notes add, after rank and the p-values."""
        return ([CONFLICTS] if self.excluded is not None else []) + \
            ([EVIDENCE] if self.evidence else [])


def _noted(index: Any, blocks: Iterator[Any], notes: RowNotes) -> Iterator[Block]:
    """iter_matches' blocks as the table's blocks: (subjects, objects,
    scores, then the columns of `notes`)."""
    write = evidence_writer(index) if notes.evidence else None
    for block in blocks:
        extra: List[Any] = []
        if notes.excluded is not None:
            extra.append(block.conflicts.astype(np.int64))
        if write is not None:
            extra.append(np.array([write(*note) for note in block.notes], dtype=object))
        yield (block.subjects, block.objects, block.scores, *extra)


def _ranked(blocks: Iterator[Block]) -> Iterator[Block]:
    """The blocks with the rank column after the scores (each block holds
    whole queries, best first)."""
    for subjects, objects, scores, *extra in blocks:
        groups = np.empty(len(subjects), dtype=object)
        groups[:] = subjects
        yield (subjects, objects, scores, shared_ranks(groups, scores), *extra)


def _check_sets(index: Any, sets: Dict[str, Any], path: str, obsolete: str) -> None:
    """Names the first unknown or obsolete term of the sets with its set and
    file (the kernel would name the set alone); with ``--obsolete replace``
    puts each obsolete term's successors in its place, one line on standard
    error per term replaced."""
    for name, terms in sets.items():
        where = f"set {name!r} of {path}"
        found, replaced = usable_terms(index, terms, where, obsolete)
        if replaced:
            sets[name] = found
            _report_replaced(replaced, where)


def _report_replaced(replaced: Any, where: str) -> None:
    for given, successors in replaced:
        print(f"{PROGRAM}: obsolete term {given} replaced by {', '.join(successors)} ({where})",
              file=sys.stderr)


def _queries(args: argparse.Namespace, index: Any, sets: Dict[str, Any]) -> Dict[str, Any]:
    """The query sets by name: the terms given, every set, or one set."""
    if args.query_terms is not None or args.query_file is not None or \
            getattr(args, "query_names", None) is not None:
        if args.query_terms is not None:
            given = terms_from_option(args.query_terms)
        elif args.query_file is not None:
            given = terms_from_file(args.query_file)
        else:
            given = terms_from_names(index, args.query_names)
        replaced: List[Tuple[str, Tuple[str, ...], str]] = []
        terms = checked_terms(index, given, args.obsolete or "raise", replaced)
        for term, successors, origin in replaced:
            _report_replaced([(term, successors)], origin)
        return {QUERY_NAME: terms}
    if args.all_vs_all:
        return sets
    query = "set1" if args.query is None else args.query
    if query not in sets:
        raise Failure(f"no set {query!r} in {args.associations}")
    return {query: sets[query]}


def _explanations(index: Any, queries: Dict[str, Any], sets: Dict[str, Any],
                  pairs: List[Tuple[Any, Any]], spec: TableSpec,
                  ) -> Tuple[List[str], Iterator[List[Any]]]:
    """The columns and rows of the explanation of each written row."""
    columns = ["subject_set_id", "object_set_id"]
    if spec.labels:
        columns = ["subject_set_id", "subject_set_label", "object_set_id", "object_set_label"]

    def rows() -> Iterator[List[Any]]:
        for subject, object_ in pairs:
            lead = [subject, _label(spec.names, subject), object_,
                    _label(spec.names, object_)] if spec.labels else [subject, object_]
            for cells in explanation_rows(index, queries[subject], sets[object_], spec.measure,
                                          spec.method):
                yield lead + cells
    return columns + pair_columns(spec.measure), rows()


def _with_p_values(index: Any, queries: Dict[str, Any], sets: Dict[str, Any], measure: str,
                   method: str, top: Optional[int], args: argparse.Namespace,
                   notes: RowNotes) -> Iterator[Block]:
    """One block per query in query order, ranked with p- and q-values
    (then the columns p_value, q_value and p_method follow the score); one
    null distribution per query size, seed 0.

    A null distribution holds about 3 KB per set at 10,000 samples (25 MB
    for OMIM) and its build scores blocks of up to 128 MB, so only one is
    alive at a time: the queries are ranked
    size by size, and when there are several sizes each query's rows wait
    in a temporary file until the rows before them are written."""
    from ._significant_matches import distinct_sizes, matches_with_p_values
    targets = index.prepare(sets)
    target_names = list(targets.names)
    query_names = list(queries)
    prepared = index.prepare(queries)
    by_size: Dict[int, List[int]] = {}
    for position, size in enumerate(distinct_sizes(prepared)):
        by_size.setdefault(size, []).append(position)

    def ranked(size: int, positions: List[int]) -> Iterator[Tuple[int, Block]]:
        null = index.null_distribution(targets, size, measure, method, samples=args.pvalues,
                                       threads=args.threads)
        write = evidence_writer(index) if notes.evidence else None
        for q in positions:
            excluded = notes.excluded
            if isinstance(excluded, dict):
                excluded = excluded.get(query_names[q], [])
            ruled_out = None if excluded is None else [excluded]
            rows = list(matches_with_p_values(index, prepared[q:q + 1], targets, null, measure,
                                              method, top, args.min_score, args.threads,
                                              ruled_out=ruled_out,
                                              drop_conflicting=notes.drop_conflicting))
            kept = [row[1] for row in rows]
            columns = [np.array([row[k] for row in rows], dtype=np.float64) for k in (2, 3, 4)]
            # Fixed-width text, as the evidence below.
            columns.append(np.array([row[6] for row in rows], dtype=str))
            if ruled_out is not None:
                columns.append(np.array([row[5] for row in rows], dtype=np.int64))
            if write is not None:
                found = index._row_notes(queries[query_names[q]], targets, kept, measure,
                                         excluded)
                # Fixed-width text rather than objects: the spill file below
                # stores it without pickling.
                columns.append(np.array([write(*note) for note in found], dtype=str))
            yield q, ([query_names[q]] * len(rows), [target_names[t] for t in kept], *columns)

    if len(by_size) <= 1:
        for size, positions in by_size.items():
            for _, block in ranked(size, positions):
                if block[0]:
                    yield block
        return
    with tempfile.TemporaryFile() as spill:
        offsets: Dict[int, int] = {}
        position_of = {name: t for t, name in enumerate(target_names)}
        for size, positions in by_size.items():
            # Each size's null distribution is dropped when its queries are done.
            for q, (_, objects, *columns) in ranked(size, positions):
                offsets[q] = spill.tell()
                np.save(spill, np.array([position_of[name] for name in objects],
                                        dtype=np.int64))
                for column in columns:
                    np.save(spill, column)
        for q, name in enumerate(query_names):
            spill.seek(offsets[q])
            kept = np.load(spill)
            if len(kept):
                yield ([name] * len(kept), [target_names[t] for t in kept.tolist()],
                       *(np.load(spill) for _ in range(4 + len(notes.columns()))))


def _chain(first: Optional[Block], rest: Iterator[Block]) -> Iterator[Block]:
    if first is not None:
        yield first
    yield from rest


def _write(blocks: Iterator[Block], spec: TableSpec, args: argparse.Namespace,
           notes: RowNotes, open_output: Opener,
           explanations: Callable[[], Tuple[List[str], Iterator[List[Any]]]]) -> None:
    """Writes the table, then the explanation of its rows (``--explain``);
    a failure leaves neither file changed."""
    binary = args.format == "parquet"
    with _opened(open_output, args.output, binary) as stream:
        columns = set_columns(spec.labels) + [RANK]
        if args.pvalues is not None:
            columns += list(P_VALUE_COLUMNS)
        columns += notes.columns()
        if binary:
            write_parquet(_rows(blocks, spec), columns, {SCORE, *P_VALUE_FLOAT_COLUMNS}, stream,
                          {RANK, CONFLICTS})
        else:
            write_tsv(_rows(blocks, spec), columns, stream)
        if args.explain is not None:
            with _opened(open_output, args.explain, binary) as explain_stream:
                columns, rows = explanations()
                if binary:
                    write_parquet(_guarded(rows), columns, EXPLAIN_FLOAT_COLUMNS,
                                  explain_stream)
                else:
                    write_tsv(_guarded(rows), columns, explain_stream)


@contextlib.contextmanager
def _opened(open_output: Opener, path: Optional[str], binary: bool) -> Iterator[IO[Any]]:
    """`open_output(path, binary)` with write failures as `Failure`."""
    target = path if path is not None else "standard output"
    try:
        with open_output(path, binary) as stream:
            yield stream
    except OSError as error:
        raise Failure(f"cannot write {target}: {error.strerror or error}") from error
    except UnicodeEncodeError as error:
        raise Failure(f"cannot write {target}: {error}") from error


# The annotation_kind of HPO's genes_to_phenotype.txt, told by its header.
GENES_KIND = "genes_to_phenotype"


def annotation_file_kind(path: str) -> str:
    """The reader load() reads an annotation file with: its suffix (".gz"
    aside), a genes_to_phenotype file by its header line, and any other
    file as the set id,term CSV (the command line takes a CSV of any
    name)."""
    from . import _native
    try:
        return _native._annotation_kind(path)
    except ValueError:
        return "csv"


def gene_options(args: argparse.Namespace) -> Dict[str, Any]:
    """read_genes_to_phenotype's options from --gene-key."""
    key = getattr(args, "gene_key", None)
    return {} if key is None else {"key": key}


def read_gene_sets(path: str, args: argparse.Namespace,
                   ) -> Tuple[Dict[str, Any], Optional[Dict[str, Any]]]:
    """Each gene's HP terms (keyed as --gene-key says) and, with --labels,
    its symbol."""
    from .readers import read_genes_to_phenotype
    if args.labels:
        sets, names = read_genes_to_phenotype(path, names=True, **gene_options(args))
        return dict(sets), names
    return dict(read_genes_to_phenotype(path, **gene_options(args))), None


def _check_gene_usage(args: argparse.Namespace, usage_error: Callable[[str], NoReturn]) -> None:
    if getattr(args, "gene_key", None) is None:
        return
    files = [args.associations] + ([args.annotations] if args.annotations is not None else [])
    if not any(annotation_file_kind(path) == GENES_KIND for path in files
               if os.path.isfile(path)):
        usage_error("--gene-key applies to a genes_to_phenotype file (ASSOCIATIONS or "
                    "--annotations)")


def phenopacket_queries(path: str, index: Any, obsolete: str = "raise",
                        ) -> Tuple[Dict[str, List[str]], Dict[str, List[str]]]:
    """The queries of --phenopacket: one per packet (a file, or each
    ``.json`` file of a folder in path order), named by its id, with its
    observed HP terms; and each query's excluded terms.

    Features of other ontologies than HP are left out, named in one line
    on standard error per packet. A packet without observed HP terms, two
    packets of one id, or a term the index does not know is a `Failure`
    naming the file.
    """
    from ._phenopackets import phenopacket_paths, read_phenopacket
    queries: Dict[str, List[str]] = {}
    excluded: Dict[str, List[str]] = {}
    read_from: Dict[str, str] = {}
    for packet in read_phenopacket(phenopacket_paths(path)):
        if packet.id in queries:
            raise Failure(f"{packet.path}: id {packet.id!r} is also the id of "
                          f"{read_from[packet.id]}")
        if packet.other_terms:
            print(f"{PROGRAM}: {packet.path}: left out the features of other ontologies than "
                  f"HP: {', '.join(packet.other_terms)}", file=sys.stderr)
        if not packet.terms:
            raise Failure(f"{packet.path}: packet {packet.id!r} has no observed HP features "
                          f"to compare")
        replaced: List[Tuple[str, Tuple[str, ...], str]] = []
        queries[packet.id] = checked_terms(index, [(term, packet.path) for term in packet.terms],
                                           obsolete, replaced)
        excluded[packet.id] = checked_terms(index, [(term, f"{packet.path}, excluded")
                                                    for term in packet.excluded],
                                            obsolete, replaced) if packet.excluded else []
        for term, successors, origin in replaced:
            _report_replaced([(term, successors)], origin)
        read_from[packet.id] = packet.path
    return queries, excluded
