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
from typing import IO, Any, Callable, Dict, Iterator, List, NoReturn, Optional, Tuple

import numpy as np
from numpy.typing import NDArray

from ._matches import OBJECT_COLUMN, SUBJECT_COLUMN, iter_matches, score_column

PROGRAM = "vantrel-compare"
# Seconds before a progress bar shows: quick runs never show one.
PROGRESS_DELAY = 1.0
Block = Tuple[List[Any], List[Any], NDArray[Any]]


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
    from vantrel_index.loading import load_files
    if args.ontology is not None:
        ontology = args.ontology
        kind = _file_kind(ontology, {".obo": "obo", ".json": "json"}, "csv")
    else:
        ontology, kind = args.closure, "csv"
    options: Dict[str, Any] = {}
    if kind != "csv":
        options["relations"] = tuple(args.relations or ())
    annotation_kind = None
    if args.annotations is not None:
        annotation_kind = _file_kind(args.annotations, {".gaf": "gaf", ".hpoa": "hpoa"}, "csv")
        options["unknown"] = args.unknown or "raise"
    index = load_files(ontology, kind, args.annotations, annotation_kind, options)
    if args.annotations is not None:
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


def write_tsv(blocks: Iterator[Block], column: str, stream: IO[str]) -> None:
    writer = csv.writer(stream, delimiter="\t", lineterminator="\n")
    writer.writerow((SUBJECT_COLUMN, OBJECT_COLUMN, column))
    for subjects, objects, scores in blocks:
        writer.writerows(zip(subjects, objects, map(repr, scores.tolist())))


def write_parquet(blocks: Iterator[Block], column: str, sink: Any) -> None:
    import pyarrow
    import pyarrow.parquet
    schema = pyarrow.schema([(SUBJECT_COLUMN, pyarrow.string()),
                             (OBJECT_COLUMN, pyarrow.string()),
                             (column, pyarrow.float64())])
    with pyarrow.parquet.ParquetWriter(sink, schema) as writer:
        for subjects, objects, scores in blocks:
            writer.write_table(pyarrow.table(
                [pyarrow.array(subjects, pyarrow.string()),
                 pyarrow.array(objects, pyarrow.string()),
                 pyarrow.array(scores, pyarrow.float64())], schema=schema))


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
    if args.format == "parquet" and args.output is None and sys.stdout.isatty():
        usage_error("Parquet is binary: give --output FILE or redirect standard output")


def _guarded(blocks: Iterator[Block]) -> Iterator[Block]:
    """The blocks, with the failures of bad input turned into `Failure`."""
    try:
        yield from blocks
    except (KeyError, ValueError, TypeError, OverflowError, MemoryError) as error:
        raise Failure(_describe(error)) from error


def run(args: argparse.Namespace, usage_error: Callable[[str], NoReturn]) -> int:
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
        _write(chained, column, args)
    finally:
        if bar is not None:
            bar.close()
    return 0


def _chain(first: Optional[Block], rest: Iterator[Block]) -> Iterator[Block]:
    if first is not None:
        yield first
    yield from rest


def _write(blocks: Iterator[Block], column: str, args: argparse.Namespace) -> None:
    target = args.output if args.output is not None else "standard output"
    try:
        if args.format == "parquet":
            if args.output is None:
                write_parquet(blocks, column, sys.stdout.buffer)
                sys.stdout.buffer.flush()
            else:
                write_parquet(blocks, column, args.output)
        elif args.output is None:
            write_tsv(blocks, column, sys.stdout)
            sys.stdout.flush()
        else:
            with open(args.output, "w", encoding="utf-8", newline="") as stream:
                write_tsv(blocks, column, stream)
    except BrokenPipeError:
        raise
    except OSError as error:
        raise Failure(f"cannot write {target}: {error.strerror or error}") from error
    except UnicodeEncodeError as error:
        raise Failure(f"cannot write {target}: {error}") from error
