// Wang's semantic values (Wang et al. 2007), derived once from the direct
// edges: for each term t, S_t over t and its ancestors, parallel to t's
// ancestor list, and SV(t); wang(a, b) is then a merge of two lists.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/index/index_derived.hpp"
#include "core/measures/term_measures.hpp"

namespace vantrel::index {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Each term's place in an order where every term comes before its parents
// (Kahn's algorithm, starting from the terms without children). Ids are
// ordered by IC, which is no such order. Terms on a cycle, which only
// damaged stored data can hold, follow the others in id order.
std::vector<std::uint32_t> child_first_ranks(const IdLists& parents, std::size_t count) {
  // A parent appears once per edge (once per relation), so counts and
  // decrements agree.
  std::vector<std::uint32_t> waiting(count, 0);
  for (const TermId parent : parents.ids) ++waiting[parent];
  std::vector<TermId> ready;
  ready.reserve(count);
  for (TermId id = 0; id < count; ++id)
    if (waiting[id] == 0) ready.push_back(id);
  std::vector<std::uint32_t> rank(count, kNone);
  std::uint32_t next = 0;
  for (std::size_t k = 0; k < ready.size(); ++k) {
    const TermId term = ready[k];
    rank[term] = next++;
    for (const TermId parent : parents[term])
      if (--waiting[parent] == 0) ready.push_back(parent);
  }
  for (TermId id = 0; id < count; ++id)
    if (rank[id] == kNone) rank[id] = next++;
  return rank;
}

WangTable build_wang_table(const AncestorIndex& index) {
  WangTable table;
  if (!index.has_direct_edges()) return table;
  const IndexData& data = index.data();
  const std::size_t count = index.size();
  const std::vector<std::uint32_t> rank = child_first_ranks(data.parents, count);
  table.values.assign(data.ancestors.ids.size(), 0.0);
  table.sums.assign(count, 0.0);

  // Scratch by id, reset for each term's own entries only: value[x] is
  // S_t(x) so far, member[x] == t marks x as t or one of its ancestors.
  std::vector<double> value(count, 0.0);
  std::vector<TermId> member(count, kNone);
  std::vector<TermId> order;
  for (TermId t = 0; t < count; ++t) {
    const auto list = data.ancestors[t];
    order.assign(list.begin(), list.end());
    const bool listed = std::binary_search(list.begin(), list.end(), t);
    if (!listed) order.push_back(t);
    for (const TermId x : order) {
      member[x] = t;
      value[x] = 0.0;
    }
    value[t] = 1.0;
    // Children before parents: a term's value is final when it is reached,
    // every child of it among t's ancestors having passed its value on.
    std::sort(order.begin(), order.end(), [&](TermId a, TermId b) { return rank[a] < rank[b]; });
    for (const TermId x : order) {
      const double from = value[x];
      if (from == 0.0) continue;  // not reached over weighted edges
      const auto parents = data.parents[x];
      const std::uint32_t* relations = data.parent_relations.data() + data.parents.begin_of(x);
      for (std::size_t k = 0; k < parents.size(); ++k) {
        const TermId parent = parents[k];
        const double weight = data.relation_weights[relations[k]];
        if (!(weight > 0.0) || member[parent] != t) continue;
        const double reached = weight * from;
        if (reached > value[parent]) value[parent] = reached;
      }
    }
    double sum = 0.0;
    double* out = table.values.data() + data.ancestors.begin_of(t);
    for (std::size_t k = 0; k < list.size(); ++k) {
      out[k] = value[list[k]];
      sum += out[k];
    }
    table.sums[t] = listed ? sum : sum + 1.0;
  }
  return table;
}

}  // namespace

double default_wang_weight(std::string_view relation) noexcept {
  if (relation == "is_a") return kWangIsA;
  if (relation == "part_of" || relation == "BFO:0000050" ||
      relation == "http://purl.obolibrary.org/obo/BFO_0000050")
    return kWangPartOf;
  return 0.0;
}

const WangTable& AncestorIndex::wang_table() const {
  Derived& derived = *derived_;
  std::call_once(derived.wang_once, [&] { derived.wang = build_wang_table(*this); });
  return derived.wang;
}

double AncestorIndex::wang(TermId a, TermId b) const {
  if (!has_direct_edges()) return std::numeric_limits<double>::quiet_NaN();
  const WangTable& table = wang_table();
  if (a == b) return wang_of(0.0, 0.0, 0.0, true);
  const auto first = ancestors(a);
  const auto second = ancestors(b);
  const double* first_values = table.values.data() + data_.ancestors.begin_of(a);
  const double* second_values = table.values.data() + data_.ancestors.begin_of(b);
  double common = 0.0;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < first.size() && j < second.size()) {
    if (first[i] == second[j]) {
      if (in_both_dags(first_values[i], second_values[j]))
        common += first_values[i] + second_values[j];
      ++i;
      ++j;
    } else if (first[i] < second[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return wang_of(common, table.sums[a], table.sums[b], false);
}

}  // namespace vantrel::index
