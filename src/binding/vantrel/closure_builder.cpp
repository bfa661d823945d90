#include "binding/vantrel/closure_builder.hpp"

#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"
#include "binding/common/exact_str.hpp"
#include "binding/common/gc_pause.hpp"

#include "core/contract/triple_grouping.hpp"

namespace vantrel::py {
namespace {

// An exact str with a UTF-8 form, of any kind (is_exact_latin1_str admits
// only the 1-byte kind): equal texts compare equal and hash alike without running
// Python code. Anything else is left to the copying conversion, which raises
// its error at this item.
bool is_exact_str_with_utf8_form(PyObject* object) {
  return PyUnicode_CheckExact(object) && has_utf8_form(object);
}

// One str per distinct text, drawn from the caller's own strs: the first
// that brought each text stands for it everywhere in the result (strs are
// immutable, so sharing them is safe). Callers usually pass the same str object for every
// occurrence of an identifier; other strs with the text are found by their
// cached hashes and compared by value.
class CallerStrPool {
 public:
  bool open() {
    strings_ = Ref(PyDict_New());
    return static_cast<bool>(strings_);
  }

  // The pool's str with the text of `text`, borrowed from the pool; null
  // with MemoryError set when memory runs out.
  PyObject* get(PyObject* text) { return PyDict_SetDefault(strings_.get(), text, text); }

 private:
  Ref strings_;
};

// Builds the closure table dict for TripleGrouper from the caller's strs.
// An entry or term set is named by its key, the pool's str for its text.
// Each step fails only when memory runs out (MemoryError set).
class ClosureDictSink {
 public:
  using Key = PyObject*;
  using Entry = PyObject*;    // borrowed from the table
  using Objects = PyObject*;  // borrowed from its entry

  ClosureDictSink(PyObject* table, CallerStrPool& pool) : table_(table), pool_(pool) {}

  static bool same(PyObject* key, PyObject* text) { return exact_str_equal(key, text); }
  bool entry(PyObject* subject, Key& key, Entry& entry) {
    key = pool_.get(subject);
    entry = key != nullptr ? get_or_insert(table_, key, [] { return PyDict_New(); }) : nullptr;
    return entry != nullptr;
  }
  bool term_set(Entry entry, PyObject* predicate, Key& key, Objects& objects) {
    key = pool_.get(predicate);
    objects = key != nullptr ? get_or_insert(entry, key, [] { return PySet_New(nullptr); })
                             : nullptr;
    return objects != nullptr;
  }
  bool add(Objects objects, PyObject* object) {
    PyObject* member = pool_.get(object);
    return member != nullptr && PySet_Add(objects, member) == 0;
  }

 private:
  // The value stored under `key` in `dict`, created by `make` when missing;
  // borrowed from `dict`.
  template <class Make>
  static PyObject* get_or_insert(PyObject* dict, PyObject* key, Make&& make) {
    if (PyObject* found = PyDict_GetItemWithError(dict, key)) return found;
    if (PyErr_Occurred()) return nullptr;
    Ref created(make());
    if (!created || PyDict_SetItem(dict, key, created.get()) < 0) return nullptr;
    return created.get();  // `dict` holds it
  }

  PyObject* table_;
  CallerStrPool& pool_;
};

}  // namespace

InPlaceOutcome build_closure_table_in_place(PyObject* sequence, Ref& out) {
  const bool is_list = PyList_CheckExact(sequence);
  if (!is_list && !PyTuple_CheckExact(sequence)) return InPlaceOutcome::kNotApplicable;

  GcPause pause;
  CallerStrPool pool;
  Ref table(PyDict_New());
  if (!pool.open() || !table) return InPlaceOutcome::kFailed;
  ClosureDictSink sink(table.get(), pool);
  TripleGrouper grouper(sink);

  // The length is read on every step and each item is held while it is used:
  // allocating may run a garbage collection, and with it code that could
  // change a list. So may a signal handler, which the poll runs. The keys
  // the grouper holds on to are the pool's, alive as long as the pool.
  StopPoll poll = held_lock_poll();
  for (Py_ssize_t i = 0;; ++i) {
    poll.tick();
    const Py_ssize_t length = is_list ? PyList_GET_SIZE(sequence) : PyTuple_GET_SIZE(sequence);
    if (i >= length) break;
    const Ref item =
        Ref::borrow(is_list ? PyList_GET_ITEM(sequence, i) : PyTuple_GET_ITEM(sequence, i));
    if (!PyTuple_Check(item.get()) || PyTuple_GET_SIZE(item.get()) != 3)
      return InPlaceOutcome::kNotApplicable;
    PyObject* subject = PyTuple_GET_ITEM(item.get(), 0);
    PyObject* predicate = PyTuple_GET_ITEM(item.get(), 1);
    PyObject* object = PyTuple_GET_ITEM(item.get(), 2);
    if (!is_exact_str_with_utf8_form(subject) || !is_exact_str_with_utf8_form(predicate) ||
        !is_exact_str_with_utf8_form(object))
      return InPlaceOutcome::kNotApplicable;
    if (!grouper.add(subject, predicate, object)) return InPlaceOutcome::kFailed;
  }
  out = std::move(table);
  return InPlaceOutcome::kBuilt;
}

}  // namespace vantrel::py
