// Module definition of vantrel_index._native: the index type, its builders
// (called by the classmethods of vantrel_index.AncestorIndex) and the file
// readers. numpy is imported here, with the module, never by a first batch
// call that Ctrl-C could interrupt.
#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/closure_sources.hpp"
#include "binding/index/explain_methods.hpp"
#include "binding/index/id_resolution.hpp"
#include "binding/index/index_object.hpp"
#include "binding/common/internals/fast_paths.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/index/ranking_args.hpp"
#include "binding/index/readers.hpp"
#include "binding/index/significance.hpp"

namespace vantrel::py::index {
namespace {

#define VANTREL_BUILDER(name)                                                          \
  PyMethodDef {                                                                        \
    "_" #name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&name)),     \
        METH_FASTCALL, nullptr                                                         \
  }

PyMethodDef builders[] = {
    VANTREL_BUILDER(from_closure_table),
    VANTREL_BUILDER(from_triples),
    VANTREL_BUILDER(from_bytes),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "vantrel_index._native", "", 0, builders,
    nullptr, nullptr, nullptr, nullptr,
};

// WANG_WEIGHTS: the readers' default relation weights, as the core defines
// them, for Python's defaults and documentation.
bool add_wang_weights(PyObject* module) {
  Ref weights(PyDict_New());
  if (!weights) return false;
  for (const auto& [relation, weight] : vantrel::index::default_wang_weights()) {
    Ref value(PyFloat_FromDouble(weight));
    if (!value || PyDict_SetItemString(weights.get(), relation.c_str(), value.get()) < 0)
      return false;
  }
  if (PyModule_AddObject(module, "WANG_WEIGHTS", weights.get()) < 0) return false;
  weights.release();  // the module holds it now
  return true;
}

}  // namespace
}  // namespace vantrel::py::index

PyMODINIT_FUNC PyInit__native() {
  using namespace vantrel::py;
  Ref module(PyModule_Create(&index::module_definition));
  if (!module || !index::add_index_type(module.get()) ||
      !index::add_reader_functions(module.get()) || !index::add_prepared_sets(module.get()) ||
      !index::import_numpy() ||
      !index::add_choice_names(module.get()) || !index::add_ranking_checks(module.get()) ||
      !index::add_ranking_functions(module.get()) || !index::add_explain_functions(module.get()) ||
      !index::add_resolution_functions(module.get()) || !index::add_wang_weights(module.get()) ||
      !index::add_significance_functions(module.get()) ||
      PyModule_AddStringConstant(module.get(), "__version__", VANTREL_VERSION) < 0)
    return nullptr;
  internals::select_fast_paths();
  return module.release();
}
