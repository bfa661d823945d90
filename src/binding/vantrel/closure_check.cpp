#include "binding/vantrel/closure_check.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "binding/vantrel/convert.hpp"
#include "binding/common/exact_str.hpp"
#include "binding/common/internals/dict_entries.hpp"
#include "binding/common/internals/set_entries.hpp"

namespace vantrel::py {
namespace {

// check_term for one set member, folding its exactness into `all_exact`.
inline bool check_member(PyObject* member, bool& all_exact) {
  bool exact = false;
  if (!check_term(member, exact)) return false;
  all_exact = all_exact && exact;
  return true;
}

// Addresses of exact ASCII strs that have passed the member check during one
// call. Closure tables repeat a few tens of thousands of identifiers across
// hundreds of thousands of memberships; remembering which objects are
// already checked saves reading each str's header again, which is most of
// the check's cost once the identifiers outgrow the cache. Direct-mapped:
// a collision only means checking that object again. Objects cannot go away
// during the check, since no Python code runs. Sized to the table (its
// identifiers are mostly its subjects), so that a small table does not pay
// for clearing a large memo.
class CheckedTerms {
 public:
  explicit CheckedTerms(std::size_t subjects)
      : mask_(std::bit_ceil(std::clamp<std::size_t>(subjects * 2, 16, kMaxSlots)) - 1),
        slots_(new PyObject*[mask_ + 1]()) {}

  bool contains(PyObject* object) const { return slots_[slot(object)] == object; }
  void add(PyObject* object) { slots_[slot(object)] = object; }

 private:
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 15;
  std::size_t slot(PyObject* object) const {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    return ((address >> 4) ^ (address >> 19)) & mask_;
  }
  std::size_t mask_;
  std::unique_ptr<PyObject*[]> slots_;
};

// The first key, dict or set of a closure table that fails its check, found
// without raising: raising creates objects, which may run a garbage
// collection and with it Python code, and the members before it are still
// to be checked from borrowed pointers.
struct StructureFault {
  PyObject* object = nullptr;      // borrowed from the table
  const char* expected = nullptr;  // null for a key: check_term's error

  bool raise() const {
    if (expected != nullptr) return type_mismatch(object, expected);
    bool exact = false;
    return check_term(object, exact);
  }
};

struct TermSetEntry {
  PyObject* predicate;
  PyObject* objects;
  SetSlots slots;  // read while the header is loaded for the type check
};

// The checks of the first pass: keys, dicts and sets, in the conversion's
// order, collecting the term sets. Stops at the first fault, noted in
// `fault`.
class StructureCheck {
 public:
  StructureCheck(std::vector<TermSetEntry>& sets, StructureFault& fault, bool& all_exact,
                 CheckedTerms& checked)
      : sets_(sets), fault_(fault), all_exact_(all_exact), checked_(checked) {}

  bool check_table(PyObject* table) {
    const DictEntry* entries = nullptr;
    std::size_t count = 0;
    if (!dict_entries(table, entries, count))
      return walk_dict(table, [&](PyObject* subject, PyObject* entry) {
        return check_subject(subject, entry);
      });
    // The subjects' entries, their dicts' storage and their sets lie
    // scattered in memory, each found through the one before: every stage is
    // requested a few subjects ahead of the one that needs it.
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 3 * kAhead < count) request_entry(entries[i + 3 * kAhead]);
      if (i + 2 * kAhead < count) request_entry_storage(entries[i + 2 * kAhead].value);
      if (i + kAhead < count) request_entry_sets(entries[i + kAhead].value);
      if (entries[i].value != nullptr && !check_subject(entries[i].key, entries[i].value))
        return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kAhead = 4;

  static void request_entry(const DictEntry& entry) {
    __builtin_prefetch(entry.key);
    __builtin_prefetch(entry.value);
  }
  static void request_entry_storage(PyObject* entry) {
    if (entry != nullptr && PyDict_Check(entry)) prefetch_dict_storage(entry);
  }
  static void request_entry_sets(PyObject* entry) {
    const DictEntry* entries = nullptr;
    std::size_t count = 0;
    if (entry == nullptr || !PyDict_Check(entry) || !dict_entries(entry, entries, count)) return;
    for (std::size_t i = 0; i < count; ++i)
      if (entries[i].value != nullptr) prefetch_set_header(entries[i].value);
  }

  bool key_ok(PyObject* key) {
    if (!PyUnicode_Check(key) || !has_utf8_form(key)) {
      fault_ = {key, nullptr};
      return false;
    }
    all_exact_ = all_exact_ && PyUnicode_CheckExact(key);
    return true;
  }

  bool check_term_set(PyObject* predicate, PyObject* objects) {
    if (!key_ok(predicate)) return false;
    if (!PySet_Check(objects)) {
      fault_ = {objects, "PySet"};
      return false;
    }
    sets_.push_back({predicate, objects, SetSlots::of(objects)});
    return true;
  }

