// The module's _resolve_ids: the ids a user brings resolved by the core.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

bool add_resolution_functions(PyObject* module);

}  // namespace vantrel::py::index
