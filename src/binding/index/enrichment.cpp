// AncestorIndex._enrichment_population, _enrich and _reduce_terms: Python
// lists and the PreparedSets read into the core's forms, the core run with
// the interpreter lock released, its records turned into Python objects.
#include "binding/index/enrichment_methods.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gc_pause.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/batch_args.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"
#include "core/enrichment/enrichment.hpp"
#include "core/enrichment/reduce_terms.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::enrichment::Alternative;
using vantrel::enrichment::Correction;
using vantrel::enrichment::Population;
using vantrel::index::AncestorIndex;
using vantrel::index::TermId;

// Python keeps this pointer rather than a copy of the text, so the string has to outlive the
// capsules; a literal does. The name is also what tells this capsule from others.
constexpr const char* kPopulationCapsule = "vantrel_index._native.EnrichmentPopulation";

// What the capsule holds: the core's population, and the strs of its
// records' texts made on first use, so that a study after the first
// builds no str for a term id, name or namespace.
struct PopulationHolder {
  // Does not change once prepared. The two caches after it hold Python objects and are filled by
  // enrichment_records with the lock held.
  Population core;
  std::vector<Ref> texts;  // by term id, three each: id, name, namespace (None where absent)
  std::vector<Ref> population_counts;  // by term id, made on first use
};

// Python calls this when the capsule dies. The cached strs and ints go with the holder, which
// releases references and so needs the lock.
void free_population(PyObject* capsule) {
  delete static_cast<PopulationHolder*>(PyCapsule_GetPointer(capsule, kPopulationCapsule));
}

// Bytes that are not valid UTF-8 become replacement characters here, while term_text decodes term
// ids strictly and raises.
PyObject* text_or_none(std::string_view text, bool present) {
  if (!present) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// The id, name or namespace (`field` 0, 1, 2) of a term: a new reference.
PyObject* term_text(PopulationHolder& holder, const AncestorIndex& index, TermId id, int field) {
  // The three texts of a term lie side by side: the name (field 1) of term 5 is in slot 3 * 5 + 1
  // = 16. The vector gets its size at the first request and does not grow later, so the slot
  // reference below stays valid.
  if (holder.texts.empty()) holder.texts.resize(3 * index.size());
  Ref& slot = holder.texts[3 * static_cast<std::size_t>(id) + static_cast<std::size_t>(field)];
  if (!slot) {
    const auto& metadata = index.data().metadata;
    const bool named = index.has_metadata();
    if (field == 0) {
      const std::string_view name = index.name(id);
      slot = Ref(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr));
    } else {
      // Without metadata the per-term vectors are not read, and the name and namespace become
      // None. None is cached like a str, so an absent text is not looked up again.
      const std::uint32_t text = !named ? vantrel::index::kNoText
                                 : field == 1 ? metadata.name[id] : metadata.name_space[id];
      slot = Ref(text_or_none(metadata.text(text), text != vantrel::index::kNoText));
    }
    // A failed decode leaves the slot empty, so a later call tries again instead of finding a
    // broken entry.
    if (!slot) return nullptr;
  }
  // The cache keeps its own reference; this one is for the record that takes the text.
  Py_INCREF(slot.get());
  return slot.get();
}

// The ints of a list or tuple, each in [low, high]; `what`[i] in errors.
bool int_list(PyObject* value, const char* what, long long low, long long high,
              std::vector<long long>& out) {
  Ref items(PySequence_Fast(value, "positions must be a list or tuple of ints"));
  if (!items) return false;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  out.resize(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // -1 is a legal value when `low` is -1, so PyErr_Occurred has to tell it from a failed
    // conversion. An int too large for long long fails the same test and gets the range message.
    const long long number = PyLong_Check(item) ? PyLong_AsLongLong(item) : -2;
    if (!PyLong_Check(item) || (number == -1 && PyErr_Occurred()) || number < low || number > high) {
      // Drops the OverflowError of a huge int, so the caller sees one kind of error for wrong
      // types, large values and values out of range.
      PyErr_Clear();
      PyErr_Format(PyExc_ValueError, "%s[%zd] must be an int from %lld to %lld", what, i, low,
                   high);
      return false;
    }
    out[static_cast<std::size_t>(i)] = number;
  }
  return true;
}

