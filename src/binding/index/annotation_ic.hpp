// AncestorIndexBase.with_annotation_ic: an annotation corpus read from
// Python and handed to the core as term ids.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// with_annotation_ic(annotations, unknown="raise"): `annotations` maps items
// to iterables of terms. Secondary and obsolete ids are mapped to their
// terms; an unknown term raises KeyError naming it and its item, or is left
// out with unknown="skip". Returns a new instance of self's type.
PyObject* with_annotation_ic(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames);

}  // namespace vantrel::py::index
