// The cut-off arguments of the rankings (`top`, `min_score`), read as every
// ranking method reads them, and the module's _check_top, _check_min_score
// and _check_threads, with which the Python layers check the same arguments
// in the same words before they reach a native method.
#pragma once

#include "binding/common/ref.hpp"

#include <cstddef>
#include <optional>

namespace vantrel::py::index {

// `top`: None for every target (SIZE_MAX), else an int of at least 0.
bool parse_top(PyObject* value, std::size_t& top);

// `min_score`: None for no bound, else a real number (not a bool) that is
// not NaN.
bool parse_min_score(PyObject* value, std::optional<double>& bound);

bool add_ranking_checks(PyObject* module);

}  // namespace vantrel::py::index