// Empty for an object that is not a str, with no exception set, and for a str that has no UTF-8
// form, with one set. Callers therefore clear the error before raising their own. The view points
// into the str and lasts as long as it does.
std::optional<std::string_view> utf8_of(PyObject* value) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_Check(value) ? PyUnicode_AsUTF8AndSize(value, &size) : nullptr;
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(size));
}

bool parse_alternative(PyObject* value, Alternative& out) {
  const auto text = utf8_of(value);
  // An empty optional equals none of the texts, so a value of the wrong type runs through to the
  // error branch.
  if (text == "greater") out = Alternative::kGreater;
  else if (text == "less") out = Alternative::kLess;
  else if (text == "two-sided") out = Alternative::kTwoSided;
  else {
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError,
                 "alternative must be 'greater', 'less' or 'two-sided', not %R", value);
    return false;
  }
  return true;
}

bool parse_correction(PyObject* value, Correction& out) {
  // None is mapped to the text "none" first, so None and that str both choose kNone.
  const auto text = value == Py_None ? std::optional<std::string_view>("none") : utf8_of(value);
  if (text == "none") out = Correction::kNone;
  else if (text == "fdr_bh") out = Correction::kBenjaminiHochberg;
  else if (text == "bonferroni") out = Correction::kBonferroni;
  else if (text == "holm") out = Correction::kHolm;
  else {
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError,
                 "correction must be 'fdr_bh', 'bonferroni', 'holm' or None, not %R", value);
    return false;
  }
  return true;
}

bool parse_size(PyObject* value, const char* what, std::uint64_t otherwise, std::uint64_t& out) {
  if (value == Py_None) {
    out = otherwise;
    return true;
  }
  // Bools are refused although they are ints in Python. The all-ones value marks a wrong type and
  // is also what the conversion returns for a negative or too large int, so one test below covers
  // both.
  const unsigned long long number = PyLong_Check(value) && !PyBool_Check(value)
                                        ? PyLong_AsUnsignedLongLong(value)
                                        : static_cast<unsigned long long>(-1);
  if (number == static_cast<unsigned long long>(-1)) {
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError, "%s must be a non-negative int or None, not %R", what, value);
    return false;
  }
  out = number;
  return true;
}

PyObject* new_ref(PyObject* object) {
  Py_INCREF(object);
  return object;
}

// One record of `record_type` (a tuple subclass) holding `values`.
PyObject* make_record(PyObject* record_type, Ref values) {
  if (!values) return nullptr;
  Ref args(PyTuple_Pack(1, values.get()));
  if (!args) return nullptr;
  // Calls tuple's own constructor with the subclass as the type. A __new__ or __init__ of the
  // subclass is not run, so the values are taken in order as one tuple and are not checked against
  // its fields.
  return PyTuple_Type.tp_new(reinterpret_cast<PyTypeObject*>(record_type), args.get(), nullptr);
}

