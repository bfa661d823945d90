// max_information_content(closure_table, entity1, entity2, predicates=None)
#include <cstdint>
#include <vector>

#include "closure_view.hpp"
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"
#include "internals/set_entries.hpp"
#include "term_objects.hpp"

#include "similarity.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"closure_table", "entity1", "entity2", "predicates"};
constexpr Signature kSignature{"max_information_content", kParams, 4, 3};

// The same computation as calculate_max_information_content, riding on the
// check's one pass over the table. Once the keys are checked, the two
// entities are expanded and the candidates found; then every term set, just
// after its members pass the check (and while its table is still in the
// cache), adds its size to the total when its predicate is selected and
// counts the candidates among its members. Only the candidates' occurrences
// matter, so only they are counted.
//
// The counts are used only when the whole query turns out to be exact strs
// (see ClosureQuery); until then nothing may be assumed of the entities and
// the predicate set beyond what is checked here before they are read.
class InformationContentCounter final : public ClosureTableVisitor {
 public:
  explicit InformationContentCounter(PyObject* const* slots) : slots_(slots) {}

  void keys_checked(PyObject* table) override {
    PyObject* entity1 = slots_[1];
    PyObject* entity2 = slots_[2];
    PyObject* predicates = slots_[3] != nullptr && slots_[3] != Py_None ? slots_[3] : nullptr;
    if (entity1 == nullptr || entity2 == nullptr || !PyUnicode_CheckExact(entity1) ||
        !PyUnicode_CheckExact(entity2))
      return;
    if (predicates != nullptr && !(PySet_Check(predicates) && all_exact_strs(predicates))) return;
    selection_ = predicates;

    // The expansions read members the check has not reached yet.
    if (!selected_members_exact(table, entity1) || !selected_members_exact(table, entity2))
      return;
    TermObjectSet first, second;
    expand_term_in_place(table, entity1, selection_, first);
    expand_term_in_place(table, entity2, selection_, second);
    candidates_ = common_ancestors(first, second);
    std::erase_if(candidates_, is_root_term);
    slot_of_.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i) slot_of_.emplace(candidates_[i], i);
    occurrences_.assign(candidates_.size(), 0);
    counting_ = true;
  }

  void term_set_checked(PyObject* predicate, PyObject*, const SetEntry* members,
                        std::size_t count) override {
    if (!counting_ || candidates_.empty()) return;
    if (selection_ != nullptr && PySet_Contains(selection_, predicate) != 1) return;
    total_ += count;
    for (std::size_t i = 0; i < count; ++i) {
      // Members are strs here; a subclass among them makes the counts
      // unused, and reading its text runs no Python code.
      if (auto it = slot_of_.find(HashedTerm{members[i].key, members[i].hash});
          it != slot_of_.end())
        ++occurrences_[it->second];
    }
  }

  bool counted() const { return counting_; }

  double result() const {
    std::vector<double> contents;
    contents.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i)
      if (occurrences_[i] > 0) contents.push_back(information_content(occurrences_[i], total_));
    return highest_information_content(contents);
  }

 private:
  static bool all_exact_strs(PyObject* set) {
    return for_each_set_entry(set, [](PyObject* member, Py_hash_t) {
      return PyUnicode_CheckExact(member);
    });
  }

  // Whether every member `term` reaches under the selection is an exact
  // str. Keys and container types are checked by now.
  bool selected_members_exact(PyObject* table, PyObject* term) const {
    PyObject* entry = PyDict_GetItemWithError(table, term);
    if (entry == nullptr) return true;
    Py_ssize_t position = 0;
    PyObject* predicate = nullptr;
    PyObject* objects = nullptr;
    while (PyDict_Next(entry, &position, &predicate, &objects)) {
      if (selection_ != nullptr && PySet_Contains(selection_, predicate) != 1) continue;
      if (!all_exact_strs(objects)) return false;
    }
    return true;
  }

  PyObject* const* slots_;
  PyObject* selection_ = nullptr;
  bool counting_ = false;
  std::vector<PyObject*> candidates_;
  TermObjectMap<std::size_t> slot_of_;
  std::vector<std::uint64_t> occurrences_;
  std::uint64_t total_ = 0;
};

}  // namespace

VANTREL_FUNCTION(max_information_content) {
  PyObject* slots[4];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // Every argument is checked first, the whole table included, and the
    // counts are taken during that check. They stand when every str is an
    // exact one; otherwise the arguments are copied and the core computes on
    // the copies.
    ClosureQuery query;
    InformationContentCounter counter(slots);
    if (!check_closure_query(kSignature, slots, query, &counter)) return nullptr;
    if (query.exact && counter.counted()) return to_python(counter.result());

    ConvertedClosureQuery converted;
    if (!convert_closure_query(kSignature, slots, converted)) return nullptr;
    return to_python(calculate_max_information_content(
        converted.table, converted.entity1, converted.entity2, converted.predicates));
  });
}

}  // namespace vantrel::py
