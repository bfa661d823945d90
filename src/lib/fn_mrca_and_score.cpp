// mrca_and_score: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"map"};
constexpr Signature kSignature{"mrca_and_score", kParams, 1, 1};
}  // namespace

VANTREL_FUNCTION(mrca_and_score) {
  PyObject* slots[1];
  // Binding comes first, so a call whose arguments do not bind returns here and does not reach the
  // NotImplementedError that a well-formed call gets.
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "mrca_and_score is not built yet");
  return nullptr;
}

}  // namespace vantrel::py
