/*
 * Converts the Python arguments of the batch methods into enums and term ids, and provides the
 * numpy array their results are written to. Names are looked up in the core's tables, first among
 * the proper names and then among the aliases. Rows of terms are first gathered into lists and
 * then converted one by one under a stop poll, with a refused row's label put into the error
 * afterwards. The same name tables are exported to the Python layers. Failures are reported as
 * false or null with an exception set, except that as_int also returns null without one.
 */
#include "binding/index/batch_args.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "binding/common/stop_polls.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::Measure;
using vantrel::index::Method;
using vantrel::index::TermId;

// A str naming one of `names` (or of `aliases`) that `allowed` accepts, in
// any ASCII case. TypeError or ValueError listing the allowed names.
template <class Enum, std::size_t N, std::size_t M, class Allowed>
bool parse_choice(PyObject* value, const char* parameter,
                  const std::array<std::pair<std::string_view, Enum>, N>& names,
                  const std::array<std::pair<std::string_view, Enum>, M>& aliases,
                  Allowed&& allowed, Enum& out) {
  // Holds only the proper names that `allowed` accepts, as both errors below quote it; aliases are
  // understood but not listed.
  std::string known;
  for (const auto& [name, choice] : names) {
    if (!allowed(choice)) continue;
    if (!known.empty()) known += ", ";
    known.append(name);
  }
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be a str, one of %s, not %.200s", parameter,
                 known.c_str(), Py_TYPE(value)->tp_name);
    return false;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(value, &size);
  // A str with a lone surrogate has no UTF-8 form; its encoding error is dropped so that the
  // ValueError at the end reports it like any other unknown name.
  if (text == nullptr) PyErr_Clear();  // no UTF-8 form: not a choice either
  if (text != nullptr) {
    const std::string_view name(text, static_cast<std::size_t>(size));
    auto choice = vantrel::index::enum_from_name(names, name);
    if (!choice) choice = vantrel::index::enum_from_name(aliases, name);
    // An alias is resolved before this test, so it is held to the same scope as the name it stands
    // for. `out` is written only on success.
    if (choice && allowed(*choice)) {
      out = *choice;
      return true;
    }
    // Reached with a choice only when `allowed` refused it, so a distance gets this message just
    // where distances do not fit. The branch is compiled for Measure alone because is_distance
    // takes no other enum.
    if constexpr (std::is_same_v<Enum, Measure>) {
      if (choice && vantrel::index::is_distance(*choice)) {
        PyErr_Format(PyExc_ValueError,
                     "%s %R is a distance, which has no best match to combine; use "
                     "'jiang_conrath', its similarity form",
                     parameter, value);
        return false;
      }
    }
  }
  PyErr_Format(PyExc_ValueError, "%s must be one of %s, not %R", parameter, known.c_str(), value);
  return false;
}

// `what`[key]: a row's name in error messages.
std::string row_label(const char* what, PyObject* key, Py_ssize_t position) {
  // With `what` as "sets", a null key at position 3 gives sets[3], and the key 'liver' gives
  // sets['liver'], quotes included, because the key is shown by its repr.
  std::string label = what;
  label += '[';
  if (key == nullptr) {
    label += std::to_string(position);
  } else {
    Ref text(PyObject_Repr(key));
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    if (utf8 == nullptr) {
      PyErr_Clear();
      label += "...";
    } else {
      label += utf8;
    }
  }
  label += ']';
  return label;
}

// numpy, imported with the module (import_numpy): an import started by the
// first batch call could be cut short by Ctrl-C and leave numpy half
// imported for the rest of the process.
PyObject* numpy_module = nullptr;

// Stands for a row's label in messages until the label is needed.
constexpr const char* kRowPlaceholder = "\x01row";

