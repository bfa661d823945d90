// The AncestorIndexBase type of vantrel_index._native: a Python object that
// owns one immutable core index. The other binding files create instances
// through make_index and read the core index through core_index.
#pragma once

#include "binding/common/ref.hpp"

#include "core/index/ancestor_index.hpp"
#include "core/index/closure_input.hpp"

namespace vantrel::py::index {

// The type object; valid once add_index_type has run.
PyTypeObject* index_type();

// Adds AncestorIndexBase to the module; false with an exception set.
bool add_index_type(PyObject* module);

// A new instance of `cls` (AncestorIndexBase or a subclass; null means
// AncestorIndexBase) owning `index`. Null with an exception set on failure.
PyObject* wrap_index(PyTypeObject* cls, vantrel::index::AncestorIndex&& index);

}  // namespace vantrel::py::index

// Builds an index from a source (IC counted from the closure) and wraps it
// in a new instance of `cls` (null: AncestorIndexBase). Input the index
// cannot hold raises ValueError naming the term; null with the exception set.
PyObject* make_index(PyTypeObject* cls, vantrel::index::ClosureInput&& input);

// The core index of an AncestorIndexBase instance (or of a subclass). The
// caller makes sure `self` is one; the index lives as long as `self`.
const vantrel::index::AncestorIndex* core_index(PyObject* self);
