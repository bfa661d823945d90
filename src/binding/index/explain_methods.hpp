// Methods of the AncestorIndex type that say where scores come from: the
// per-term best matches behind a set score, and the MICA of every term pair.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// Called with METH_FASTCALL | METH_KEYWORDS: the keyword values follow the nargs positional ones
// in args, and kwnames holds their names, or is null when there are none.
PyObject* explain_sets(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames);
// Uses the older convention of an argument tuple and a keyword dict, so its table entry carries
// METH_VARARGS where _explain has METH_FASTCALL.
PyObject* mica_matrix(PyObject* self, PyObject* args, PyObject* kwargs);

// Adds _explanation_records, through which vantrel_index.explanation gives
// the record types _explain returns.
bool add_explain_functions(PyObject* module);

}  // namespace vantrel::py::index

// Entries for the type's PyMethodDef array, ending in a comma so that others can follow. The casts
// hide a wrong signature from the compiler, so the flags of an entry must change together with its
// function. In each docstring the text before the "--" line is what Python exposes as the
// signature, so defaults written there must be kept in step with the code that parses the
// arguments.
#define VANTREL_INDEX_EXPLAIN_METHODS                                                        \
  {"_explain",                                                                               \
   reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vantrel::py::index::explain_sets)), \
   METH_FASTCALL | METH_KEYWORDS,                                                            \
   "_explain($self, set_a, set_b, measure='resnik', method='funsimavg', *, "                 \
   "obsolete='raise')\n--\n\n"                                                             \
   "The Explanation of set_similarity's score: per term of each side its best\n"          \
   "match, the pair's score and MICA, with labels, and the measure's and\n"              \
   "method's own names."},                                                                  \
  {"mica_matrix",                                                                            \
   reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vantrel::py::index::mica_matrix)), \
   METH_VARARGS | METH_KEYWORDS,                                                             \
   "mica_matrix($self, terms_a, terms_b=None, *, threads=None)\n--\n\n"                     \
   "(micas, positions): the distinct most informative common ancestors of every\n"          \
   "term of terms_a against every term of terms_b (terms_a itself when None),\n"            \
   "most informative first, and an int32 numpy array of shape\n"                           \
   "(len(terms_a), len(terms_b)) of positions into micas; -1 where a pair has none."},
