// The import self-check of the fast paths: each compiled-in path is switched
// on for the check alone, compared with the public API on small objects
// built here, and kept on only if every comparison agrees.
#include "binding/common/internals/fast_paths.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "binding/common/internals/dict_entries.hpp"
#include "binding/common/internals/set_builder.hpp"
#include "binding/common/internals/set_entries.hpp"
#include "binding/common/internals/str_header.hpp"

namespace vantrel::py::internals {

// The switches that decide which fast paths run. The checks below turn one on around the calls
// under test and off again, and select_fast_paths stores the final choice.
FastPaths active_paths;

namespace {

// Strs of every kind and of several lengths, distinct texts.
std::vector<Ref> sample_strs(std::size_t count) {
  // The seven-digit number alone makes each text distinct; the suffix sets the kind, so i = 1
  // gives HP:1007919 followed by a Latin-1 letter. An empty result means failure unless count is
  // 0, which callers must tell apart.
  std::vector<Ref> strs;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = "HP:" + std::to_string(1000000 + i * 7919);
    switch (i % 4) {
      case 1: text += "\xc3\xa9"; break;          // Latin-1
      case 2: text += "\xe2\x82\xac"; break;      // 2-byte kind
      case 3: text += "\xf0\x9f\x98\x80"; break;  // 4-byte kind
      default: break;
    }
    Ref str(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!str) return {};
    strs.push_back(std::move(str));
  }
  return strs;
}

// A set of the strs with one member removed again, so that its table holds
// a deleted slot.
Ref sample_set(const std::vector<Ref>& strs) {
  // Returns a null Ref when a call fails. The removed str stays alive in strs, and with three strs
  // the set ends up with two members.
  Ref set(PySet_New(nullptr));
  if (!set) return set;
  for (const Ref& str : strs)
    if (PySet_Add(set.get(), str.get()) < 0) return Ref();
  if (!strs.empty() && PySet_Discard(set.get(), strs.front().get()) < 0) return Ref();
  return set;
}

// The collected keys are borrowed, so the set must outlive the result. Which way the set is walked
// depends on the set_tables switch at the time of the call.
std::vector<SetEntry> entries_of(PyObject* set) {
  std::vector<SetEntry> entries;
  for_each_set_entry(set, [&](PyObject* member, Py_hash_t hash) {
    entries.push_back({member, hash});
    return true;
  });
  return entries;
}

// Compares position by position, so a walk that finds the right members in another order fails
// too. Keys must be the same objects, not merely equal texts.
bool same_entries(const std::vector<SetEntry>& a, const std::vector<SetEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].hash != b[i].hash) return false;
  return true;
}

bool str_headers_agree(const std::vector<Ref>& strs) {
  // Objects that are not strs, large enough that reading a str's header
  // from them stays inside them.
  Ref bytes(PyBytes_FromString("not a str, but as long as a str header"));
  if (!bytes) return false;
  // Neither object is a str, so a fast check that accepts one of them has misread the type.
  PyObject* others[] = {bytes.get(), PyExc_TypeError};
  for (PyObject* other : others) {
    active_paths.set_tables = true;
    const bool fast = is_exact_1byte_str(other);
    active_paths.set_tables = false;
    if (fast) return false;
  }
  for (const Ref& str : strs) {
    // Hashing first makes the interpreter cache the hash in the str, so the fast read has a value
    // to find.
    const Py_hash_t hash = PyObject_Hash(str.get());
    active_paths.set_tables = true;
    const Py_hash_t cached = cached_str_hash(str.get());
    const bool plain = is_exact_1byte_str(str.get());
    active_paths.set_tables = false;
    // The second is_exact_1byte_str call runs with the switch off and serves as the reference
    // answer.
    if (cached != hash || plain != is_exact_1byte_str(str.get())) return false;
  }
  return true;
}

bool set_tables_agree() {
  // Three members fit the small table inside the set object, while 200 need a separately allocated
  // one; both have to be read correctly.
  for (const std::size_t size : {3, 200}) {
    const std::vector<Ref> strs = sample_strs(size);
    Ref set = sample_set(strs);
    if (strs.empty() || !set || !str_headers_agree(strs)) return false;
    // Taken while the switch is off, so this is the reference that the fast walk is held against.
    const std::vector<SetEntry> expected = entries_of(set.get());
    active_paths.set_tables = true;
    const std::vector<SetEntry> seen = entries_of(set.get());
    const SetSlots slots = SetSlots::of(set.get());
    active_paths.set_tables = false;
    // The mask below relies on a power-of-two slot count: with 8 slots, hash 29 selects slot 29 &
    // 7 = 5. That slot holds the member, another one that collided with it, or the mark of a
    // deleted one.
    if (!same_entries(expected, seen) || slots.table == nullptr) return false;
    // Look-ups start at the slot a member's hash selects: it is never an
    // unused one.
    for (const SetEntry& member : expected)
      if (slots.table[static_cast<std::size_t>(member.hash) & (slots.slots - 1)].key == nullptr)
        return false;
  }
  return true;
}

