// Sources of an index given in Python: each is read whole into a
// ClosureInput through the core's TripleCollector (nothing is built when any
// part is wrong), then built by make_index. Files are read in the core
// (readers.hpp).
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// _from_closure_table(cls, table, predicates): {subject: {predicate:
// objects}}, objects any iterable of str but a str.
PyObject* from_closure_table(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

// _from_triples(cls, triples, predicates): an iterable of (subject,
// predicate, object) tuples or lists of str.
PyObject* from_triples(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

// _from_bytes(cls, data): an index from its serialized form.
PyObject* from_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs);

}  // namespace vantrel::py::index
