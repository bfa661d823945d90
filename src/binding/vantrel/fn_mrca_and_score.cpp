// mrca_and_score(map)
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/vantrel/plain_values.hpp"

#include "core/contract/similarity.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"map"};
constexpr Signature kSignature{"mrca_and_score", kParams, 1, 1};

// The pair (term, score) as a new tuple; the term is the dict's own key.
PyObject* pair_to_python(PyObject* term, double score) {
  Ref value(to_python(score));
  if (!value) return nullptr;
  Ref pair(PyTuple_New(2));
  if (!pair) return nullptr;
  Py_INCREF(term);
  PyTuple_SET_ITEM(pair.get(), 0, term);
  PyTuple_SET_ITEM(pair.get(), 1, value.release());
  return pair.release();
}

// One walk over a dict of exact str keys and plain numbers, checking each
// entry as the term score map conversion would and keeping the
// highest-ranked one by reference. Since no Python code runs, the dict and
// the key held stay as they are. `needs_copy` is set, with nothing raised,
// when an entry falls outside that case (a str subclass key could share its
// text with another key and collapse into one native entry; other values may
// run Python code) or when there is nothing to select: no Python code has
// run, so the copying conversion can start over from the first entry.
bool select_in_place(PyObject* map, HighestRanked<PyObject*>& best, bool& needs_copy) {
  if (!PyDict_Check(map) || PyDict_GET_SIZE(map) == 0) {
    needs_copy = true;
    return false;
  }
  return walk_dict(map, [&](PyObject* key, PyObject* value) {
    bool exact = false;
    if (!check_term(key, exact)) return false;
    double score = 0.0;
    const NumberRead read = exact ? read_plain_number(value, score) : NumberRead::kNotPlain;
    if (read == NumberRead::kNotPlain) needs_copy = true;
    if (read != NumberRead::kRead) return false;
    best.offer(key, score);
    return true;
  });
}

}  // namespace

VANTREL_FUNCTION(mrca_and_score) {
  PyObject* slots[1];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    HighestRanked<PyObject*> best;
    bool needs_copy = false;
    if (select_in_place(slots[0], best, needs_copy))
      return pair_to_python(best.key, best.score);
    if (!needs_copy) {
      wrap_argument_error(kParams[0]);
      return nullptr;
    }

    TermScoreMap map;
    if (!convert_argument(kSignature, 0, slots[0], convert_term_score_map, map)) return nullptr;
    return to_python(get_most_recent_common_ancestor_with_score(std::move(map)));
  });
}

}  // namespace vantrel::py
