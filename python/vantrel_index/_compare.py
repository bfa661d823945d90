"""The index path of the vantrel-compare command line.

Loads the ontology and the sets, compares the queries with every set through
the index and streams the long table (TSV or Parquet) block by block. Bad
input is reported by raising `Failure` with a one-line message; the command
line prints it and exits with status 1.
"""
from __future__ import annotations

import argparse
import csv
import os
import sys
from typing import (IO, Any, Callable, ContextManager, Dict, Iterator, List, NoReturn,
                    Optional, Sequence, Tuple)

import numpy as np

from ._matches import OBJECT_COLUMN, SUBJECT_COLUMN, iter_matches, score_column

PROGRAM = "vantrel-compare"
# Seconds before a progress bar shows: quick runs never show one.
PROGRESS_DELAY = 1.0
# (subjects, objects, scores), then any further float columns.
Block = Tuple[Any, ...]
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


def read_sets(path: str) -> Dict[str, Any]:
    """Named term sets from a GAF, HPOA or (set id, term) CSV file."""
    import vantrel_index
    return _by_suffix(path, {".gaf": vantrel_index.read_gaf, ".hpoa": vantrel_index.read_hpoa},
                      vantrel_index.read_associations)


def read_ontology(path: str, relations: Tuple[str, ...] = ()) -> Any:
    """An index from an OBO or OBO Graphs JSON file (is_a, always, and
    `relations` followed) or from a closure CSV file."""
    from vantrel_index import AncestorIndex
    return _by_suffix(path, {".obo": lambda obo: AncestorIndex.from_obo(obo, relations),
                             ".json": lambda json: AncestorIndex.from_obographs_json(
                                 json, relations)},
                      AncestorIndex.from_closure_file)


def load_index(args: argparse.Namespace) -> Any:
    from vantrel_index import AncestorIndex
    if args.ontology is not None:
        index = read_ontology(args.ontology, args.relations or ())
    else:
        index = AncestorIndex.from_closure_file(args.closure)
    if args.annotations is not None:
        index = index.with_annotation_ic(read_sets(args.annotations),
                                         unknown=args.unknown or "raise")
        _report_skipped(index.load_report)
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


def write_tsv(blocks: Iterator[Block], column: str, stream: IO[str],
              extra: Sequence[str] = ()) -> None:
    """Blocks of (subjects, objects, scores, *extra float columns) as TSV."""
    writer = csv.writer(stream, delimiter="\t", lineterminator="\n")
    writer.writerow((SUBJECT_COLUMN, OBJECT_COLUMN, column, *extra))
    for subjects, objects, *values in blocks:
        writer.writerows(zip(subjects, objects,
                             *(map(repr, np.asarray(v, dtype=np.float64).tolist())
                               for v in values)))


def write_parquet(blocks: Iterator[Block], column: str, sink: Any,
                  extra: Sequence[str] = ()) -> None:
    """Blocks of (subjects, objects, scores, *extra float columns) as Parquet."""
    import pyarrow
    import pyarrow.parquet
    schema = pyarrow.schema([(SUBJECT_COLUMN, pyarrow.string()),
                             (OBJECT_COLUMN, pyarrow.string())] +
                            [(name, pyarrow.float64()) for name in (column, *extra)])
    with pyarrow.parquet.ParquetWriter(sink, schema) as writer:
        for subjects, objects, *values in blocks:
            writer.write_table(pyarrow.table(
                [pyarrow.array(subjects, pyarrow.string()),
                 pyarrow.array(objects, pyarrow.string())] +
                [pyarrow.array(np.asarray(v, dtype=np.float64), pyarrow.float64())
                 for v in values], schema=schema))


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
    if args.format == "parquet" and args.output is None and sys.stdout is not None \
            and sys.stdout.isatty():
        usage_error("Parquet is binary: give --output FILE or redirect standard output")


def _guarded(blocks: Iterator[Block]) -> Iterator[Block]:
    """The blocks, with the failures of bad input turned into `Failure`."""
    try:
        yield from blocks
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
        stream the table is written to (the command line's, which replaces
        the file only once the table is whole).

    Returns
    -------
    int
        0 once the table is written.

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
    column = score_column(measure)
    if args.format == "parquet":
        try:
            import pyarrow.parquet  # noqa: F401
        except ImportError:
            raise Failure("Parquet output needs pyarrow: pip install pyarrow") from None
    try:
        index = load_index(args)
        sets = read_sets(args.associations)
    except (KeyError, ValueError, TypeError, OSError, UnicodeError, MemoryError) as error:
        raise Failure(_describe(error)) from error

    names = list(sets)
    if args.all_vs_all:
        queries = names
    else:
        query = "set1" if args.query is None else args.query
        if query not in sets:
            raise Failure(f"no set {query!r} in {args.associations}")
        queries = [query]
    if args.pvalues is not None:
        blocks = _guarded(_with_p_values(index, queries, sets, measure, method, args))
        first = next(blocks, None)
        _write(_chain(first, blocks), column, args, open_output, ("p_value", "q_value"))
        return 0
    bar = _progress_bar(len(queries) * len(names))
    try:
        blocks = _guarded(iter_matches(
            index, queries, [sets[name] for name in queries], names,
            [sets[name] for name in names], measure=measure, method=method, top=args.top,
            min_score=args.min_score, threads=args.threads,
            progress=None if bar is None else bar.update))
        # Every set is a target of the first block, so every term is resolved
        # (and an unknown one reported) before any output is opened.
        first = next(blocks, None)
        chained = _chain(first, blocks)
        _write(chained, column, args, open_output)
    finally:
        if bar is not None:
            bar.close()
    return 0


def _with_p_values(index: Any, queries: List[Any], sets: Dict[Any, Any], measure: str,
                   method: str, args: argparse.Namespace) -> Iterator[Block]:
    """One block per query, ranked with p- and q-values; one null
    distribution per query size (seed 0)."""
    targets = index.prepare(sets)
    nulls: Dict[int, Any] = {}
    for query in queries:
        terms = sets[query]
        size = len(set(terms))
        if size not in nulls:
            nulls[size] = index.null_distribution(targets, size, measure, method,
                                                  samples=args.pvalues, threads=args.threads)
        ranked = index.rank(terms, targets, measure, method, args.top, args.min_score,
                            threads=args.threads, null=nulls[size])
        if ranked:
            names, scores, p, q = zip(*ranked)
            yield ([query] * len(ranked), list(names), np.array(scores), np.array(p),
                   np.array(q))


def _chain(first: Optional[Block], rest: Iterator[Block]) -> Iterator[Block]:
    if first is not None:
        yield first
    yield from rest


def _write(blocks: Iterator[Block], column: str, args: argparse.Namespace,
           open_output: Opener, extra: Sequence[str] = ()) -> None:
    target = args.output if args.output is not None else "standard output"
    binary = args.format == "parquet"
    try:
        with open_output(args.output, binary) as stream:
            if binary:
                write_parquet(blocks, column, stream, extra)
            else:
                write_tsv(blocks, column, stream, extra)
    except OSError as error:
        raise Failure(f"cannot write {target}: {error.strerror or error}") from error
    except UnicodeEncodeError as error:
        raise Failure(f"cannot write {target}: {error}") from error
