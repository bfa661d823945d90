// get_intersection(set1, set2)
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"
#include "set_view.hpp"

#include "../ancestors.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"set1", "set2"};
constexpr Signature kSignature{"get_intersection", kParams, 2, 2};

// The shared members of two sets of exact str, collected into a new set.
// The members themselves go into the result: a str is immutable, so a
// caller cannot tell them from copies (Python's own `a & b` does the same).
PyObject* intersect_in_place(PyObject* set1, PyObject* set2) {
  Ref result(PySet_New(nullptr));
  if (!result) return nullptr;
  const SetView first(set1);
  const SetView second(set2);
  for (PyObject* member : get_intersection_between_sets(first, second))
    if (PySet_Add(result.get(), member) < 0) return nullptr;
  return result.release();
}

}  // namespace

VANTREL_FUNCTION(get_intersection) {
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // Both sets are checked in full, in parameter order, before anything is
    // computed; when every member is an exact str the interpreter's own hash
    // tables answer the probes.
    bool first_exact = false;
    bool second_exact = false;
    if (!convert_argument(kSignature, 0, slots[0], check_term_set, first_exact) ||
        !convert_argument(kSignature, 1, slots[1], check_term_set, second_exact))
      return nullptr;
    if (first_exact && second_exact) return intersect_in_place(slots[0], slots[1]);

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
