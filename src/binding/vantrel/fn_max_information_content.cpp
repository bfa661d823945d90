// max_information_content(closure_table, entity1, entity2, predicates=None)
#include <cstddef>
#include <optional>

#include "binding/vantrel/closure_check.hpp"
#include "binding/vantrel/closure_in_place.hpp"
#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/vantrel/functions.hpp"
#include "binding/common/internals/set_entries.hpp"

#include "core/contract/similarity.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"closure_table", "entity1", "entity2", "predicates"};
constexpr Signature kSignature{"max_information_content", kParams, 4, 3};

// The members of one term set as the check gathered them, each with its
// hash, as the core's count walks them. They are strs; a subclass among them
// makes the count unused, and reading its text runs no Python code. No
// probe is offered: a probe of the caller's set could compare a subclass
// member by its own __eq__.
class CheckedMembers {
 public:
  CheckedMembers(const SetEntry* entries, std::size_t count) : entries_(entries), count_(count) {}
  std::size_t size() const noexcept { return count_; }

  class iterator {
   public:
    explicit iterator(const SetEntry* at) noexcept : at_(at) {}
    HashedTerm operator*() const noexcept { return {at_->key, at_->hash}; }
    iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    bool operator==(const iterator& other) const noexcept { return at_ == other.at_; }

   private:
    const SetEntry* at_;
  };
  iterator begin() const noexcept { return iterator(entries_); }
  iterator end() const noexcept { return iterator(entries_ + count_); }

 private:
  const SetEntry* entries_;
  std::size_t count_;
};

// The core's count for max_information_content, fed by the check's one
// pass over the table. Once the keys are checked, the count starts from the
// two entities expanded in place; then every term set, just after its
// members pass the check (and while its table is still in the cache), is
// counted when its predicate is selected.
//
// The count is used only when the whole query turns out to be exact strs
// (see ClosureQuery); until then nothing may be assumed of the entities and
// the predicate set beyond what is checked here before they are read.
class CountDuringCheck final : public ClosureTableVisitor {
 public:
  explicit CountDuringCheck(PyObject* const* slots) : slots_(slots) {}

  void keys_checked(PyObject* table) override {
    PyObject* entity1 = slots_[1];
    PyObject* entity2 = slots_[2];
    PyObject* predicates = slots_[3] != nullptr && slots_[3] != Py_None ? slots_[3] : nullptr;
    if (entity1 == nullptr || entity2 == nullptr || !PyUnicode_CheckExact(entity1) ||
        !PyUnicode_CheckExact(entity2))
      return;
    if (predicates != nullptr && !(PySet_Check(predicates) && all_exact_strs(predicates))) return;
    selection_.emplace(predicates);

    // The expansions read members the check has not reached yet.
    const InPlaceClosureTable in_place(table);
    if (!selected_members_exact(in_place, entity1) || !selected_members_exact(in_place, entity2))
      return;
    count_.emplace(start_common_ancestor_count(in_place, entity1, entity2, selection_->get()));
  }

  void term_set_checked(PyObject* predicate, PyObject*, const SetEntry* members,
                        std::size_t count) override {
    if (!count_ || !count_->has_candidates()) return;
    if (is_selected(selection_->get(), predicate))
      count_->count_term_set(CheckedMembers(members, count));
  }

  bool counted() const { return count_.has_value(); }
  double result() const { return count_->result(); }

 private:
  static bool all_exact_strs(PyObject* set) {
    return for_each_set_entry(set, [](PyObject* member, Py_hash_t) {
      return PyUnicode_CheckExact(member);
    });
  }

  // Whether every member `term` reaches under the selection is an exact
  // str. Keys and container types are checked by now.
  bool selected_members_exact(const InPlaceClosureTable& table, PyObject* term) const {
    PyObject* entry = table.entry(term);
    if (entry == nullptr) return true;
    bool exact = true;
    table.for_each_term_set(entry, [&](PyObject* predicate, PyObject* objects) {
      if (exact && is_selected(selection_->get(), predicate)) exact = all_exact_strs(objects);
    });
    return exact;
  }

  PyObject* const* slots_;
  std::optional<InPlaceSelection> selection_;
  std::optional<InPlaceClosureTable::AncestorCount> count_;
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
    CountDuringCheck counter(slots);
    if (!check_closure_query(kSignature, slots, query, &counter)) return nullptr;
    if (query.exact && counter.counted()) return to_python(counter.result());

    ConvertedClosureQuery converted;
    if (!convert_closure_query(kSignature, slots, converted)) return nullptr;
    return to_python(calculate_max_information_content(
        converted.table, converted.entity1, converted.entity2, converted.predicates));
  });
}

}  // namespace vantrel::py
