"""vantrel-compare: compare the term set "set1" with every set of an association file.

Usage: vantrel-compare ASSOCIATIONS CLOSURE [--output FILE] [--top N]

Both files are comma-separated: ASSOCIATIONS lists (set id, term) records,
CLOSURE lists (term, ancestor) records. Every set is expanded through the
ancestors and scored against "set1" by the Jaccard index. The result is a
tab-separated table with a header row: set id, score and the size of the
expanded set, best score first, ties by set id.
"""

import argparse
import contextlib
import csv
import io
import os
import sys

import vantrel

PROGRAM = "vantrel-compare"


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


def _parser():
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description='Score every term set of ASSOCIATIONS against "set1" by the '
                    "Jaccard index of their ancestor sets.")
    parser.add_argument("associations", metavar="ASSOCIATIONS",
                        help="comma-separated file of (set id, term) records")
    parser.add_argument("closure", metavar="CLOSURE",
                        help="comma-separated file of (term, ancestor) records")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the table to FILE instead of standard output")
    parser.add_argument("--top", type=_count, metavar="N",
                        help="write only the N best rows")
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


def main(argv=None):
    args = _parser().parse_args(argv)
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
        # The reader went away (as with `| head`): stop quietly, and keep the
        # interpreter from complaining when it flushes stdout at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    except OSError as error:
        target = args.output if args.output is not None else "standard output"
        return _fail(f"cannot write {target}: {error.strerror or error}")
    except UnicodeEncodeError as error:
        return _fail(f"cannot write standard output: {error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
