// run(input_file, closure_file)
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/vantrel/record_type.hpp"

#include "core/contract/batch_run.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"input_file", "closure_file"};
constexpr Signature kSignature{"run", kParams, 2, 2};

// String conversion that keeps the interpreter's UTF-8 form in place: the
// paths are only needed until the files are open, and the caller holds
// both strings for the whole call.
bool convert_path(PyObject* object, std::string_view& out) {
  if (!PyUnicode_Check(object)) return type_mismatch(object, "PyString");
  return utf8_view(object, out);
}
}  // namespace

VANTREL_FUNCTION(run) {
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    std::string_view input_file, closure_file;
    if (!convert_argument(kSignature, 0, slots[0], convert_path, input_file) ||
        !convert_argument(kSignature, 1, slots[1], convert_path, closure_file))
      return nullptr;
    // Reading the files and making the records needs no Python object, so
    // the caller's other threads run meanwhile. The paths stay valid: the
    // caller holds both strs for the whole call.
    std::vector<TermSetPairwiseSimilarity> records;
    {
      GilReleased released;
      records = run_batch(input_file, closure_file, released.poll());
    }
    return to_python(std::move(records));
  });
}

}  // namespace vantrel::py
