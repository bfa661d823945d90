// File readers of vantrel_index._native (ontologies and annotation files).
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

// Adds the reader functions to the module; false with an exception set.
bool add_reader_functions(PyObject* module);

}  // namespace vantrel::py::index