PyObject* enrichment_records(PopulationHolder& holder, const AncestorIndex& index,
                             const vantrel::enrichment::Enrichment& result, PyObject* items,
                             PyObject* record_type) {
  // Tens of thousands of records would otherwise set off collections that
  // traverse the caller's whole heap (the annotations among it).
  GcPause pause;
  // The field order below is the layout of the record type, which is passed in separately; a
  // change here has to be matched there.
  constexpr Py_ssize_t kFields = 11;
  Ref list(PyList_New(static_cast<Py_ssize_t>(result.terms.size())));
  if (!list) return nullptr;
  // Made once and shared: the two totals are the same in every record of a result, so a record
  // just takes another reference.
  Ref study_size(PyLong_FromUnsignedLongLong(result.study_size));
  Ref population_size(PyLong_FromUnsignedLongLong(result.population_size));
  if (!study_size || !population_size) return nullptr;
  // For the plain tuple type the filled tuple is itself the record, which saves one copy per term.
  const bool plain_tuples = record_type == reinterpret_cast<PyObject*>(&PyTuple_Type);
  // Most tested terms miss the study: their fold is 0.0 and their p- and
  // q-values often 1.0, shared rather than made for each.
  Ref zero(PyFloat_FromDouble(0.0));
  Ref one(PyFloat_FromDouble(1.0));
  if (!zero || !one) return nullptr;
  const auto number = [&](double value) -> PyObject* {
    if (value == 1.0) return new_ref(one.get());
    // The sign test keeps -0.0 apart, since it compares equal to 0.0. NaN equals neither constant
    // and gets a float of its own.
    if (value == 0.0 && !std::signbit(value)) return new_ref(zero.get());
    return PyFloat_FromDouble(value);
  };
  if (holder.population_counts.empty()) holder.population_counts.resize(index.size());
  const auto population_count = [&](TermId id, std::uint64_t count) -> PyObject* {
    // Kept across studies: a term's count belongs to the population, not to the study, so the int
    // made for the first study serves the later ones.
    Ref& slot = holder.population_counts[id];
    if (!slot) slot = Ref(PyLong_FromUnsignedLongLong(count));
    return slot ? new_ref(slot.get()) : nullptr;
  };
  for (std::size_t i = 0; i < result.terms.size(); ++i) {
    const auto& term = result.terms[i];
    const auto members = result.members[i];
    Ref values(PyTuple_New(kFields));
    Ref members_tuple(PyTuple_New(static_cast<Py_ssize_t>(members.size())));
    if (!values || !members_tuple) return nullptr;
    for (std::size_t m = 0; m < members.size(); ++m) {
      // `members` holds indexes into the study, and enrich has checked that `items` has one entry
      // per study position. A study at population positions 7 and 4 with member 1 yields items[1],
      // the item given for position 4.
      PyObject* item = PyTuple_GET_ITEM(items, static_cast<Py_ssize_t>(members[m]));
      Py_INCREF(item);
      PyTuple_SET_ITEM(members_tuple.get(), static_cast<Py_ssize_t>(m), item);
    }
    PyObject* fields[kFields] = {
        term_text(holder, index, term.term, 0),
        term_text(holder, index, term.term, 1),
        term_text(holder, index, term.term, 2),
        PyLong_FromUnsignedLongLong(term.study_count),
        new_ref(study_size.get()),
        population_count(term.term, term.population_count),
        new_ref(population_size.get()),
        number(term.fold_enrichment),
        number(term.p_value),
        number(term.q_value),
        members_tuple.release(),
    };
    // All fields go into the tuple before the test, so those that were made are released with it
    // when one is missing.
    bool whole = true;
    for (Py_ssize_t f = 0; f < kFields; ++f) {
      // The tuple owns every field, made or not (a null slot is allowed).
      PyTuple_SET_ITEM(values.get(), f, fields[f]);
      whole = whole && fields[f] != nullptr;
    }
    if (!whole) return nullptr;
    PyObject* record = plain_tuples ? values.release() : make_record(record_type, std::move(values));
    if (record == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), record);
  }
  return list.release();
}

}  // namespace

PyObject* enrichment_population(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_enrichment_population", nargs, 2)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  if (!is_prepared_sets(args[0])) {
    PyErr_Format(PyExc_TypeError, "annotations must be a PreparedSets here, not %.200s",
                 Py_TYPE(args[0])->tp_name);
    return nullptr;
  }
  // Needed by the signature of rows_of; the rows are read through `direct`.
  vantrel::index::IdLists owned;
  const vantrel::index::IdLists* direct = nullptr;
  if (!rows_of(index, args[0], "annotations", owned, direct)) return nullptr;
  std::vector<std::uint32_t> rows;
  // Without `rows`, member i of the population is row i of the annotations.
  if (args[1] == Py_None) {
    rows.resize(direct->size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint32_t>(i);
  } else {
    std::vector<long long> given;
    // For empty annotations this is -1, and then -1 is the one value that int_list accepts.
    const long long last = static_cast<long long>(direct->size()) - 1;
    if (!int_list(args[1], "rows", -1, last, given)) return nullptr;
    rows.reserve(given.size());
    // -1 stands for a member without annotations. Rows [2, -1, 0] make a population of three whose
    // second member has no terms.
    for (const long long row : given)
      rows.push_back(row < 0 ? vantrel::enrichment::kNoAnnotations : static_cast<std::uint32_t>(row));
  }
  return translate_errors([&]() -> PyObject* {
    auto population = std::make_unique<PopulationHolder>();
    {
      // The annotations are read without the lock; the caller's arguments keep them alive
      // meanwhile. The scope ends before the capsule is made, which needs the lock again.
      GilReleased released;
      StopPoll poll = released.poll();
      population->core = vantrel::enrichment::prepare_population(index, *direct, rows, poll);
    }
    PyObject* capsule = PyCapsule_New(population.get(), kPopulationCapsule, free_population);
    // The capsule owns the holder from here on. If it could not be made, the unique_ptr still owns
    // the holder and frees it.
    if (capsule != nullptr) population.release();
    return capsule;
  });
}

