// Methods of the AncestorIndex type behind enrichment and term reduction
// (the public forms are in python/vantrel_index/_enrichment.py).
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// All three are called with METH_FASTCALL: args is a plain C array of nargs borrowed references,
// with no keyword arguments. The object the first one builds is what enrich takes as its
// population argument.
PyObject* enrichment_population(PyObject* self, PyObject* const* args, Py_ssize_t nargs);
PyObject* enrich(PyObject* self, PyObject* const* args, Py_ssize_t nargs);
PyObject* reduce_terms(PyObject* self, PyObject* const* args, Py_ssize_t nargs);

}  // namespace vantrel::py::index

// METH_FASTCALL functions do not have the signature of PyCFunction, so the pointer goes through
// void (*)() to reach the method table's type. The cast hides a wrong signature from the compiler,
// so an entry using it must keep the METH_FASTCALL flag.
#define VANTREL_INDEX_ENRICHMENT_FASTCALL(name) \
  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vantrel::py::index::name))

// Entries for a PyMethodDef array, ending in a comma so that further entries can follow. Study
// positions count items of the population, not rows of the annotations: with rows [4, -1, 2],
// position 2 is the item annotated by row 2, and position 1 is an item without annotations.
#define VANTREL_INDEX_ENRICHMENT_METHODS                                                     \
  {"_enrichment_population", VANTREL_INDEX_ENRICHMENT_FASTCALL(enrichment_population),      \
   METH_FASTCALL,                                                                            \
   "_enrichment_population($self, annotations, rows, /)\n--\n\n"                            \
   "A population for _enrich: the items `rows` (positions into the PreparedSets\n"          \
   "`annotations`, -1 for an item without annotations; None: every one), each\n"            \
   "item's terms propagated to their ancestors."},                                          \
  {"_enrich", VANTREL_INDEX_ENRICHMENT_FASTCALL(enrich), METH_FASTCALL,                     \
   "_enrich($self, population, study, items, alternative, correction, namespace,\n"         \
   "        min_size, max_size, record, /)\n--\n\n"                                         \
   "Every tested term as a `record`: study holds distinct positions into the\n"             \
   "population, items the study's item for each position."},                               \
  {"_reduce_terms", VANTREL_INDEX_ENRICHMENT_FASTCALL(reduce_terms), METH_FASTCALL,         \
   "_reduce_terms($self, terms, scores, measure, threshold, /)\n--\n\n"                     \
   "[(representative, members)]: positions into terms, groups in the order started."},