// Puts the row's label into the error of one of its terms: a KeyError
// holding an unknown term becomes KeyError("unknown term 'X' in
// sets['name']"); a TypeError gets the label in place of the placeholder,
// or in front of its message.
void name_row_in_error(const std::string& label) {
  // Errors of other types, such as a MemoryError, stay set exactly as they were raised.
  const bool key_error = PyErr_ExceptionMatches(PyExc_KeyError);
  if (!key_error && !PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Fetching takes the exception out of the interpreter, so the calls below run with none pending.
  // Normalizing makes `value` a real instance whose attributes can be read, and the three Refs
  // then own what was fetched.
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref held_type(type);
  Ref held_value(value);
  Ref held_traceback(traceback);
  if (key_error) {
    // The conversion words the refusal (terms.cpp) with the placeholder
    // where the row's label goes.
    Ref args(value != nullptr ? PyObject_GetAttrString(value, "args") : nullptr);
    // The text is taken from args because str() of a KeyError gives the repr of its argument, with
    // quotes and escapes added.
    PyObject* said = args && PyTuple_Check(args.get()) && PyTuple_GET_SIZE(args.get()) == 1
                         ? PyTuple_GET_ITEM(args.get(), 0)
                         : nullptr;
    const char* text = said != nullptr && PyUnicode_Check(said) ? PyUnicode_AsUTF8(said) : nullptr;
    if (text == nullptr) {
      PyErr_Clear();
      // A KeyError without a single readable str argument is put back unchanged. PyErr_Restore
      // takes over the references, hence the release() calls.
      PyErr_Restore(held_type.release(), held_value.release(), held_traceback.release());
      return;
    }
    std::string named(text);
    if (const auto at = named.find(kRowPlaceholder); at != std::string::npos)
      named.replace(at, std::strlen(kRowPlaceholder), label);
    Ref message(PyUnicode_FromStringAndSize(named.data(), static_cast<Py_ssize_t>(named.size())));
    if (message) PyErr_SetObject(PyExc_KeyError, message.get());
    return;
  }
  Ref message(value != nullptr ? PyObject_Str(value) : PyUnicode_FromString(""));
  if (!message) return;
  const char* text = PyUnicode_AsUTF8(message.get());
  if (text == nullptr) return;
  const std::string_view view(text);
  // A message that opens with the placeholder has it replaced by the label; any other gets the
  // label in front, as in "sets[2]: message".
  if (view.starts_with(kRowPlaceholder)) {
    const std::string named = label + std::string(view.substr(std::strlen(kRowPlaceholder)));
    PyErr_SetString(PyExc_TypeError, named.c_str());
    return;
  }
  PyErr_Format(PyExc_TypeError, "%s: %s", label.c_str(), text);
}

}  // namespace

// On success both lists have the same length, and the key at i belongs to the value at i;
// collection_rows relies on this to name a refused row.
bool mapping_columns(PyObject* mapping, const char* what, Ref& keys, Ref& values) {
  // Only an exact dict is read at once: a subclass (an OrderedDict after
  // move_to_end, one overriding items()) has an order and content of its
  // own that its storage does not show.
  if (PyDict_CheckExact(mapping)) {
    keys = Ref(PyDict_Keys(mapping));
    values = keys ? Ref(PyDict_Values(mapping)) : Ref();
    // When the keys could not be read, `values` is null too, so testing it covers both lists.
    return static_cast<bool>(values);
  }
  Ref items(PyMapping_Items(mapping));
  if (!items) return false;
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  keys = Ref(PyList_New(count));
  values = Ref(PyList_New(count));
  if (!keys || !values) return false;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    // items() can be user code and may yield anything, so the shape is checked before the
    // unchecked tuple macros read it.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
      PyErr_Format(PyExc_TypeError, "items() of %s gave %R, not a (key, value) pair", what, item);
      return false;
    }
    PyObject* key = PyTuple_GET_ITEM(item, 0);
    PyObject* value = PyTuple_GET_ITEM(item, 1);
    // The tuple only lends its two objects while PyList_SET_ITEM takes over a reference, so each
    // needs one of its own.
    Py_INCREF(key);
    Py_INCREF(value);
    PyList_SET_ITEM(keys.get(), i, key);
    PyList_SET_ITEM(values.get(), i, value);
  }
  return true;
}

