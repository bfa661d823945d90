// run: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"input_file", "closure_file"};
constexpr Signature kSignature{"run", kParams, 2, 2};
}  // namespace

VANTREL_FUNCTION(run) {
  PyObject* slots[2];
  // Both arguments must bind before the error below is raised; neither is read, so no file is
  // opened whatever they hold.
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "run is not built yet");
  return nullptr;
}

}  // namespace vantrel::py
