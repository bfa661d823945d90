// The module's _p_values and _benjamini_hochberg: numpy arrays handed to the
// core's significance arithmetic in place.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

bool add_significance_functions(PyObject* module);

}  // namespace vantrel::py::index