PyObject* enrich(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_enrich", nargs, 9)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  // Validity is asked first, because fetching the pointer from a wrong object would set an
  // exception of its own. The holder is borrowed from the capsule, which the caller keeps alive.
  auto* holder = static_cast<PopulationHolder*>(
      PyCapsule_IsValid(args[0], kPopulationCapsule) ? PyCapsule_GetPointer(args[0], kPopulationCapsule)
                                                     : nullptr);
  if (holder == nullptr) {
    PyErr_SetString(PyExc_TypeError, "population must come from _enrichment_population");
    return nullptr;
  }
  const Population* population = &holder->core;
  // The counts and the cached texts are looked up by term id, and ids mean the same terms only
  // under an index of equal content. The size test keeps those lookups in range.
  if (population->fingerprint != index.fingerprint() ||
      population->counts.size() != index.size()) {
    PyErr_SetString(PyExc_ValueError,
                    "the population was prepared by an index of other content; prepare it "
                    "with this index");
    return nullptr;
  }
  std::vector<long long> positions;
  // An empty population gives an upper bound of -1, so just an empty study passes.
  if (!int_list(args[1], "study", 0, static_cast<long long>(population->size()) - 1, positions))
    return nullptr;
  PyObject* items = args[2];
  // `items` runs parallel to `study`, and the result's members are looked up in it unchecked, so
  // the lengths must agree here.
  if (!PyTuple_Check(items) || PyTuple_GET_SIZE(items) != static_cast<Py_ssize_t>(positions.size())) {
    PyErr_SetString(PyExc_TypeError, "items must be a tuple of one item per study position");
    return nullptr;
  }
  vantrel::enrichment::EnrichmentOptions options;
  // None leaves the size limits open: the least size becomes 1 and the greatest the largest 64-bit
  // value.
  if (!parse_alternative(args[3], options.alternative) ||
      !parse_correction(args[4], options.correction) ||
      !parse_size(args[6], "min_size", 1, options.min_size) ||
      !parse_size(args[7], "max_size", std::numeric_limits<std::uint64_t>::max(),
                  options.max_size))
    return nullptr;
  if (args[5] != Py_None) {
    options.name_space = utf8_of(args[5]);
    // None was handled above, so an empty value here means failure and not the lack of a filter.
    if (!options.name_space) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "namespace must be a str or None, not %.200s",
                   Py_TYPE(args[5])->tp_name);
      return nullptr;
    }
  }
  PyObject* record_type = args[8];
  // make_record casts this object to a type and hands it to tuple's constructor, which requires a
  // tuple subclass.
  if (!PyType_Check(record_type) ||
      !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(record_type), &PyTuple_Type)) {
    PyErr_SetString(PyExc_TypeError, "record must be a tuple subclass");
    return nullptr;
  }
  // Narrowing loses nothing, as int_list has kept the positions within the population.
  std::vector<std::uint32_t> study(positions.begin(), positions.end());
  {
    // Positions must be distinct: each study item counts once.
    std::vector<bool> seen(population->size(), false);
    // One flag per population position finds repeats in a single pass. A study of [4, 7, 4] fails
    // at study[2], which repeats position 4.
    for (std::size_t i = 0; i < study.size(); ++i) {
      if (seen[study[i]]) {
        PyErr_Format(PyExc_ValueError, "study[%zu] repeats population position %u", i, study[i]);
        return nullptr;
      }
      seen[study[i]] = true;
    }
  }
  return translate_errors([&]() -> PyObject* {
    // Declared outside the scope that releases the lock: the core fills it without the lock, and
    // the records are made from it with the lock held.
    vantrel::enrichment::Enrichment result;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      result = vantrel::enrichment::enrich(index, *population, study, options, poll);
    }
    return enrichment_records(*holder, index, result, items, record_type);
  });
}