// The built-in sequences are ruled out before the attribute lookup, so a list subclass that
// defines keys() and items() is still read as a sequence.
bool is_mapping(PyObject* object) {
  if (PyDict_Check(object)) return true;
  if (PyUnicode_Check(object) || PyBytes_Check(object) || PyList_Check(object) ||
      PyTuple_Check(object))
    return false;
  return PyObject_HasAttrString(object, "keys") && PyObject_HasAttrString(object, "items");
}

// Both spellings are needed: the type is called numpy.bool_ before numpy 2 and numpy.bool from
// then on.
bool is_numpy_bool(PyObject* value) {
  // Known by its type's name: numpy is not imported to ask. Newer numpy
  // releases refuse its __index__; older ones (2.2 among them) only warn
  // and answer 0 or 1, and its __float__ answers 0.0 or 1.0.
  const char* type_name = Py_TYPE(value)->tp_name;
  return std::strcmp(type_name, "numpy.bool") == 0 || std::strcmp(type_name, "numpy.bool_") == 0;
}

// Null has two meanings, so a caller must ask PyErr_Occurred. A float such as 3.0 has no __index__
// and gives null with no error, while an OverflowError raised by __index__ stays set. Python's
// bool is refused by name because it is an int subclass and would pass PyIndex_Check.
Ref as_int(PyObject* value) {
  if (is_numpy_bool(value) || PyBool_Check(value) || !PyIndex_Check(value)) return Ref();
  Ref number(PyNumber_Index(value));
  if (!number && PyErr_ExceptionMatches(PyExc_TypeError)) PyErr_Clear();
  return number;
}

// Null means the argument was not given and takes the default without consulting `scope`. None is
// not null: it reaches parse_choice and is a TypeError.
bool parse_measure(PyObject* value, vantrel::index::MeasureScope scope, Measure& out) {
  if (value == nullptr) {
    out = Measure::kResnik;
    return true;
  }
  return parse_choice(
      value, "measure", vantrel::index::kMeasureNames, vantrel::index::kMeasureAliases,
      [&](Measure measure) { return vantrel::index::measure_fits(measure, scope); }, out);
}

// No method depends on a scope, so the filter accepts each one and the error lists the whole
// table.
bool parse_method(PyObject* value, Method& out) {
  if (value == nullptr) {
    out = Method::kFunSimAvg;
    return true;
  }
  return parse_choice(value, "method", vantrel::index::kMethodNames,
                      vantrel::index::kMethodAliases, [](Method) { return true; }, out);
}

// The core answers with the reason as text, and an empty text means the measure can be scored.
bool check_measure_available(const vantrel::index::AncestorIndex& index, Measure measure) {
  const std::string why = vantrel::index::measure_unavailable(index, measure);
  if (why.empty()) return true;
  PyErr_SetString(PyExc_ValueError, why.c_str());
  return false;
}

bool parse_measure_for(const vantrel::index::AncestorIndex& index, PyObject* value,
                       vantrel::index::MeasureScope scope, Measure& out) {
  // The order matters: `out` holds a measure only once parse_measure has succeeded.
  return parse_measure(value, scope, out) && check_measure_available(index, out);
}

bool parse_set_choices(const vantrel::index::AncestorIndex& index, PyObject* measure_value,
                       PyObject* method_value, Measure& measure, Method& method) {
  // The measure goes first, so when both names are bad the error is about the measure.
  return parse_measure_for(index, measure_value, vantrel::index::MeasureScope::kCollections,
                           measure) &&
         parse_method(method_value, method);
}

// Turns the poll's C++ exception into the false-with-an-exception convention of the converters
// here, so their callers need no try block. An exception the signal handler already set is kept;
// KeyboardInterrupt is set only when there is none.
bool keep_converting(StopPoll& poll, std::uint64_t items) {
  try {
    poll.tick(items);
    return true;
  } catch (const Interrupted&) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    return false;
  }
}

