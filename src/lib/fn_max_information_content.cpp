// max_information_content(closure_table, entity1, entity2, predicates=None)
#include <cstdint>
#include <vector>

#include "closure_view.hpp"
#include "convert.hpp"
#include "frame.hpp"
#include "functions.hpp"
#include "term_objects.hpp"

#include "../similarity.hpp"

namespace vantrel::py {
namespace {
constexpr std::string_view kParams[] = {"closure_table", "entity1", "entity2", "predicates"};
constexpr Signature kSignature{"max_information_content", kParams, 4, 3};

// The same computation as calculate_max_information_content, on a checked
// table of exact strs read in place. Only the candidates' occurrences are
// counted: each selected term set adds its size to the total and costs the
// smaller of its size and the number of candidates in probes.
double max_information_content_in_place(const ClosureQuery& query) {
  TermObjectSet first, second;
  expand_term_in_place(query.table, query.entity1, query.predicates, first);
  expand_term_in_place(query.table, query.entity2, query.predicates, second);
  std::vector<PyObject*> candidates = common_ancestors(first, second);
  std::erase_if(candidates, is_root_term);
  if (candidates.empty()) return 0.0;

  const std::size_t count = candidates.size();
  TermObjectMap<std::size_t> slot_of;
  slot_of.reserve(count);
  for (std::size_t i = 0; i < count; ++i) slot_of.emplace(candidates[i], i);
  std::vector<std::uint64_t> occurrences(count, 0);
  std::uint64_t total = 0;

  Py_ssize_t subject_position = 0;
  PyObject* subject = nullptr;
  PyObject* entry = nullptr;
  while (PyDict_Next(query.table, &subject_position, &subject, &entry)) {
    Py_ssize_t predicate_position = 0;
    PyObject* predicate = nullptr;
    PyObject* objects = nullptr;
    while (PyDict_Next(entry, &predicate_position, &predicate, &objects)) {
      if (query.predicates != nullptr && PySet_Contains(query.predicates, predicate) != 1)
        continue;
      const auto size = static_cast<std::size_t>(PySet_GET_SIZE(objects));
      total += size;
      if (size <= count) {
        Py_ssize_t position = 0;
        PyObject* member = nullptr;
        Py_hash_t hash = 0;
        while (_PySet_NextEntry(objects, &position, &member, &hash)) {
          if (auto it = slot_of.find(HashedTerm{member, hash}); it != slot_of.end())
            ++occurrences[it->second];
        }
      } else {
        for (std::size_t i = 0; i < count; ++i)
          occurrences[i] += PySet_Contains(objects, candidates[i]) == 1 ? 1 : 0;
      }
    }
  }

  std::vector<double> contents;
  contents.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (occurrences[i] > 0) contents.push_back(information_content(occurrences[i], total));
  return highest_information_content(contents);
}

}  // namespace

VANTREL_FUNCTION(max_information_content) {
  PyObject* slots[4];
  if (!bind_arguments(kSignature, args, nargsf, kwnames, slots)) return nullptr;
  return guarded([&]() -> PyObject* {
    // Every argument is checked first, the whole table included; with exact
    // strs throughout the counts are taken from the table in place,
    // otherwise the arguments are copied and the core computes on the copies.
    ClosureQuery query;
    if (!check_closure_query(kSignature, slots, query)) return nullptr;
    if (query.exact) return to_python(max_information_content_in_place(query));

    ConvertedClosureQuery converted;
    if (!convert_closure_query(kSignature, slots, converted)) return nullptr;
    return to_python(calculate_max_information_content(
        converted.table, converted.entity1, converted.entity2, converted.predicates));
  });
}

}  // namespace vantrel::py
