// get_intersection: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"set1", "set2"};
constexpr Signature kSignature{"get_intersection", kParams, 2, 2};
}  // namespace

VANTREL_FUNCTION(get_intersection) {
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "get_intersection is not built yet");
  return nullptr;
}

}  // namespace vantrel::py
