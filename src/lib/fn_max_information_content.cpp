// max_information_content: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"closure_table", "entity1", "entity2", "predicates"};
constexpr Signature kSignature{"max_information_content", kParams, 4, 3};
}  // namespace

VANTREL_FUNCTION(max_information_content) {
  PyObject* slots[4];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "max_information_content is not built yet");
  return nullptr;
}

}  // namespace vantrel::py