bool set_build_agrees() {
  for (const std::size_t size : {0, 4, 300}) {
    const std::vector<Ref> strs = sample_strs(size);
    // No strs is the expected sample for size 0 and a failure for the other sizes.
    if (size != 0 && strs.empty()) return false;
    std::vector<SetEntry> entries;
    // The entries borrow their keys from strs, which lives until the end of this pass. The builder
    // is given distinct texts, as its name requires.
    for (const Ref& str : strs) entries.push_back({str.get(), PyObject_Hash(str.get())});
    Ref expected(PySet_New(nullptr));
    if (!expected) return false;
    for (const Ref& str : strs)
      if (PySet_Add(expected.get(), str.get()) < 0) return false;
    active_paths.set_build = true;
    Ref built(new_set_of_distinct(entries.data(), entries.size()));
    active_paths.set_build = false;
    if (!built || PySet_GET_SIZE(built.get()) != static_cast<Py_ssize_t>(size)) return false;
    // Membership goes through the interpreter's own look-up, so a member stored in a slot that its
    // hash does not lead to is missed here. An error returns -1 and fails as well.
    for (const Ref& str : strs)
      if (PySet_Contains(built.get(), str.get()) != 1) return false;
    if (PyObject_RichCompareBool(built.get(), expected.get(), Py_EQ) != 1) return false;
    // The set keeps working through the interpreter's own insertion and
    // removal.
    Ref extra(PyUnicode_FromString("extra"));
    // This text cannot clash with a sample, since those start with "HP:". Discard returns 1 only
    // if it finds the str just added.
    if (!extra || PySet_Add(built.get(), extra.get()) < 0 ||
        PySet_Discard(built.get(), extra.get()) != 1)
      return false;
  }
  return true;
}

bool dict_entries_agree() {
  // The entries start after an index table whose length grows with the dict, so two sizes test
  // that the offset is computed and not fixed.
  for (const std::size_t size : {3, 100}) {
    const std::vector<Ref> strs = sample_strs(size);
    Ref dict(PyDict_New());
    if (strs.empty() || !dict) return false;
    for (const Ref& str : strs)
      if (PyDict_SetItem(dict.get(), str.get(), Py_None) < 0) return false;
    // Leaves a deleted entry at the front, which PyDict_Next passes over and the loop below must
    // skip by its null value.
    if (PyDict_DelItem(dict.get(), strs.front().get()) < 0) return false;
    std::vector<DictEntry> expected;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict.get(), &position, &key, &value)) expected.push_back({key, value});

    active_paths.dict_entries = true;
    const DictEntry* entries = nullptr;
    std::size_t count = 0;
    const bool read = dict_entries(dict.get(), entries, count);
    std::vector<DictEntry> seen;
    if (read)
      for (std::size_t i = 0; i < count; ++i)
        if (entries[i].value != nullptr) seen.push_back(entries[i]);
    // A dict with a key that is not a str has another layout, which the
    // reader must refuse.
    Ref mixed(PyDict_New());
    const bool mixed_made = mixed && PyDict_SetItem(mixed.get(), Py_None, Py_None) == 0;
    // This call may overwrite entries and count, which is harmless because seen already holds its
    // own copies of the pairs.
    const bool mixed_read = mixed_made && dict_entries(mixed.get(), entries, count);
    active_paths.dict_entries = false;
    if (!read || !mixed_made || mixed_read || seen.size() != expected.size()) return false;
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (seen[i].key != expected[i].key || seen[i].value != expected[i].value) return false;
  }
  return true;
}

bool dict_presized_agrees() {
  active_paths.dict_presized = true;
  Ref dict(new_dict_presized(100));
  active_paths.dict_presized = false;
  // The requested room must not show: the dict has to be empty, of the exact type, and take an
  // insertion as usual.
  return dict && PyDict_CheckExact(dict.get()) && PyDict_GET_SIZE(dict.get()) == 0 &&
         PyDict_SetItemString(dict.get(), "key", Py_None) == 0 &&
         PyDict_GET_SIZE(dict.get()) == 1;
}

// Runs one check; an exception or a Python error means it failed.
template <class Check>
bool passes(Check check) noexcept {
  bool ok = false;
  try {
    ok = check();
  } catch (...) {
    ok = false;
  }
  // A check can fail with a Python error pending, for example when memory runs out. It is cleared
  // so that it does not surface later in unrelated code.
  if (PyErr_Occurred()) {
    PyErr_Clear();
    ok = false;
  }
  // A check that threw may have left its switch on, so all are reset before the next check runs.
  active_paths = FastPaths{};
  return ok;
}

}  // namespace

void select_fast_paths() noexcept {
  active_paths = FastPaths{};
  const char* wanted = std::getenv("VANTREL_FAST_PATHS");
  // Only the exact value "0" skips the checks and leaves the paths off; any other value, or none,
  // lets them run.
  if (wanted != nullptr && std::strcmp(wanted, "0") == 0) return;
  // Results are gathered in a separate object because passes resets active_paths after each check,
  // which would wipe the earlier ones. A path that is not compiled in short-circuits, and its
  // check never runs.
  FastPaths chosen;
  chosen.set_tables = VANTREL_FAST_SET_TABLES && passes(set_tables_agree);
  chosen.set_build = VANTREL_FAST_SET_BUILD && passes(set_build_agrees);
  chosen.dict_entries = VANTREL_FAST_DICT_ENTRIES && passes(dict_entries_agree);
  chosen.dict_presized = VANTREL_FAST_DICT_PRESIZED && passes(dict_presized_agrees);
  active_paths = chosen;
}

// Returns a new tuple in the fixed order below, or null with an exception set. With only
// set_tables and dict_entries on, it is ("set_tables", "dict_entries").
PyObject* fast_path_names() {
  const std::pair<bool, const char*> paths[] = {
      {active_paths.set_tables, "set_tables"},
      {active_paths.set_build, "set_build"},
      {active_paths.dict_entries, "dict_entries"},
      {active_paths.dict_presized, "dict_presized"},
  };
  Ref names(PyList_New(0));
  if (!names) return nullptr;
  for (const auto& [on, name] : paths) {
    if (!on) continue;
    Ref text(PyUnicode_FromString(name));
    if (!text || PyList_Append(names.get(), text.get()) < 0) return nullptr;
  }
  return PyList_AsTuple(names.get());
}

}  // namespace vantrel::py::internals
