"""vantrel-compare: compare the term set "set1" with every set of an association file.

Usage: vantrel-compare ASSOCIATIONS CLOSURE [--output FILE] [--top N]

Both files are comma-separated: ASSOCIATIONS lists (set id, term) records,
CLOSURE lists (term, ancestor) records. Every set is expanded through the
ancestors and scored against "set1" by the Jaccard index. The result is a
tab-separated table with a header row: set id, score and the size of the
expanded set, best score first, ties by set id.

Any of the index options (--ontology, --relations, --annotations, --unknown,
--per-namespace, --intrinsic-ic, --sources, --gene-key, --measure, --method, --query,
--query-terms, --query-file, --query-names, --phenopacket, --all-vs-all, --exclude-self,
--min-score, --pvalues, --threads, --labels, --explain, --plot, --obsolete, --format) runs
the comparison on a vantrel_index.AncestorIndex instead and writes the
set-level table of vantrel_index.frames.top_matches: subject_id, object_id,
score, measure, method and ic_source (with --labels also subject_label and
object_label), per query best first, ties by object id.

ASSOCIATIONS may also be HPO's genes_to_phenotype.txt (told by its header):
genes are then the targets, with the information content from the diseases
of --annotations phenotype.hpoa.

One patient against every disease:

    vantrel-compare phenotype.hpoa --ontology hp.obo --sources OMIM \
        --annotations phenotype.hpoa --measure resnik \
        --query-terms HP:0001250,HP:0001263 --top 20 --labels --explain why.tsv
"""

import argparse
import contextlib
import csv
import io
import os
import stat
import sys
import tempfile

import vantrel

PROGRAM = "vantrel-compare"
FORMATS = ("tsv", "parquet")
UNKNOWN = ("raise", "skip")
INTRINSIC_IC = ("seco", "zhou", "sanchez")
# Options that select the index path; without them the command runs as it
# always has, through vantrel.run.
INDEX_OPTIONS = ("ontology", "relations", "annotations", "unknown", "intrinsic_ic",
                 "measure", "method",
                 "query", "query_terms", "query_file", "query_names", "sources", "aspect",
                 "exclude_evidence", "phenopacket", "gene_key",
                 "min_score", "threads",
                 "format", "explain", "pvalues", "plot", "obsolete", "excluded_terms")
INDEX_FLAGS = ("all_vs_all", "exclude_self", "labels", "per_namespace", "evidence",
               "drop_conflicting")


def _is_panic(error):
    # The module's fatal-failure exception is not reachable as an attribute:
    # it is recognised by its name and its base, BaseException.
    kind = type(error)
    return kind.__name__ == "PanicException" and kind.__bases__ == (BaseException,)


def _one_line(text):
    """The text with line breaks and other control characters escaped."""
    return "".join(
        c if c.isprintable() or c == " " else repr(c)[1:-1] for c in str(text))