// On success out[i] is the id of the i-th term, so ids can serve as row or column numbers.
// Duplicates keep their own places. After a failure `out` may hold the terms converted so far.
bool term_list_ids(const vantrel::index::AncestorIndex& index, PyObject* terms, const char* what,
                   std::vector<TermId>& out) {
  out.clear();
  // A str is iterable too, and would otherwise be read as a list of one-character terms.
  if (PyUnicode_Check(terms) || PyBytes_Check(terms)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of str, not a single %.200s", what,
                 Py_TYPE(terms)->tp_name);
    return false;
  }
  Ref iterator(PyObject_GetIter(terms));
  if (!iterator) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of str, not %.200s", what,
                 Py_TYPE(terms)->tp_name);
    return false;
  }
  Py_ssize_t position = 0;
  StopPoll poll = held_lock_poll();
  while (Ref item{PyIter_Next(iterator.get())}) {
    if (!keep_converting(poll, 1)) return false;
    if (!PyUnicode_Check(item.get())) {
      PyErr_Format(PyExc_TypeError, "%s[%zd] must be str, not %.200s", what, position,
                   Py_TYPE(item.get())->tp_name);
      return false;
    }
    // One row or column per term: an obsolete id replaced by several terms
    // has no one place.
    const std::string label = std::string(what) + "[" + std::to_string(position) + "]";
    // The growth of `out` shows how many ids one term gave: from 4 to 5 is accepted, while from 4
    // to 7 means three replacements and is refused.
    const std::size_t before = out.size();
    if (!append_term_ids(index, item.get(), label.c_str(), out)) return false;
    if (out.size() != before + 1) {
      PyErr_Format(PyExc_ValueError,
                   "term %R in %s is obsolete and replaced by %zu terms; a term list takes "
                   "one term per entry",
                   item.get(), label.c_str(), out.size() - before);
      return false;
    }
    ++position;
  }
  // PyIter_Next returns null both at the end and on an error in the iterator; only the pending
  // exception tells them apart.
  return !PyErr_Occurred();
}

// Rows are appended in order, so out[i] matches values[i] and, for a mapping, keys[i]. `names` is
// written only on success, and becomes null when `rows` is not a mapping.
bool collection_rows(const vantrel::index::AncestorIndex& index, PyObject* rows,
                     const char* what, vantrel::index::IdLists& out, Ref* names) {
  out = {};
  const bool mapping = is_mapping(rows);
  Ref keys;
  Ref values;
  if (mapping) {
    if (!mapping_columns(rows, what, keys, values)) return false;
  } else if (PyUnicode_Check(rows) || PyBytes_Check(rows)) {
    PyErr_Format(PyExc_TypeError,
                 "%s must be a sequence of term collections or a mapping to them, not %.200s",
                 what, Py_TYPE(rows)->tp_name);
    return false;
  } else {
    // Any iterable is accepted, generators included; making a list first fixes the row count and
    // keeps the rows alive during the conversion.
    values = Ref(PySequence_List(rows));
    if (!values) {
      // Only a TypeError is reworded to name the argument; another error raised while iterating,
      // such as a ValueError, reaches the caller as it is.
      if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "%s must be a sequence of term collections or a mapping to them, not %.200s",
                     what, Py_TYPE(rows)->tp_name);
      }
      return false;
    }
  }
  std::vector<TermId> ids;
  const Py_ssize_t count = PyList_GET_SIZE(values.get());
  // One poll serves both the rows and, through collection_ids, the work inside a row, so a single
  // huge row can be interrupted as well.
  StopPoll poll = held_lock_poll();
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (!keep_converting(poll, 1)) return false;
    PyObject* key = mapping ? PyList_GET_ITEM(keys.get(), i) : nullptr;
    Ref row = Ref::borrow(PyList_GET_ITEM(values.get(), i));
    // The row's label costs a repr: made only when the row is refused.
    if (!collection_ids(index, row.get(), kRowPlaceholder, ids, &poll)) {
      // An interrupt is no fault of the row, so it is passed on without building a label.
      if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) return false;
      name_row_in_error(row_label(what, key, i));
      return false;
    }
    out.push_back(ids);
  }
  if (names != nullptr) *names = std::move(keys);
  return true;
}

