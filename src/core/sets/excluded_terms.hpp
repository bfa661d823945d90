// Phenotypes a query rules out (a patient's excluded features): a target
// holding one of them, or a more specific term below one, conflicts with the
// query. The score is left as it is; rankings report the conflicts, and can
// leave conflicting targets out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

class ExcludedTerms {
 public:
  ExcludedTerms() = default;
  // Every term of the index at or below an excluded term is marked once
  // here (the navigation's descendants, which are the terms listing an
  // excluded term among their ancestors), so each target term is then a
  // single bit read.
  ExcludedTerms(const AncestorIndex& index, std::span<const TermId> excluded);

  bool empty() const noexcept { return bits_.empty(); }

  bool conflicts(TermId id) const noexcept {
    return !bits_.empty() && ((bits_[id >> 6] >> (id & 63)) & 1);
  }

  // How many of `terms` conflict.
  std::uint32_t count(std::span<const TermId> terms) const noexcept;

  // The conflicting terms of `terms`, in their order, appended to `out`.
  void list(std::span<const TermId> terms, std::vector<TermId>& out) const;

  // out[t] = 1 where target t holds a conflicting term (sized to targets).
  void mark_targets(const IdLists& targets, std::vector<std::uint8_t>& out) const;

 private:
  std::vector<std::uint64_t> bits_;  // empty when nothing is excluded
};

}  // namespace vantrel::index