def _checked(name):
    """An argparse type reading the option `name` as the Python API reads
    the argument of that name, and refusing it in the API's words."""
    def read(text):
        # Imported when the option is given: the plain command never loads
        # the index package.
        from vantrel_index._arguments import option_value
        try:
            return option_value(name, text)
        except (TypeError, ValueError) as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    read.__name__ = name
    return read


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
    parser.add_argument("--version", action="version", version=f"%(prog)s {vantrel.__version__}")
    parser.add_argument("associations", metavar="ASSOCIATIONS",
                        help="comma-separated file of (set id, term) records "
                             "(with the index options also a GAF or HPOA file)")
    parser.add_argument("closure", metavar="CLOSURE", nargs="?",
                        help="comma-separated file of (term, ancestor) records")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the table to FILE instead of standard output")
    parser.add_argument("--top", type=_checked("top"), metavar="N",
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
    index.add_argument("--per-namespace", action="store_true",
                       help="with --annotations: count each namespace's terms over "
                            "the items annotated in it (GO's branches; no change "
                            "for an ontology of one namespace)")
    index.add_argument("--intrinsic-ic", choices=INTRINSIC_IC,
                       help="information content from the ontology's shape alone "
                            "(seco, zhou or sanchez) in place of --annotations")
    index.add_argument("--measure", type=_checked("measure"), metavar="MEASURE",
                       help="the similarity measure, such as jaccard, resnik, lin, "
                            "jiang_conrath, relevance, graphic, wang, simgic, in any case "
                            "(default: jaccard; an unknown name lists them all)")
    index.add_argument("--method", type=_checked("method"), metavar="METHOD",
                       help="how term scores combine into a set score, for the "
                            "measures of term pairs: funsimavg, funsimmax (rcmax), bma, "
                            "max, avg, hausdorff, in any case (default: funsimavg)")
    queries = index.add_mutually_exclusive_group()
    queries.add_argument("--query", metavar="SET_ID",
                         help="the set compared with every set (default: set1)")
    queries.add_argument("--query-terms", metavar="TERM[,TERM...]",
                         help="compare these terms (one patient, say) with every set; "
                              "the subject_id of its rows is 'query'")
    queries.add_argument("--query-file", metavar="FILE",
                         help="as --query-terms, the terms read from FILE, one per line "
                              "('#' starts a comment; blank lines are skipped)")
    _add_gene_options(index, queries)
    queries.add_argument("--query-names", metavar="NAME[;NAME...]",
                         help="as --query-terms, the terms named (names or synonyms, "
                              "separated by ';'); a name that is unknown or names several "
                              "terms is an error listing the closest names")
    queries.add_argument("--all-vs-all", action="store_true",
                         help="compare every set with every set")
    index.add_argument("--obsolete", choices=("raise", "replace"),
                       help="an obsolete term in the query or the sets: an error naming "
                            "its replaced_by and consider terms (raise, the default), or "
                            "replaced by its replaced_by terms, one line on standard error "
                            "per term (replace)")
    index.add_argument("--exclude-self", action="store_true",
                       help="leave out each set's row against itself (it takes no --top "
                            "place)")
    index.add_argument("--excluded-terms", metavar="TERM[,TERM...]",
                       help="phenotypes the queries rule out (a patient's excluded "
                            "features): add the column conflicts, the count of a set's "
                            "terms that are one of them or below one")
    index.add_argument("--drop-conflicting", action="store_true",
                       help="leave out the sets with conflicts (needs --excluded-terms)")
    index.add_argument("--evidence", action="store_true",
                       help="add the column evidence: each query term's best match in the "
                            "set and their most informative common ancestor, as "
                            "'name (id)-name (id) via name (id)' joined by '; ', then "
                            "'conflict: name (id)' per ruled-out term")
    index.add_argument("--sources", type=_names, metavar="SOURCE[,SOURCE...]",
                       help="keep only these databases of an HPOA file (OMIM, ORPHA, "
                            "DECIPHER; any case), for the sets compared and for the "
                            "information content alike")
    index.add_argument("--aspect", choices=("P", "F", "C"),
                       help="keep only the GO aspect of a GAF file (P process, F function, "
                            "C component), for the sets compared and the information content")
    index.add_argument("--exclude-evidence", type=_names, metavar="CODE[,CODE...]",
                       help="drop the GAF rows of these evidence codes (IEA, ND, ...)")
    index.add_argument("--min-score", type=_checked("min_score"), metavar="X",
                       help="write only rows scoring at least X")
    index.add_argument("--pvalues", type=_checked("samples"), metavar="SAMPLES",
                       help="add the columns p_value, q_value and p_method: the share "
                            "of SAMPLES random queries of the query's size scoring at "
                            "least as high against the set (or its fitted tail's "
                            "estimate), its Benjamini-Hochberg q-value over all sets, "
                            "and how the p-value was found")
    index.add_argument("--threads", type=_checked("threads"), metavar="N",
                       help="threads to compute on (default: every core)")
    index.add_argument("--labels", action="store_true",
                       help="add subject_label and object_label (the names a GAF or HPOA "
                            "file gives its sets)")
    index.add_argument("--explain", metavar="FILE",
                       help="also write, for every row of the table, each query term's "
                            "best match, its score and their most informative common "
                            "ancestor (resnik, lin and semantic_jaccard)")
    index.add_argument("--plot", metavar="FILE.png|FILE.svg",
                       help="also draw the table (needs matplotlib): the ranking of one "
                            "query as bars, several queries as a heatmap (at most "
                            "300 x 300 sets)")
    index.add_argument("--format", choices=FORMATS,
                       help="tsv (default) or parquet (needs pyarrow), for the table and "
                            "the explanation")
    return parser


def _add_gene_options(index, queries):
    """The options of a clinician's run: patients from phenopackets, genes
    (HPO's genes_to_phenotype.txt) as targets."""
    queries.add_argument("--phenopacket", metavar="FILE|DIR",
                         help="compare each patient of a phenopacket (GA4GH, JSON; a folder: "
                              "each of its .json files) with every set; the subject_id of "
                              "its rows is the packet's id")
    index.add_argument("--gene-key", choices=("id", "symbol"),
                       help="key the genes of a genes_to_phenotype file by NCBI gene id "
                            "(NCBIGene:2260, the default) or by symbol")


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


class OutputClosed(Exception):
    """Standard output was closed before the table was written (a reader
    that went away, as with `| head`, or a descriptor closed at start)."""


# How the table's stream is opened: text as csv needs it, or bytes.
_TEXT_OPTIONS = {False: {"encoding": "utf-8", "newline": ""}, True: {}}


def _new_file_mode(path):
    """The permissions a file written in place of `path` gets: those of the
    file it replaces, or those a new file gets under the umask."""
    try:
        return stat.S_IMODE(os.stat(path).st_mode)
    except OSError:
        mask = os.umask(0)
        os.umask(mask)
        return 0o666 & ~mask


class StagedOutputs:
    """Output files written through temporary files beside them, all put in
    place together once every one is whole.

    A failure or an interrupt before `commit` leaves every target as it
    was: `discard` removes the temporary files. Standard output, and a
    path that is not a regular file (a device, a pipe), are written
    directly.

    Examples
    --------
    >>> outputs = StagedOutputs()
    >>> try:
    ...     with outputs.open("table.tsv") as stream:
    ...         stream.write("set_id\tscore\n")
    ...     outputs.commit()
    ... finally:
    ...     outputs.discard()
    """

    def __init__(self):
        # (temporary file, the target it replaces), in the order written.
        self._staged = []

    @contextlib.contextmanager
    def open(self, path, binary=False):
        """A stream for one output, as a context manager.

        Parameters
        ----------
        path : str or None
            None for standard output; else the file, written to a temporary
            file beside it (with the permissions of the file it replaces)
            that `commit` puts in its place.
        binary : bool
            A binary stream (Parquet) rather than UTF-8 text.

        Yields
        ------
        file object

        Raises
        ------
        OutputClosed
            Standard output is closed, or its reader went away.
        OSError
            The file or its directory cannot be written.
        """
        if path is None:
            if sys.stdout is None:
                raise OutputClosed
            try:
                stream = sys.stdout.buffer if binary else sys.stdout
                yield stream
                stream.flush()
            except BrokenPipeError:
                raise OutputClosed from None
            return
        target = os.path.realpath(path)
        if os.path.exists(target) and not os.path.isfile(target):
            with open(target, "wb" if binary else "w", **_TEXT_OPTIONS[binary]) as stream:
                yield stream
            return
        directory, name = os.path.split(target)
        descriptor, temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=".part",
                                                 dir=directory)
        try:
            os.fchmod(descriptor, _new_file_mode(target))
            with os.fdopen(descriptor, "wb" if binary else "w",
                           **_TEXT_OPTIONS[binary]) as stream:
                descriptor = -1
                yield stream
        except BaseException:
            # A Ctrl-C inside os.fdopen can come after the file object took
            # the descriptor and closed it again: close it only while it is
            # still open on the temporary file (and not a number reused since).
            if descriptor >= 0 and _open_on(descriptor, temporary):
                os.close(descriptor)
            with contextlib.suppress(OSError):
                os.unlink(temporary)
            raise
        self._staged.append((temporary, target))

    def commit(self):
        """Puts every whole output in place of its target, in the order
        they were written."""
        while self._staged:
            temporary, target = self._staged[0]
            os.replace(temporary, target)
            self._staged.pop(0)

    def discard(self):
        """Removes the temporary files not committed; the targets stay as
        they were."""
        for temporary, _ in self._staged:
            with contextlib.suppress(OSError):
                os.unlink(temporary)
        self._staged.clear()


