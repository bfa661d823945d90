// semantic_jaccard_similarity: not built yet.
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"closure_table", "entity1", "entity2", "predicates"};
// Four parameters with three required: predicates may be left out, and such a call still binds and
// goes on to raise NotImplementedError like one that passes all four.
constexpr Signature kSignature{"semantic_jaccard_similarity", kParams, 4, 3};
}  // namespace

VANTREL_FUNCTION(semantic_jaccard_similarity) {
  PyObject* slots[4];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError, "semantic_jaccard_similarity is not built yet");
  return nullptr;
}

}  // namespace vantrel::py
