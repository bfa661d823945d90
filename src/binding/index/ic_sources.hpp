// The IC kinds beyond the corpus read from Python (annotation_ic.hpp):
// intrinsic IC, and what an index says about where its IC came from.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// with_intrinsic_ic(kind): a new index of self's type whose IC is the named
// intrinsic kind; ValueError listing the kinds for any other name.
PyObject* with_intrinsic_ic(PyObject* self, PyObject* kind);

// _ic_source(): (kind, per_namespace, method): kind "closure",
// "annotations" or "intrinsic"; method the intrinsic kind's name or None.
PyObject* ic_source(PyObject* self, PyObject*);

// _annotated_terms(): the terms that annotate the corpus directly, as a
// tuple in id order; None when the IC is not from annotations or the index
// was saved before they were kept.
PyObject* annotated_terms(PyObject* self, PyObject*);

}  // namespace vantrel::py::index
