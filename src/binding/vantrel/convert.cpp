/*
 * Copies Python arguments into the core's native types, checks arguments without copying them, and
 * builds Python objects from native results. Failure is reported as false, or null when building a
 * Python object, with a Python exception set. A conversion writes its output only once it has
 * succeeded, so a failure leaves the caller's value as it was. Nested tables are converted by
 * handing the converter of the inner level to one shared dict walk.
 */
#include "binding/vantrel/convert.hpp"

#include "core/base/failure.hpp"
#include "binding/common/internals/dict_entries.hpp"
#include "binding/common/internals/set_entries.hpp"

namespace vantrel::py {

// Returns false in every case, so that a caller can raise and fail in one return statement. The
// interned attribute name is made on first use and kept; if making it fails, the pointer stays
// null and the next call tries again.
bool type_mismatch(PyObject* object, const char* expected) {
  static PyObject* qualname_attr = nullptr;
  if (qualname_attr == nullptr) qualname_attr = PyUnicode_InternFromString("__qualname__");
  Ref name(qualname_attr != nullptr
               ? PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(object)), qualname_attr)
               : nullptr);
  // The %U format needs a real str, and a metaclass may supply a __qualname__ of another type.
  if (name && PyUnicode_Check(name.get())) {
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", name.get(),
                 expected);
  } else {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError,
                 "'<failed to extract type name>' object cannot be converted to '%s'",
                 expected);
  }
  return false;
}

bool utf8_view(PyObject* str, std::string_view& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) return false;
  out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

bool check_other_term(PyObject* object, bool& exact) {
  if (!PyUnicode_Check(object)) return type_mismatch(object, "PyString");
  // A str subclass passes the check but is not exact.
  exact = PyUnicode_CheckExact(object);
  if (has_utf8_form(object)) return true;
  std::string_view ignored;
  return utf8_view(object, ignored);  // raises the interpreter's error
}

bool check_term_set(PyObject* object, bool& all_exact) {
  if (!PySet_Check(object)) return type_mismatch(object, "PySet");
  all_exact = true;
  return for_each_set_entry(object, [&](PyObject* member, Py_hash_t) {
    bool exact = false;
    if (!check_term(member, exact)) return false;
    // One inexact member settles the flag, yet the walk goes on, since a later member may still
    // fail the check. An empty set counts as all exact.
    all_exact = all_exact && exact;
    return true;
  });
}

bool convert_string(PyObject* object, std::string& out) {
  if (!PyUnicode_Check(object)) return type_mismatch(object, "PyString");
  std::string_view text;
  if (!utf8_view(object, text)) return false;
  out.assign(text);
  return true;
}

bool convert_term_set(PyObject* object, TermSet& out) {
  if (!PySet_Check(object)) return type_mismatch(object, "PySet");
  TermSet terms;
  const bool converted = for_each_set_entry(object, [&](PyObject* member, Py_hash_t) {
    if (!PyUnicode_Check(member)) return type_mismatch(member, "PyString");
    std::string_view text;
    if (!utf8_view(member, text)) return false;
    // The text is copied while the member is still alive. Members with equal text, possible when a
    // str subclass redefines equality, become one term.
    terms.emplace(text);
    return true;
  });
  if (!converted) return false;
  out = std::move(terms);
  return true;
}

bool convert_optional_term_set(PyObject* object, PredicateSelection& out) {
  // None gives an output without a value, meaning no selection. An empty set gives a selection
  // that is present and holds no terms.
  if (object == Py_None) {
    out.reset();
    return true;
  }
  TermSet terms;
  if (!convert_term_set(object, terms)) return false;
  out = std::move(terms);
  return true;
}

bool convert_double(PyObject* object, double& out) {
  if (PyFloat_CheckExact(object)) {
    out = PyFloat_AS_DOUBLE(object);
    return true;
  }
  const double value = PyFloat_AsDouble(object);
  // PyFloat_AsDouble returns -1.0 on failure, but an int of -1 gives the same value, so only a
  // pending exception tells the two apart.
  if (value == -1.0 && PyErr_Occurred()) return false;
  out = value;
  return true;
}

namespace {

// Converts a dict of str keys with `convert_value` into a native map.
template <class Map, class ConvertValue>
bool convert_str_keyed_dict(PyObject* object, Map& out, ConvertValue&& convert_value) {
  if (!PyDict_Check(object)) return type_mismatch(object, "PyDict");
  Map map;
  map.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(object)));
  const bool ok = walk_dict(object, [&](PyObject* key, PyObject* value) {
    std::string name;
    // The key is converted before its value, so when both are faulty the key's error is the one
    // raised.
    if (!convert_string(key, name)) return false;
    typename Map::mapped_type converted{};
    if (!convert_value(value, converted)) return false;
    // If two keys have the same text, the one later in the walk wins.
    map.insert_or_assign(std::move(name), std::move(converted));
    return true;
  });
  if (!ok) return false;
  out = std::move(map);
  return true;
}

}  // namespace

bool convert_term_score_map(PyObject* object, TermScoreMap& out) {
  return convert_str_keyed_dict(object, out, convert_double);
}

bool convert_pairwise_score_table(PyObject* object, PairwiseScoreTable& out) {
  return convert_str_keyed_dict(object, out, convert_term_score_map);
}

