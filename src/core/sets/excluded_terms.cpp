#include "core/sets/excluded_terms.hpp"

namespace vantrel::index {

ExcludedTerms::ExcludedTerms(const AncestorIndex& index, std::span<const TermId> excluded) {
  if (excluded.empty()) return;
  const std::size_t words = (index.size() + 63) / 64;
  std::vector<std::uint64_t> roots(words, 0);
  for (const TermId id : excluded) roots[id >> 6] |= std::uint64_t{1} << (id & 63);
  bits_ = roots;
  // A closure need not list a term among its own ancestors, so the
  // excluded terms are marked above, their descendants here.
  for (TermId id = 0; id < index.size(); ++id) {
    for (const TermId ancestor : index.ancestors(id)) {
      if ((roots[ancestor >> 6] >> (ancestor & 63)) & 1) {
        bits_[id >> 6] |= std::uint64_t{1} << (id & 63);
        break;
      }
    }
  }
}

std::uint32_t ExcludedTerms::count(std::span<const TermId> terms) const noexcept {
  if (bits_.empty()) return 0;
  std::uint32_t found = 0;
  for (const TermId id : terms) found += conflicts(id) ? 1 : 0;
  return found;
}

void ExcludedTerms::list(std::span<const TermId> terms, std::vector<TermId>& out) const {
  if (bits_.empty()) return;
  for (const TermId id : terms)
    if (conflicts(id)) out.push_back(id);
}

void ExcludedTerms::mark_targets(const IdLists& targets, std::vector<std::uint8_t>& out) const {
  out.assign(targets.size(), 0);
  if (bits_.empty()) return;
  for (std::size_t t = 0; t < targets.size(); ++t) out[t] = count(targets[t]) > 0 ? 1 : 0;
}

}  // namespace vantrel::index
