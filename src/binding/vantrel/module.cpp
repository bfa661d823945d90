// Module definition: creates `vantrel`, adds its functions in a fixed order
// and lists them in __all__.
#include <atomic>

#include "binding/vantrel/docstrings.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/common/internals/fast_paths.hpp"

namespace vantrel::py {
namespace {

// The docstring (docstrings.hpp) opens with the signature line.
#define VANTREL_METHOD(name)                                                   \
  PyMethodDef {                                                                \
    #name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&name)), \
        METH_FASTCALL | METH_KEYWORDS, docs::name                              \
  }

// Registration order is also the order of __all__.
PyMethodDef functions[] = {
    VANTREL_METHOD(run),
    VANTREL_METHOD(jaccard_similarity),
    VANTREL_METHOD(mrca_and_score),
    VANTREL_METHOD(get_intersection),
    VANTREL_METHOD(semantic_jaccard_similarity),
    VANTREL_METHOD(relationships_to_closure_table),
    VANTREL_METHOD(phenomizer_score),
    VANTREL_METHOD(max_information_content),
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "vantrel",
    "",        // __doc__ is the empty string
    0,         // no per-module state
    nullptr,   // functions are added one by one below
    nullptr, nullptr, nullptr, nullptr,
};

std::atomic<bool> initialised{false};

PyObject* interned(PyObject*& slot, const char* text) {
  if (slot == nullptr) slot = PyUnicode_InternFromString(text);
  return slot;
}

// Adds one function to the module and appends its name to __all__.
bool add_function(PyObject* module, PyMethodDef* definition) {
  static PyObject* all_attr = nullptr;
  static PyObject* name_attr = nullptr;
  if (!interned(all_attr, "__all__") || !interned(name_attr, "__name__")) return false;

  Ref module_name(PyModule_GetNameObject(module));
  if (!module_name) return false;
  Ref function(PyCFunction_NewEx(definition, module, module_name.get()));
  if (!function) return false;
  Ref name(PyObject_GetAttr(function.get(), name_attr));
  if (!name) return false;

  Ref all(PyObject_GetAttr(module, all_attr));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (!all || PyObject_SetAttr(module, all_attr, all.get()) < 0) return false;
  }
  if (!PyList_Check(all.get()) || PyList_Append(all.get(), name.get()) < 0) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "__all__ is not a list");
    raise_panic(FatalFailure("could not append to __all__"));
    return false;
  }
  return PyObject_SetAttr(module, name.get(), function.get()) == 0;
}

}  // namespace
}  // namespace vantrel::py

PyMODINIT_FUNC PyInit_vantrel(void) {
  using namespace vantrel::py;
  Ref module(PyModule_Create2(&module_definition, 1013));
  if (!module) return nullptr;
  if (initialised.exchange(true)) {
    PyErr_SetString(PyExc_ImportError,
                    "vantrel may be initialised only once per interpreter process");
    return nullptr;
  }
  for (PyMethodDef& definition : functions)
    if (!add_function(module.get(), &definition)) return nullptr;
  // The fast paths that the self-check confirms, named for diagnostics.
  internals::select_fast_paths();
  Ref fast_paths(internals::fast_path_names());
  if (!fast_paths || PyModule_AddObject(module.get(), "_fast_paths", fast_paths.get()) < 0)
    return nullptr;
  fast_paths.release();
  if (PyModule_AddStringConstant(module.get(), "__version__", VANTREL_VERSION) < 0) return nullptr;
  return module.release();
}
