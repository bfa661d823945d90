// get_intersection(set1, set2)
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/common/internals/set_builder.hpp"
#include "binding/common/internals/set_table.hpp"

#include <memory>

#include "core/contract/common_members.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"set1", "set2"};
constexpr Signature kSignature{"get_intersection", kParams, 2, 2};

// The shared members of two sets of exact Latin-1 strs (see
// is_exact_latin1_str), collected into a new set; null with nothing raised
// when either set holds something else. The members themselves go into the
// result: a str is immutable, so a caller cannot tell them from copies
// (Python's own `a & b` does the same).
//
// Both sets are checked in full, but only the probed one before the walk;
// the walked one is checked member by member as the walk reaches it (its
// members are read then anyway), and any failure discards the result.
PyObject* intersect_plain(PyObject* set1, PyObject* set2) {
  SetTable first(set1);
  SetTable second(set2);
  const auto common = get_intersection_between_sets(first, second);
  const SetTable& walked = common.walked();
  SetTable& probed = &walked == &first ? second : first;
  if (!probed.all_exact_latin1_str_for_probes()) return nullptr;
  // With nothing to probe, the walk reads no member.
  if (probed.size() == 0 && !walked.all_exact_latin1_str()) return nullptr;

  // The shared members are gathered first so that the result's table can
  // be sized once for all of them. Left uninitialised: only the entries
  // written are read.
  std::unique_ptr<SetEntry[]> shared(new SetEntry[walked.size()]);
  std::size_t count = 0;
  for (const SetEntry& member : common) shared[count++] = member;
  if (probed.refused()) return nullptr;
  PyObject* result = new_set_of_distinct(shared.get(), count);
  // Building a set of str fails only when memory runs out.
  if (result == nullptr) throw std::bad_alloc();
  return result;
}

}  // namespace

VANTREL_FUNCTION(get_intersection) {
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // Sets of exact Latin-1 strs (the usual case) are intersected in place.
    // Anything else takes the member-by-member checks, in parameter order,
    // which report the first error, and then is copied and intersected by
    // the core.
    if (PySet_Check(slots[0]) && PySet_Check(slots[1]))
      if (PyObject* result = intersect_plain(slots[0], slots[1])) return result;

    bool ignored = false;
    if (!convert_argument(kSignature, 0, slots[0], check_term_set, ignored) ||
        !convert_argument(kSignature, 1, slots[1], check_term_set, ignored))
      return nullptr;

    TermSet first, second;
    if (!convert_argument(kSignature, 0, slots[0], convert_term_set, first) ||
        !convert_argument(kSignature, 1, slots[1], convert_term_set, second))
      return nullptr;
    TermSet common;
    for (const Term& term : get_intersection_between_sets(first, second)) common.insert(term);
    return to_python(common);
  });
}

}  // namespace vantrel::py
