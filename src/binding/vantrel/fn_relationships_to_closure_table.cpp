// relationships_to_closure_table(list_of_tuples)
#include <vector>

#include "binding/vantrel/closure_builder.hpp"
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"

#include "core/contract/closure_table.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"list_of_tuples"};
constexpr Signature kSignature{"relationships_to_closure_table", kParams, 1, 1};
}  // namespace

VANTREL_FUNCTION(relationships_to_closure_table) {
  PyObject* slots[1];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // A list or tuple of exact strs is grouped on the caller's objects and
    // built as Python objects directly. Anything else (str subclasses, other
    // sequences, faulty input) takes the copying conversion, which reports
    // errors, and the core groups the copies.
    Ref table;
    switch (build_closure_table_in_place(slots[0], table)) {
      case InPlaceOutcome::kBuilt:
        return table.release();
      case InPlaceOutcome::kFailed:
        return nullptr;
      case InPlaceOutcome::kNotApplicable:
        break;
    }
    std::vector<RelationTriple> triples;
    if (!convert_argument(kSignature, 0, slots[0], convert_relation_triples, triples))
      return nullptr;
    return to_python(convert_list_of_tuples_to_hashmap(std::move(triples), held_lock_poll()));
  });
}

}  // namespace vantrel::py