  bool check_subject(PyObject* subject, PyObject* entry) {
    if (!key_ok(subject)) return false;
    // The identifiers that fill the sets are mostly subjects too, often the
    // very same objects: noted now, while the header is at hand, they need
    // not be read again as members.
    if (is_exact_ascii_str(subject)) checked_.add(subject);
    if (!PyDict_Check(entry)) {
      fault_ = {entry, "PyDict"};
      return false;
    }
    const DictEntry* entries = nullptr;
    std::size_t count = 0;
    if (!dict_entries(entry, entries, count))
      return walk_dict(entry, [&](PyObject* predicate, PyObject* objects) {
        return check_term_set(predicate, objects);
      });
    for (std::size_t i = 0; i < count; ++i)
      if (entries[i].value != nullptr && !check_term_set(entries[i].key, entries[i].value))
        return false;
    return true;
  }

  std::vector<TermSetEntry>& sets_;
  StructureFault& fault_;
  bool& all_exact_;
  CheckedTerms& checked_;
};

// How far ahead of the set being checked its successors' hash tables are
// requested: the tables lie scattered in memory, and waiting for each in
// turn costs more than checking it.
constexpr std::size_t kPrefetchDistance = 8;

}  // namespace

bool check_closure_table(PyObject* object, bool& all_exact, ClosureTableVisitor* visitor) {
  if (!PyDict_Check(object)) return type_mismatch(object, "PyDict");
  all_exact = true;

  // First the keys and the types of the dicts and sets, in the conversion's
  // order, collecting the term sets. The first fault here is reported only
  // once the members of the sets before it have passed: one of those fails
  // first in the conversion's order. No Python code runs before then.
  std::vector<TermSetEntry> sets;
  sets.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(object)) * 2);
  StructureFault fault;
  CheckedTerms checked(static_cast<std::size_t>(PyDict_GET_SIZE(object)));
  const bool structure_ok = StructureCheck(sets, fault, all_exact, checked).check_table(object);
  if (structure_ok && visitor != nullptr && all_exact) visitor->keys_checked(object);

  // Then every member, set by set. Each set's live entries are first
  // gathered into a packed array without a branch per slot: about half the
  // slots are empty, in no pattern a branch predictor could learn.
  LiveEntries members;
  const std::size_t count = sets.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kPrefetchDistance < count) sets[i + kPrefetchDistance].slots.prefetch();
    const SetEntry* const live = members.gather(sets[i].slots);
    const std::size_t live_count = members.count();
    for (std::size_t k = 0; k < live_count; ++k) {
      PyObject* member = live[k].key;
      if (checked.contains(member)) continue;
      if (is_exact_ascii_str(member)) {
        checked.add(member);
        continue;
      }
      if (!check_member(member, all_exact)) return false;  // before the structure fault, if any
    }
    if (visitor != nullptr)
      visitor->term_set_checked(sets[i].predicate, sets[i].objects, live, live_count);
  }
  return structure_ok || fault.raise();
}

namespace {

// Selection check and its outcome: absent, or present and all exact or not.
struct OptionalTermSetCheck {
  bool present = false;
  bool all_exact = true;
};

bool check_optional_term_set(PyObject* object, OptionalTermSetCheck& out) {
  out.present = object != Py_None;
  out.all_exact = true;
  return !out.present || check_term_set(object, out.all_exact);
}

// closure_table conversion's check, with the visitor riding along.
struct TableCheck {
  ClosureTableVisitor* visitor = nullptr;
  bool all_exact = false;
};

bool check_table_argument(PyObject* object, TableCheck& out) {
  return check_closure_table(object, out.all_exact, out.visitor);
}

}  // namespace

bool check_closure_query(const Signature& sig, PyObject* const* slots, ClosureQuery& out,
                         ClosureTableVisitor* visitor) {
  TableCheck table;
  table.visitor = visitor;
  bool entity1_exact = false;
  bool entity2_exact = false;
  OptionalTermSetCheck predicates;
  if (!convert_argument(sig, 0, slots[0], check_table_argument, table) ||
      !convert_argument(sig, 1, slots[1], check_term, entity1_exact) ||
      !convert_argument(sig, 2, slots[2], check_term, entity2_exact) ||
      !convert_argument(sig, 3, slots[3], check_optional_term_set, predicates))
    return false;
  out.table = slots[0];
  out.entity1 = slots[1];
  out.entity2 = slots[2];
  out.predicates = predicates.present ? slots[3] : nullptr;
  out.exact = table.all_exact && entity1_exact && entity2_exact && predicates.all_exact;
  return true;
}

bool convert_closure_query(const Signature& sig, PyObject* const* slots,
                           ConvertedClosureQuery& out) {
  return convert_argument(sig, 0, slots[0], convert_closure_table, out.table) &&
         convert_argument(sig, 1, slots[1], convert_string, out.entity1) &&
         convert_argument(sig, 2, slots[2], convert_string, out.entity2) &&
         convert_argument(sig, 3, slots[3], convert_optional_term_set, out.predicates);
}

}  // namespace vantrel::py