// Goes depth first: a subject, its dict, then each predicate followed by its set. This order
// decides which of several faults is raised, and check_closure_table reproduces it, so the two
// must change together.
bool convert_closure_table(PyObject* object, ClosureTable& out) {
  return convert_str_keyed_dict(object, out, [](PyObject* value, PredicateMap& predicates) {
    return convert_str_keyed_dict(value, predicates, convert_term_set);
  });
}

bool convert_relation_triples(PyObject* object, std::vector<RelationTriple>& out) {
  // A str is itself a sequence and would otherwise be iterated character by character.
  const int is_str = PyObject_IsInstance(object, reinterpret_cast<PyObject*>(&PyUnicode_Type));
  if (is_str == 1) {
    PyErr_SetString(PyExc_TypeError, "a 'str' cannot be extracted into a list");
    return false;
  }
  // If the instance test itself fails, the object is treated as not being a str.
  if (is_str < 0) PyErr_Clear();
  if (!PySequence_Check(object)) return type_mismatch(object, "Sequence");

  std::vector<RelationTriple> triples;
  const Py_ssize_t length = PySequence_Size(object);
  // The length only serves to reserve space. An object whose length cannot be read is still
  // converted by iterating over it.
  if (length < 0) PyErr_Clear();
  else triples.reserve(static_cast<std::size_t>(length));

  Ref iterator(PyObject_GetIter(object));
  if (!iterator) return false;
  while (Ref item{PyIter_Next(iterator.get())}) {
    // Tuple subclasses are accepted, but a list of three strs is not.
    if (!PyTuple_Check(item.get())) return type_mismatch(item.get(), "PyTuple");
    const Py_ssize_t size = PyTuple_GET_SIZE(item.get());
    if (size != 3) {
      PyErr_Format(PyExc_ValueError, "expected tuple of length 3, but got tuple of length %zd",
                   size);
      return false;
    }
    RelationTriple triple;
    if (!convert_string(PyTuple_GET_ITEM(item.get(), 0), triple.subject) ||
        !convert_string(PyTuple_GET_ITEM(item.get(), 1), triple.predicate) ||
        !convert_string(PyTuple_GET_ITEM(item.get(), 2), triple.object))
      return false;
    triples.push_back(std::move(triple));
  }
  // PyIter_Next returns null both at the end and on an error; only the pending exception shows
  // that the iteration broke off.
  if (PyErr_Occurred()) return false;
  out = std::move(triples);
  return true;
}

PyObject* to_python(double value) { return PyFloat_FromDouble(value); }

// Bytes that are not valid UTF-8 give null with an exception set, not replacement characters.
PyObject* to_python(std::string_view value) {
  return PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "strict");
}

PyObject* to_python(const std::vector<std::string>& values) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = to_python(std::string_view(values[i]));
    if (item == nullptr) return nullptr;
    // The list takes over the reference, which is why the item is not held in a Ref.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* to_python(const TermSet& values) {
  Ref set(PySet_New(nullptr));
  if (!set) return nullptr;
  for (const auto& value : values) {
    Ref item(to_python(std::string_view(value)));
    // The set takes its own reference, so the one held here is dropped on each turn.
    if (!item || PySet_Add(set.get(), item.get()) < 0) return nullptr;
  }
  return set.release();
}

PyObject* to_python(const std::pair<std::string, double>& value) {
  Ref first(to_python(std::string_view(value.first)));
  if (!first) return nullptr;
  Ref second(to_python(value.second));
  if (!second) return nullptr;
  return PyTuple_Pack(2, first.get(), second.get());
}

namespace {

// One new str object per distinct text of a core result (unlike
// closure_builder.cpp's CallerStrPool, which reuses the caller's strs):
// closure tables repeat the same few predicates and ancestors thousands of
// times.
class TextStrPool {
 public:
  PyObject* get(std::string_view text) {  // borrowed from the pool
    auto [it, inserted] = strings_.try_emplace(text);
    if (inserted) {
      it->second = Ref(to_python(text));
      if (!it->second) {
        // Without this, a null str would stay in the pool, and a later request for the text would
        // return it with no exception set.
        strings_.erase(it);
        return nullptr;
      }
    }
    return it->second.get();
  }

 private:
  // The keys are views of the core result's own strings, which must stay alive and unmoved as long
  // as the pool.
  absl::flat_hash_map<std::string_view, Ref, TermHash, TermEqual> strings_;
};

}  // namespace

// Strs are shared across the result, but each subject gets its own dict and each predicate in it
// its own set. A predicate found under 1000 subjects is one str used as a key 1000 times. The
// dicts and sets hold their own references, so the strs outlive the pool.
PyObject* to_python(const ClosureTable& table) {
  TextStrPool pool;
  Ref outer(new_dict_presized(table.size()));
  if (!outer) return nullptr;
  for (const auto& [subject, predicates] : table) {
    Ref inner(new_dict_presized(predicates.size()));
    if (!inner) return nullptr;
    for (const auto& [predicate, objects] : predicates) {
      Ref members(PySet_New(nullptr));
      if (!members) return nullptr;
      for (const auto& object : objects) {
        PyObject* item = pool.get(object);
        if (item == nullptr || PySet_Add(members.get(), item) < 0) return nullptr;
      }
      PyObject* key = pool.get(predicate);
      if (key == nullptr || PyDict_SetItem(inner.get(), key, members.get()) < 0) return nullptr;
    }
    PyObject* key = pool.get(subject);
    if (key == nullptr || PyDict_SetItem(outer.get(), key, inner.get()) < 0) return nullptr;
  }
  return outer.release();
}

}  // namespace vantrel::py