namespace {

// The names of `names`' choices, in order, as a tuple of str.
template <class Enum, std::size_t N>
PyObject* name_tuple(const std::array<std::pair<std::string_view, Enum>, N>& names,
                     bool (*keep)(Enum)) {
  // A list is filled first because the number of names that `keep` accepts is not known
  // beforehand, and a tuple cannot grow.
  Ref result(PyList_New(0));
  if (!result) return nullptr;
  for (const auto& [name, choice] : names) {
    if (!keep(choice)) continue;
    Ref text(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    if (!text || PyList_Append(result.get(), text.get()) < 0) return nullptr;
  }
  return PyList_AsTuple(result.get());
}

// Each alias with the name of the choice it stands for.
template <class Enum, std::size_t N, std::size_t M>
PyObject* alias_dict(const std::array<std::pair<std::string_view, Enum>, N>& names,
                     const std::array<std::pair<std::string_view, Enum>, M>& aliases) {
  Ref result(PyDict_New());
  if (!result) return nullptr;
  for (const auto& [alias, choice] : aliases) {
    const std::string_view name = vantrel::index::name_of(names, choice);
    Ref key(PyUnicode_FromStringAndSize(alias.data(), static_cast<Py_ssize_t>(alias.size())));
    Ref value(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    // PyDict_SetItem takes its own references, so the two Refs drop theirs at the end of each
    // round.
    if (!key || !value || PyDict_SetItem(result.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return result.release();
}

// _check_measure(value, term_pairs=False, index=None): the measure's own
// name, checked as the index's methods check it (term_pairs: as pairwise
// does; index: and as that index's methods check it, an AncestorIndexBase).
PyObject* check_measure(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"measure", "term_pairs", "index", nullptr};
  PyObject* value = nullptr;
  int term_pairs = 0;
  PyObject* index = Py_None;
  // The measure is required; "p" accepts any object for term_pairs and stores its truth value as
  // an int, which is why the variable is no bool.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|pO:_check_measure",
                                   const_cast<char**>(keywords), &value, &term_pairs, &index))
    return nullptr;
  // Must come before core_index below, which is to be given only objects of the index type.
  if (index != Py_None && !PyObject_TypeCheck(index, index_type())) {
    PyErr_Format(PyExc_TypeError, "index must be an AncestorIndex or None, not %.200s",
                 Py_TYPE(index)->tp_name);
    return nullptr;
  }
  const auto scope = term_pairs ? vantrel::index::MeasureScope::kTermPairs
                                : vantrel::index::MeasureScope::kCollections;
  Measure measure;
  // Without an index only the name and scope are checked; with one, a measure that this index
  // cannot score is refused as well. `measure` is not initialized until parsing succeeds, so it is
  // read only after this test.
  if (index == Py_None ? !parse_measure(value, scope, measure)
                       : !parse_measure_for(*core_index(index), value, scope, measure))
    return nullptr;
  const std::string_view name = vantrel::index::name_of(vantrel::index::kMeasureNames, measure);
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

// _check_method(value): the method's own name, checked as the index's
// methods check it.
PyObject* check_method(PyObject*, PyObject* value) {
  Method method;
  if (!parse_method(value, method)) return nullptr;
  const std::string_view name = vantrel::index::name_of(vantrel::index::kMethodNames, method);
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

// The table is static because the function objects made from it keep pointing at its rows.
// check_measure takes three arguments, which METH_KEYWORDS announces, so its pointer is cast
// through void (*)() to fit the two-argument field. The "--" line lets Python read the first
// docstring line as the signature, and the null row ends the table.
PyMethodDef choice_functions[] = {
    {"_check_measure", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&check_measure)),
     METH_VARARGS | METH_KEYWORDS,
     "_check_measure(measure, term_pairs=False, index=None)\n--\n\n"
     "The measure's own name; TypeError or ValueError as the index's methods raise them\n"
     "(with an index, also the ValueError of a measure that index cannot score)."},
    {"_check_method", check_method, METH_O,
     "_check_method(method, /)\n--\n\n"
     "The method's own name; TypeError or ValueError as the index's methods raise them."},
    {nullptr, nullptr, 0, nullptr},
};

// Takes over `object` in every case: PyModule_AddObject consumes the reference only on success, so
// a failure has to drop it here. A null object means its builder failed and has already set the
// exception.
bool add_object(PyObject* module, const char* name, PyObject* object) {
  if (object == nullptr) return false;
  if (PyModule_AddObject(module, name, object) < 0) {
    Py_DECREF(object);
    return false;
  }
  return true;
}

}  // namespace

bool add_choice_names(PyObject* module) {
  using vantrel::index::kMeasureNames;
  using vantrel::index::kMethodNames;
  // The chain stops at the first failure, leaving its exception set and the later tuples and dicts
  // unbuilt. The unary plus turns each lambda into a plain function pointer, without which the
  // template could not deduce the type of `keep`.
  return PyModule_AddFunctions(module, choice_functions) == 0 &&
         add_object(module, "MEASURES", name_tuple(kMeasureNames, +[](Measure) { return true; })) &&
         add_object(module, "SET_LEVEL_MEASURES",
                    name_tuple(kMeasureNames, +[](Measure m) {
                      return vantrel::index::is_set_level(m);
                    })) &&
         add_object(module, "DISTANCE_MEASURES",
                    name_tuple(kMeasureNames, +[](Measure m) {
                      return vantrel::index::is_distance(m);
                    })) &&
         add_object(module, "METHODS", name_tuple(kMethodNames, +[](Method) { return true; })) &&
         add_object(module, "MEASURE_ALIASES",
                    alias_dict(kMeasureNames, vantrel::index::kMeasureAliases)) &&
         add_object(module, "METHOD_ALIASES",
                    alias_dict(kMethodNames, vantrel::index::kMethodAliases));
}

// The body runs before the members are destroyed, so the view is given back while array_ still
// holds the array. The GIL must be held here.
MatrixOutput::~MatrixOutput() {
  if (viewing_) PyBuffer_Release(&view_);
}

// A failed import leaves the pointer null, so a later call tries again.
bool import_numpy() {
  if (numpy_module != nullptr) return true;
  numpy_module = PyImport_ImportModule("numpy");  // kept for the process
  return numpy_module != nullptr;
}

// Meant to be called once per object, since view_ is filled without giving back an earlier view.
// numpy.empty does not set the elements, so the caller must write every cell before handing the
// array out.
bool MatrixOutput::allocate(std::size_t rows, std::size_t columns) {
  if (!import_numpy()) return false;
  PyObject* numpy = numpy_module;
  Ref shape(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(rows), static_cast<Py_ssize_t>(columns)));
  if (!shape) return false;
  array_ = Ref(PyObject_CallMethod(numpy, "empty", "(Os)", shape.get(), "float64"));
  if (!array_) return false;
  if (PyObject_GetBuffer(array_.get(), &view_, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) <
      0)
    return false;
  // Set before the layout check so that the destructor also gives back the view of a refused
  // array.
  viewing_ = true;
  // Guards the writes through data(): a 2 by 3 matrix must have 8-byte elements and 48 bytes in
  // all.
  if (view_.itemsize != sizeof(double) ||
      static_cast<std::size_t>(view_.len) != rows * columns * sizeof(double)) {
    PyErr_SetString(PyExc_SystemError, "numpy.empty gave an array of an unexpected layout");
    return false;
  }
  return true;
}

// The view is given back first, so pointers from data() must not be used after this call. The
// caller receives the only reference held here, and the destructor then has nothing left to
// release.
PyObject* MatrixOutput::release() {
  if (viewing_) {
    PyBuffer_Release(&view_);
    viewing_ = false;
  }
  return array_.release();
}

}  // namespace vantrel::py::index
