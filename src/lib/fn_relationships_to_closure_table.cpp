// relationships_to_closure_table: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"list_of_tuples"};
constexpr Signature kSignature{"relationships_to_closure_table", kParams, 1, 1};
}  // namespace

VANTREL_FUNCTION(relationships_to_closure_table) {
  PyObject* slots[1];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "relationships_to_closure_table is not built yet");
  // Null with an exception set is how a CPython function raises; the argument was bound but is not
  // looked at, so its type makes no difference.
  return nullptr;
}

}  // namespace vantrel::py
