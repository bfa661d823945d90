#include "readers.hpp"

namespace vantrel::py::index {

bool add_reader_functions(PyObject*) { return true; }

}  // namespace vantrel::py::index
