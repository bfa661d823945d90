"""vantrel-compare: compare the term set "set1" with every set of an association file.

Usage: vantrel-compare ASSOCIATIONS CLOSURE [--output FILE] [--top N]

Both files are comma-separated: ASSOCIATIONS lists (set id, term) records,
CLOSURE lists (term, ancestor) records. Every set is expanded through the
ancestors and scored against "set1" by the Jaccard index. The result is a
tab-separated table with a header row: set id, score and the size of the
expanded set, best score first, ties by set id.

Any of the index options (--ontology, --relations, --annotations, --unknown,
--measure, --method, --query, --all-vs-all, --min-score, --threads,
--format) runs the comparison on a vantrel_index.AncestorIndex instead and
writes the long table of vantrel_index.frames.top_matches: subject_id,
object_id and a score column named after the measure, per query best first,
ties by object id.
"""

import argparse
import contextlib
import csv
import io
import os
import sys

import vantrel

PROGRAM = "vantrel-compare"
MEASURES = ("jaccard", "resnik", "lin", "semantic_jaccard", "simgic")
METHODS = ("funsimavg", "funsimmax", "bma", "max", "avg")
FORMATS = ("tsv", "parquet")
UNKNOWN = ("raise", "skip")
# Options that select the index path; without them the command runs as it
# always has, through vantrel.run.
INDEX_OPTIONS = ("ontology", "relations", "annotations", "unknown", "measure", "method",
                 "query", "min_score", "threads", "format")


def _is_panic(error):
    # The module's fatal-failure exception is not reachable as an attribute:
    # it is recognised by its name and its base, BaseException.
    kind = type(error)
    return kind.__name__ == "PanicException" and kind.__bases__ == (BaseException,)


def _one_line(text):
    """The text with line breaks and other control characters escaped."""
    return "".join(
        c if c.isprintable() or c == " " else repr(c)[1:-1] for c in str(text))


def _count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"expected a whole number of rows, not {text!r}") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"must be 0 or more, not {value}")
    return value


def _positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be 1 or more, not {value}")
    return value


def _score(text):
    value = float(text)
    if value != value:
        raise argparse.ArgumentTypeError("must be a number, not NaN")
    return value


def _names(text):
    names = tuple(name.strip() for name in text.split(","))
    if not all(names):
        raise argparse.ArgumentTypeError(f"expected comma-separated names, not {text!r}")
    return names


def _parser():
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description='Score every term set of ASSOCIATIONS against "set1" by the '
                    "Jaccard index of their ancestor sets, or, with the index "
                    "options, by any measure, for one query or all against all.")
    parser.add_argument("associations", metavar="ASSOCIATIONS",
                        help="comma-separated file of (set id, term) records "
                             "(with the index options also a GAF or HPOA file)")
    parser.add_argument("closure", metavar="CLOSURE", nargs="?",
                        help="comma-separated file of (term, ancestor) records")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the table to FILE instead of standard output")
    parser.add_argument("--top", type=_count, metavar="N",
                        help="write only the N best rows (per query)")
    index = parser.add_argument_group("index options")
    index.add_argument("--ontology", metavar="FILE",
                       help="the ontology (OBO, OBO Graphs JSON or a closure CSV) "
                            "in place of CLOSURE")
    index.add_argument("--relations", type=_names, metavar="NAME[,NAME...]",
                       help="relations followed besides is_a in an OBO or OBO "
                            "Graphs JSON ontology (short names, CURIEs or IRIs)")
    index.add_argument("--annotations", metavar="FILE",
                       help="annotations (GAF, HPOA or set id,term CSV) whose "
                            "frequencies give the information content")
    index.add_argument("--unknown", choices=UNKNOWN,
                       help="annotation terms the ontology does not know: raise "
                            "an error (default) or skip them, counted on "
                            "standard error")
    index.add_argument("--measure", choices=MEASURES,
                       help="the similarity measure (default: jaccard)")
    index.add_argument("--method", choices=METHODS,
                       help="how term scores combine into a set score, for "
                            "resnik, lin and semantic_jaccard (default: funsimavg)")
    queries = index.add_mutually_exclusive_group()
    queries.add_argument("--query", metavar="SET_ID",
                         help="the set compared with every set (default: set1)")
    queries.add_argument("--all-vs-all", action="store_true",
                         help="compare every set with every set")
    index.add_argument("--min-score", type=_score, metavar="X",
                       help="write only rows scoring at least X")
    index.add_argument("--threads", type=_positive, metavar="N",
                       help="threads to compute on (default: every core)")
    index.add_argument("--format", choices=FORMATS,
                       help="tsv (default) or parquet (needs pyarrow)")
    return parser


def compare(associations, closure):
    """(set id, score, expanded size) rows, best score first, ties by set id."""
    # The native report of a fatal failure goes to sys.stderr; the command
    # line reports the failure itself, in one line.
    with contextlib.redirect_stderr(io.StringIO()):
        records = vantrel.run(associations, closure)
    records.sort(key=lambda record: (-record.get_best_score(), record.get_set_id()))
    for record in records:
        yield record.get_set_id(), record.get_best_score(), len(record.get_object_termset())


def write_table(rows, stream, top=None):
    writer = csv.writer(stream, delimiter="\t", lineterminator="\n")
    writer.writerow(("set_id", "score", "expanded_size"))
    for index, (set_id, score, size) in enumerate(rows):
        if top is not None and index >= top:
            break
        writer.writerow((set_id, repr(score), size))


def _fail(message):
    print(f"{PROGRAM}: error: {_one_line(message)}", file=sys.stderr)
    return 1


def _quiet_broken_pipe():
    # The reader went away (as with `| head`): stop quietly, and keep the
    # interpreter from complaining when it flushes stdout at exit.
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    return 1


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    if args.all_vs_all or any(getattr(args, name) is not None for name in INDEX_OPTIONS):
        # Imported here: the index and numpy load only when they are used.
        from vantrel_index import _compare
        try:
            return _compare.run(args, parser.error)
        except _compare.Failure as error:
            return _fail(error)
        except BrokenPipeError:
            return _quiet_broken_pipe()
    if args.closure is None:
        parser.error("the following arguments are required: CLOSURE")
    try:
        rows = list(compare(args.associations, args.closure))
    except UnicodeEncodeError as error:
        return _fail(f"file names must be valid UTF-8 ({error})")
    except BaseException as error:  # noqa: B036 - PanicException derives from BaseException
        if not _is_panic(error):
            raise
        return _fail(error)

    try:
        if args.output is None:
            write_table(rows, sys.stdout, args.top)
            sys.stdout.flush()
        else:
            with open(args.output, "w", encoding="utf-8", newline="") as stream:
                write_table(rows, stream, args.top)
    except BrokenPipeError:
        return _quiet_broken_pipe()
    except OSError as error:
        target = args.output if args.output is not None else "standard output"
        return _fail(f"cannot write {target}: {error.strerror or error}")
    except UnicodeEncodeError as error:
        return _fail(f"cannot write standard output: {error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
