// PreparedSets: named term collections resolved once against one index
// (canonical id lists), reused by every many-against-many call.
#pragma once

#include "binding/common/ref.hpp"

#include "core/index/ancestor_index.hpp"
#include "core/sets/resnik_best_matches.hpp"

namespace vantrel::py::index {

// Adds PreparedSets and its unpickling function to the module.
bool add_prepared_sets(PyObject* module);

// AncestorIndexBase.prepare(sets).
PyObject* prepare_sets(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames);

// The rows of a collection argument: a PreparedSets made from an index of
// the same content (ValueError otherwise), read in place; anything else
// read as collection_rows reads it into `owned`. `rows` then points at
// the lists; `names`, when not null, receives the names as a list (null
// for a sequence that is not prepared).
bool rows_of(const vantrel::index::AncestorIndex& index, PyObject* value, const char* what,
             vantrel::index::IdLists& owned, const vantrel::index::IdLists*& rows,
             Ref* names = nullptr);

// The Resnik best-match data of a PreparedSets' collections as targets,
// built on first use and kept. The build (seconds for a large PreparedSets)
// runs on `threads` threads with the interpreter lock released and answers
// Ctrl-C. Null for any other object, or with an exception set when it cannot
// be built or was stopped.
const vantrel::index::ResnikTargets* resnik_targets_of(PyObject* value,
                                                       const vantrel::index::AncestorIndex& index,
                                                       unsigned threads);

// True for a PreparedSets instance.
bool is_prepared_sets(PyObject* value);

}  // namespace vantrel::py::index
