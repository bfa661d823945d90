// jaccard_similarity(set1, set2)
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/common/internals/set_view.hpp"

#include "core/contract/similarity.hpp"
#include "core/contract/term_codes.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"set1", "set2"};
constexpr Signature kSignature{"jaccard_similarity", kParams, 2, 2};
}  // namespace

VANTREL_FUNCTION(jaccard_similarity) {
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // Both sets are checked member by member first, in parameter order. When
    // every member is an exact str the interpreter's own hash tables answer
    // the count; otherwise the sets are copied and encoded.
    bool first_exact = false;
    if (!convert_argument(kSignature, 0, slots[0], check_term_set, first_exact)) return nullptr;
    if (first_exact && PySet_Check(slots[1]) &&
        PySet_GET_SIZE(slots[1]) <= PySet_GET_SIZE(slots[0])) {
      // set2 is the smaller one: check its members and count the common
      // ones in the same walk, while each member is still in cache.
      const SetView first(slots[0]);
      std::uint64_t common = 0;
      bool second_exact = true;
      const bool second_ok = for_each_set_entry(slots[1], [&](PyObject* member, Py_hash_t) {
        bool exact = false;
        if (!check_term(member, exact)) return false;
        second_exact = second_exact && exact;
        if (second_exact) common += first.contains(member) ? 1 : 0;
        return true;
      });
      if (!second_ok) {
        wrap_argument_error(kParams[1]);
        return nullptr;
      }
      if (second_exact)
        return to_python(jaccard_of_counts(static_cast<std::uint64_t>(PySet_GET_SIZE(slots[0])),
                                           static_cast<std::uint64_t>(PySet_GET_SIZE(slots[1])),
                                           common));
    } else {
      bool second_exact = false;
      if (!convert_argument(kSignature, 1, slots[1], check_term_set, second_exact)) return nullptr;
      if (first_exact && second_exact)
        return to_python(jaccard_index(SetView(slots[0]), SetView(slots[1])));
    }

    TermSet first, second;
    if (!convert_argument(kSignature, 0, slots[0], convert_term_set, first) ||
        !convert_argument(kSignature, 1, slots[1], convert_term_set, second))
      return nullptr;
    const auto [encoded_first, encoded_second, codes] = numericize_sets(first, second);
    return to_python(calculate_jaccard_similarity(encoded_first, encoded_second));
  });
}

}  // namespace vantrel::py
