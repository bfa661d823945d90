// Module definition of vantrel_index._native.
#include "internals/fast_paths.hpp"
#include "readers.hpp"

namespace vantrel::py::index {
namespace {

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "vantrel_index._native", "", 0, nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vantrel::py::index

PyMODINIT_FUNC PyInit__native() {
  using namespace vantrel::py;
  Ref module(PyModule_Create(&index::module_definition));
  if (!module || !index::add_reader_functions(module.get())) return nullptr;
  internals::select_fast_paths();
  return module.release();
}
