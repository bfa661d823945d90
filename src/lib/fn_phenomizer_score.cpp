// phenomizer_score: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"map", "entity1", "entity2"};
constexpr Signature kSignature{"phenomizer_score", kParams, 3, 3};
}  // namespace

VANTREL_FUNCTION(phenomizer_score) {
  // One slot for each name in kParams, in the same order; the array must grow with the signature,
  // because bind_arguments fills it before the error is raised.
  PyObject* slots[3];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "phenomizer_score is not built yet");
  return nullptr;
}

}  // namespace vantrel::py
