#include "closure_builder.hpp"

#include "convert.hpp"
#include "frame.hpp"
#include "exact_str.hpp"
#include "gc_pause.hpp"

namespace vantrel::py {
namespace {

// An exact str with a UTF-8 form, of any kind (is_plain_str admits only the
// 1-byte kind): equal texts compare equal and hash alike without running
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

// The value stored under `key` in `dict`, created by `make` when missing;
// borrowed from `dict`.
template <class Make>
PyObject* get_or_insert(PyObject* dict, PyObject* key, Make&& make) {
  if (PyObject* found = PyDict_GetItemWithError(dict, key)) return found;
  if (PyErr_Occurred()) return nullptr;
  Ref created(make());
  if (!created || PyDict_SetItem(dict, key, created.get()) < 0) return nullptr;
  return created.get();  // `dict` holds it
}

}  // namespace

InPlaceOutcome build_closure_table_in_place(PyObject* sequence, Ref& out) {
  const bool is_list = PyList_CheckExact(sequence);
  if (!is_list && !PyTuple_CheckExact(sequence)) return InPlaceOutcome::kNotApplicable;

  GcPause pause;
  CallerStrPool pool;
  Ref table(PyDict_New());
  if (!pool.open() || !table) return InPlaceOutcome::kFailed;

  // Closure data usually lists one subject's triples together: the last
  // subject's entry and the last term set are kept at hand, with the caller's
  // strs that named them. The previous triple is held so that those strs
  // stay alive.
  Ref previous;
  PyObject* last_subject = nullptr;
  PyObject* last_predicate = nullptr;
  PyObject* entry = nullptr;    // borrowed from `table`
  PyObject* objects = nullptr;  // borrowed from `entry`

  // The length is read on every step and each item is held while it is used:
  // allocating may run a garbage collection, and with it code that could
  // change a list. So may a signal handler, which the poll runs.
  StopPoll poll = signal_poll();
  for (Py_ssize_t i = 0;; ++i) {
    poll.tick();
    const Py_ssize_t length = is_list ? PyList_GET_SIZE(sequence) : PyTuple_GET_SIZE(sequence);
    if (i >= length) break;
    Ref item = Ref::borrow(is_list ? PyList_GET_ITEM(sequence, i) : PyTuple_GET_ITEM(sequence, i));
    if (!PyTuple_Check(item.get()) || PyTuple_GET_SIZE(item.get()) != 3)
      return InPlaceOutcome::kNotApplicable;
    PyObject* subject = PyTuple_GET_ITEM(item.get(), 0);
    PyObject* predicate = PyTuple_GET_ITEM(item.get(), 1);
    PyObject* object = PyTuple_GET_ITEM(item.get(), 2);
    if (!is_exact_str_with_utf8_form(subject) || !is_exact_str_with_utf8_form(predicate) ||
        !is_exact_str_with_utf8_form(object))
      return InPlaceOutcome::kNotApplicable;

    if (last_subject == nullptr || !exact_str_equal(subject, last_subject)) {
      PyObject* key = pool.get(subject);
      entry = key != nullptr ? get_or_insert(table.get(), key, [] { return PyDict_New(); })
                             : nullptr;
      if (entry == nullptr) return InPlaceOutcome::kFailed;
      last_predicate = nullptr;
    }
    if (last_predicate == nullptr || !exact_str_equal(predicate, last_predicate)) {
      PyObject* key = pool.get(predicate);
      objects = key != nullptr ? get_or_insert(entry, key, [] { return PySet_New(nullptr); })
                               : nullptr;
      if (objects == nullptr) return InPlaceOutcome::kFailed;
    }
    // Always the strs of the triple about to be held.
    last_subject = subject;
    last_predicate = predicate;
    PyObject* member = pool.get(object);
    if (member == nullptr || PySet_Add(objects, member) < 0) return InPlaceOutcome::kFailed;
    previous = std::move(item);
  }
  out = std::move(table);
  return InPlaceOutcome::kBuilt;
}

}  // namespace vantrel::py
