// Many-against-many methods of the AncestorIndex type: entries spliced into
// the type's method table. Their arguments are bound by the shared binder
// (binding/common/arguments.hpp), with the interpreter's own error texts.
#pragma once

#include "binding/common/arguments.hpp"
#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// Each function here has the METH_FASTCALL | METH_KEYWORDS shape: args holds nargs positional
// values followed by one value per name in the kwnames tuple, and kwnames is null when the call
// passes no keyword. The argument references are borrowed. The result is a new reference, or null
// with a Python exception set.
PyObject* batch_pairwise(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames);
// Rows come from sets_a and columns from sets_b. With sets_b left out or None the width is that of
// sets_a, so three collections alone give a 3 by 3 array.
PyObject* batch_set_similarity_matrix(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames);
// Scores the query as a matrix of one row and then ranks that row. Targets without names are
// refused with TypeError, because the result pairs names with scores.
PyObject* batch_rank(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* batch_top_matches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames);
PyObject* batch__top_matches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames);
// The result is raw bytes, four per target in target order, so three targets give 12 bytes and the
// count of target t starts at byte 4 * t.
PyObject* batch__conflict_counts(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames);
// Gives one pair per entry of positions, in the order of positions and not of the targets. A
// repeated position gives a repeated pair, and one outside the targets raises IndexError.
PyObject* batch__row_notes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames);

// Adds _ranked_positions, rank's rule over a row of scores, to the module.
bool add_ranking_functions(PyObject* module);

}  // namespace vantrel::py::index

// The one name is both the Python method name, through #name, and the end of the C++ function
// name, through batch_##name. A Python name with a leading underscore therefore needs a double one
// in C++: _row_notes maps to batch__row_notes. The function is fully qualified so that the macro
// also expands outside the namespace. The step through void (*)() lets a four-parameter function
// be stored as PyCFunction without a cast warning, and the flags must match that shape, as they
// tell the interpreter how to call it. The trailing comma lets entries follow one another.
#define VANTREL_INDEX_BATCH_METHOD(name, doc)                                               \
  {#name,                                                                                   \
   reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vantrel::py::index::batch_##name)), \
   METH_FASTCALL | METH_KEYWORDS, doc},

// Expands to table entries without the closing null entry, which the table that splices them in
// has to supply. In each text the part up to the "--" line is what CPython takes as the method's
// text signature, with $self for the bound object. The defaults written there bind nothing: the
// methods handle unset arguments themselves, so a changed parameter or default must be edited both
// here and in the method's kParams and Signature.
#define VANTREL_INDEX_BATCH_METHODS                                                         \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      pairwise,                                                                             \
      "pairwise($self, terms_a, terms_b=None, measure='resnik', *, threads=None, " \
      "obsolete='raise')\n--\n\n"                                                      \
      "Scores of every term of terms_a against every term of terms_b (terms_a\n"           \
      "itself when None) as a float64 numpy array of shape (len(terms_a), len(terms_b)).") \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      set_similarity_matrix,                                                                \
      "set_similarity_matrix($self, sets_a, sets_b=None, measure='resnik', method='funsimavg', *, " \
      "threads=None, obsolete='raise')\n--\n\n"                                            \
      "set_similarity of every collection of sets_a against every collection of\n"         \
      "sets_b (sets_a itself when None) as a float64 numpy array. Either may be a\n"       \
      "sequence of collections or a mapping whose values, in order, are the rows.")        \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      rank,                                                                                 \
      "rank($self, query, targets, measure='resnik', method='funsimavg', top=None, "              \
      "min_score=None, *, threads=None, obsolete='raise', excluded=None, "                  \
      "drop_conflicting=False)\n--\n\n"                                                    \
      "The targets (a mapping of names to collections) by set_similarity to\n"             \
      "query: a list of (name, score), best first, ties by name. NaN scores\n"             \
      "come last; min_score keeps scores at or above it, top the first top.\n"            \
      "With excluded, (name, score, conflicts).")                                           \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      top_matches,                                                                          \
      "top_matches($self, queries, targets=None, measure='resnik', method='funsimavg', "     \
      "top=None, min_score=None, *, exclude_self=False, threads=None, obsolete='raise', "   \
      "excluded=None, drop_conflicting=False)\n--\n\n"                                     \
      "Each query's best targets as (query name, target name, score) rows, each\n"        \
      "query's rows those of rank(query, targets, top=top, min_score=min_score).\n"       \
      "With excluded, (query name, target name, score, conflicts).")                       \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      _top_matches,                                                                         \
      "_top_matches($self, queries, targets, measure, method, top, min_score, "             \
      "target_names, threads, *, excluded=None, drop_conflicting=False, "                  \
      "evidence=False)\n--\n\n"                                                            \
      "top_matches as (query position, target position, score, conflicts) rows,\n"       \
      "ties by target_names; with evidence, also the conflicting terms and\n"            \
      "((query term, match, mica or None), ...).")                                         \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      _conflict_counts,                                                                     \
      "_conflict_counts($self, targets, excluded)\n--\n\n"                                  \
      "Each target's count of terms at or below a term of excluded, as bytes of\n"        \
      "native uint32 values.")                      \
  VANTREL_INDEX_BATCH_METHOD(                                                               \
      _row_notes,                                                                           \
      "_row_notes($self, query, targets, positions, measure, excluded)\n--\n\n"             \
      "(conflicting terms, evidence) of query against each target at positions.")
