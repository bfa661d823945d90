#include "core/sets/excluded_terms.hpp"

namespace vantrel::index {

ExcludedTerms::ExcludedTerms(const AncestorIndex& index, std::span<const TermId> excluded) {
  if (excluded.empty()) return;
  bits_.assign((index.size() + 63) / 64, 0);
  // Walking down from the few excluded terms touches their descendants
  // only; a scan of every ancestor list would cost milliseconds on a cold
  // cache (after a p-value lookup over a large null distribution).
  std::vector<TermId> below;
  for (const TermId id : excluded) {
    if (conflicts(id)) continue;  // below an excluded term already marked
    index.descendants(id, below);
    for (const TermId term : below) bits_[term >> 6] |= std::uint64_t{1} << (term & 63);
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
