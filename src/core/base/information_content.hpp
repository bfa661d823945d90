// Information content of terms counted over a closure table, and the count
// behind the most informative common ancestor of two terms.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace vantrel {

// The root term, never a candidate for the most informative common ancestor.
inline constexpr std::string_view kRootTerm = "owl:Thing";

// -log2(occurrences / total), in that order of operations. Needs
// 1 <= occurrences <= total, so the value is never negative (but may be -0.0).
inline double information_content(std::uint64_t occurrences, std::uint64_t total) {
  return -std::log2(static_cast<double>(occurrences) / static_cast<double>(total));
}

// The largest value of `values` above 0.0, or 0.0: only a strictly greater
// value replaces the best so far, so -0.0 never wins over 0.0.
template <class Values>
double highest_information_content(const Values& values) {
  double best = 0.0;
  for (const double value : values)
    if (value > best) best = value;
  return best;
}

// The occurrences behind the information content of two terms' most
// informative common ancestor (their Resnik similarity), counted over the
// selected term sets of a closure table. The candidates are the ancestors
// the two expanded terms share, the root term excepted. Every selected term
// set adds its size to the total and one occurrence to each candidate it
// holds. Only the candidates' occurrences matter, so only they are counted.
//
// The same count serves the core's owned tables and the binding's in-place
// reading of the caller's dicts, which feeds it the term sets as its check
// of the table passes them. `Key` is what a candidate is kept as: it must
// stand on its own once the expanded sets are gone (an owned string, or a
// pointer to an object the table keeps alive), never a view into the sets.
// `Hash` and `Eq` must accept both a Key and whatever the term sets'
// members iterate as.
template <class Key, class Hash, class Eq>
class CommonAncestorCount {
  static_assert(!std::is_same_v<Key, std::string_view>,
                "a candidate must outlive the expanded sets it came from");

 public:
  // The candidates: the members of `first` (in its iteration order) that
  // `second` also holds and that are not the root.
  template <class SetA, class SetB, class IsRoot>
  CommonAncestorCount(const SetA& first, const SetB& second, IsRoot&& is_root) {
    if (first.size() == 0 || second.size() == 0) return;
    for (const auto& member : first)
      if (second.contains(member) && !is_root(member)) candidates_.push_back(Key(member));
    slot_of_.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i) slot_of_.emplace(candidates_[i], i);
    occurrences_.assign(candidates_.size(), 0);
  }

  // With no candidate the result is 0.0 whatever the table holds.
  bool has_candidates() const noexcept { return !candidates_.empty(); }

  // One selected term set: `members` has size() and iteration, and where it
  // can also be probed for a candidate (contains), the smaller side is
  // walked: a term set costs the smaller of its size and the number of
  // candidates in probes.
  template <class Members>
  void count_term_set(const Members& members) {
    const std::size_t size = members.size();
    total_ += size;
    if constexpr (requires(const Key& key) { members.contains(key); }) {
      if (size > candidates_.size()) {
        for (std::size_t i = 0; i < candidates_.size(); ++i)
          occurrences_[i] += members.contains(candidates_[i]) ? 1 : 0;
        return;
      }
    }
    for (const auto& member : members)
      if (const auto it = slot_of_.find(member); it != slot_of_.end()) ++occurrences_[it->second];
  }

  // The highest information content among the candidates that occur; 0.0
  // when none does.
  double result() const {
    std::vector<double> contents;
    contents.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i)
      if (occurrences_[i] > 0) contents.push_back(information_content(occurrences_[i], total_));
    return highest_information_content(contents);
  }

 private:
  std::vector<Key> candidates_;
  absl::flat_hash_map<Key, std::size_t, Hash, Eq> slot_of_;
  std::vector<std::uint64_t> occurrences_;
  std::uint64_t total_ = 0;
};

}  // namespace vantrel
