// semantic_jaccard_similarity(closure_table, entity1, entity2, predicates=None)
#include "binding/vantrel/closure_check.hpp"
#include "binding/vantrel/closure_in_place.hpp"
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"

#include "core/contract/similarity.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"closure_table", "entity1", "entity2", "predicates"};
constexpr Signature kSignature{"semantic_jaccard_similarity", kParams, 4, 3};
}  // namespace

VANTREL_FUNCTION(semantic_jaccard_similarity) {
  PyObject* slots[4];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // Every argument is checked first, the whole table included. Only the
    // two entities' entries are needed, so when everything is an exact str
    // the expansions are read from the table in place; otherwise the
    // arguments are copied and the core computes on the copies.
    ClosureQuery query;
    if (!check_closure_query(kSignature, slots, query)) return nullptr;
    if (query.exact) {
      const InPlaceSelection selection(query.predicates);
      return to_python(semantic_jaccard(InPlaceClosureTable(query.table), query.entity1,
                                        query.entity2, selection.get()));
    }

    ConvertedClosureQuery converted;
    if (!convert_closure_query(kSignature, slots, converted)) return nullptr;
    return to_python(calculate_semantic_jaccard_similarity(
        converted.table, converted.entity1, converted.entity2, converted.predicates));
  });
}

}  // namespace vantrel::py
