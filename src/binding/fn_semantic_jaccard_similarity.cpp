// semantic_jaccard_similarity(closure_table, entity1, entity2, predicates=None)
#include "closure_view.hpp"
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"
#include "term_objects.hpp"

#include "similarity.hpp"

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
      TermObjectSet first, second;
      expand_term_in_place(query.table, query.entity1, query.predicates, first);
      expand_term_in_place(query.table, query.entity2, query.predicates, second);
      return to_python(jaccard_index(first, second));
    }

    ConvertedClosureQuery converted;
    if (!convert_closure_query(kSignature, slots, converted)) return nullptr;
    return to_python(calculate_semantic_jaccard_similarity(
        converted.table, converted.entity1, converted.entity2, converted.predicates));
  });
}

}  // namespace vantrel::py
