// phenomizer_score(map, entity1, entity2)
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/vantrel/pair_scores.hpp"

#include "core/contract/similarity.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"map", "entity1", "entity2"};
constexpr Signature kSignature{"phenomizer_score", kParams, 3, 3};
}  // namespace

VANTREL_FUNCTION(phenomizer_score) {
  PyObject* slots[3];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // When both sets hold only exact str, the table is checked in one walk
    // that keeps just the scores between the two sets, keyed by the
    // interpreter's own strings; the sets are then checked in turn. Anything
    // that walk leaves aside goes through the copying conversions, which
    // report the same errors in the same order.
    PairScores scores;
    if (scores.index_sets(slots[1], slots[2])) {
      bool needs_copy = false;
      if (scores.read_table(slots[0], needs_copy)) {
        bool exact = false;
        if (scores.sets_need_check() &&
            (!convert_argument(kSignature, 1, slots[1], check_term_set, exact) ||
             !convert_argument(kSignature, 2, slots[2], check_term_set, exact)))
          return nullptr;
        return to_python(scores.phenomizer_score());
      }
      if (!needs_copy) {
        wrap_argument_error(kParams[0]);
        return nullptr;
      }
    }

    PairwiseScoreTable table;
    TermSet entity1, entity2;
    if (!convert_argument(kSignature, 0, slots[0], convert_pairwise_score_table, table) ||
        !convert_argument(kSignature, 1, slots[1], convert_term_set, entity1) ||
        !convert_argument(kSignature, 2, slots[2], convert_term_set, entity2))
      return nullptr;
    return to_python(
        calculate_phenomizer_score(std::move(table), std::move(entity1), std::move(entity2)));
  });
}

}  // namespace vantrel::py