@contextlib.contextmanager
def open_output(path, binary=False):
    """A stream for the table, as a context manager: one output of
    `StagedOutputs`, put in place when the block ends.

    A failure or an interrupt inside the block removes the temporary file
    and leaves whatever `path` held before, so no partial table ever looks
    like a whole one.

    Parameters
    ----------
    path : str or None
        As `StagedOutputs.open` takes it.
    binary : bool
        A binary stream (Parquet) rather than UTF-8 text.

    Yields
    ------
    file object

    Raises
    ------
    OutputClosed
        Standard output is closed, or its reader went away.
    OSError
        The file or its directory cannot be written.

    Examples
    --------
    >>> with open_output("table.tsv") as stream:
    ...     stream.write("set_id\tscore\n")
    """
    outputs = StagedOutputs()
    try:
        with outputs.open(path, binary) as stream:
            yield stream
        outputs.commit()
    finally:
        outputs.discard()


def _open_on(descriptor, path):
    """Whether `descriptor` is open on the file at `path`."""
    try:
        opened, named = os.fstat(descriptor), os.stat(path)
    except OSError:
        return False
    return (opened.st_dev, opened.st_ino) == (named.st_dev, named.st_ino)


def _describe(error):
    """An expected failure in one line."""
    if isinstance(error, KeyError) and len(error.args) == 1:
        return str(error.args[0])
    if isinstance(error, OSError) and error.strerror:
        if error.filename is not None:
            return f"{error.filename}: {error.strerror}"
        return error.strerror
    if isinstance(error, MemoryError):
        return "out of memory"
    return str(error) or type(error).__name__