PyObject* reduce_terms(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_reduce_terms", nargs, 4)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  std::vector<TermId> terms;
  if (!term_list_ids(index, args[0], "terms", terms)) return nullptr;
  std::vector<double> scores;
  if (args[1] != Py_None) {
    Ref values(PySequence_Fast(args[1], "scores must be a sequence of numbers"));
    if (!values) return nullptr;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(values.get());
    if (count != static_cast<Py_ssize_t>(terms.size())) {
      PyErr_Format(PyExc_ValueError, "scores has %zd values for %zu terms", count, terms.size());
      return nullptr;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(values.get(), i);
      if (!PyFloat_Check(item) && !PyLong_Check(item)) {
        PyErr_Format(PyExc_TypeError, "scores[%zd] must be a number, not %.200s", i,
                     Py_TYPE(item)->tp_name);
        return nullptr;
      }
      const double value = PyFloat_AsDouble(item);
      // -1.0 is also a valid score, so the error state decides. An int too large for a double ends
      // here.
      if (value == -1.0 && PyErr_Occurred()) return nullptr;
      scores.push_back(value);
    }
  }
  auto measure = vantrel::index::Measure::kRelevance;
  if (!parse_measure_for(index, args[2], vantrel::index::MeasureScope::kTermPairs, measure))
    return nullptr;
  // A distance falls as terms grow more alike, so a threshold on similarity would read it the
  // wrong way round.
  if (vantrel::index::is_distance(measure)) {
    PyErr_Format(PyExc_ValueError,
                 "measure %R is a distance; reduce_terms needs a similarity", args[2]);
    return nullptr;
  }
  const double threshold = PyFloat_AsDouble(args[3]);
  if (threshold == -1.0 && PyErr_Occurred()) return nullptr;
  // Comparisons with NaN are false, so such a threshold could not separate terms.
  if (std::isnan(threshold)) {
    PyErr_SetString(PyExc_ValueError, "threshold must be a number, not NaN");
    return nullptr;
  }
  {
    // Compares resolved ids rather than the given texts, so two spellings of one term count as a
    // repeat.
    std::vector<bool> seen(index.size(), false);
    for (std::size_t i = 0; i < terms.size(); ++i) {
      if (seen[terms[i]]) {
        const std::string_view name = index.name(terms[i]);
        PyErr_Format(PyExc_ValueError, "terms[%zu]: %.200s given more than once (or as an alt_id)",
                     i, std::string(name).c_str());
        return nullptr;
      }
      seen[terms[i]] = true;
    }
  }
  return translate_errors([&]() -> PyObject* {
    std::vector<vantrel::enrichment::TermGroup> groups;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      // Tells scores that were not given apart from an empty list given for no terms; the vector
      // is empty in both cases.
      std::optional<std::span<const double>> given;
      if (args[1] != Py_None) given = std::span<const double>(scores);
      groups = vantrel::enrichment::reduce_terms(index, terms, given, measure, threshold, poll);
    }
    // The result is a list of (representative, [members]) pairs in the order of the core's groups,
    // made after the lock is held again.
    Ref list(PyList_New(static_cast<Py_ssize_t>(groups.size())));
    if (!list) return nullptr;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      Ref members(PyList_New(static_cast<Py_ssize_t>(groups[g].members.size())));
      if (!members) return nullptr;
      for (std::size_t m = 0; m < groups[g].members.size(); ++m) {
        PyObject* position = PyLong_FromUnsignedLong(groups[g].members[m]);
        if (position == nullptr) return nullptr;
        PyList_SET_ITEM(members.get(), static_cast<Py_ssize_t>(m), position);
      }
      // The pair takes its own reference to the list, so `members` can release its one at the end
      // of the pass. The cast matches the unsigned long that "k" reads.
      PyObject* pair = Py_BuildValue("(kO)", static_cast<unsigned long>(groups[g].representative),
                                     members.get());
      if (pair == nullptr) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(g), pair);
    }
    return list.release();
  });
}

}  // namespace vantrel::py::index