def _say(message):
    if sys.stderr is not None:
        print(f"{PROGRAM}: {_one_line(message)}", file=sys.stderr)


def _fail(message):
    _say(f"error: {message}")
    return 1


def _output_closed():
    _say("error: standard output was closed before the table was written")
    if sys.stdout is not None:
        # Keeps the interpreter from failing once more when it flushes
        # standard output at exit.
        with contextlib.suppress(OSError, ValueError):
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, sys.stdout.fileno())
    return 1


def main(argv=None):
    """Runs the command line; returns the exit status.

    0 when the table was written; 1 after one line on standard error for a
    bad input, an unwritable output or a closed standard output; 2 for a
    usage error (from argparse); 130 when interrupted (Ctrl-C). No failure
    prints a traceback.

    Parameters
    ----------
    argv : list of str, optional
        The arguments (default: ``sys.argv[1:]``).

    Returns
    -------
    int
        The exit status.

    Examples
    --------
    >>> main(["examples/associations.csv", "examples/closure.csv", "--top", "1"])
    set_id\tscore\texpanded_size
    set1\t1.0\t12
    0
    """
    try:
        return _run(argv)
    except KeyboardInterrupt:
        _say("interrupted")
        return 130
    except OutputClosed:
        return _output_closed()
    except Exception as error:  # noqa: BLE001 - every failure is one line, never a traceback
        return _fail(_describe(error))


def _run(argv):
    parser = _parser()
    args = parser.parse_args(argv)
    if any(getattr(args, name) for name in INDEX_FLAGS) or \
            any(getattr(args, name) is not None for name in INDEX_OPTIONS):
        # Imported here: the index and numpy load only when they are used.
        from vantrel_index import _compare
        # Every output (--output, --explain, --plot) takes its place only
        # once all of them are whole.
        outputs = StagedOutputs()
        try:
            status = _compare.run(args, parser.error, outputs.open)
            outputs.commit()
            return status
        except _compare.Failure as error:
            return _fail(error)
        finally:
            outputs.discard()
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

    target = args.output if args.output is not None else "standard output"
    try:
        with open_output(args.output) as stream:
            write_table(rows, stream, args.top)
    except (OSError, UnicodeEncodeError) as error:
        return _fail(f"cannot write {target}: {getattr(error, 'strerror', None) or error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
