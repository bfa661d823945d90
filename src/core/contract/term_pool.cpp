#include "core/contract/term_pool.hpp"

#include <limits>

#include "core/base/failure.hpp"

namespace vantrel {

TermId TermPool::intern(std::string_view text) {
  // One hash and one probe: the slot found empty is filled in place.
  const auto it = ids_.lazy_emplace(text, [&](const auto& construct) {
    // The last id is kept free so that `id + 1` bounds always fit an id.
    if (size() >= std::numeric_limits<TermId>::max())
      fail("too many distinct strings to number with 32-bit ids");
    const auto id = static_cast<TermId>(size());
    bytes_.append(text);
    starts_.push_back(bytes_.size());
    construct(id);
  });
  return *it;
}

std::optional<TermId> TermPool::find(std::string_view text) const {
  if (auto it = ids_.find(text); it != ids_.end()) return *it;
  return std::nullopt;
}

IdGroups::IdGroups(const std::vector<TermIdPair>& pairs, std::size_t id_bound)
    : starts_(id_bound + 1, 0), values_(pairs.size()) {
  // Counting sort by key: count, turn counts into starts, then place.
  for (const auto& [key, value] : pairs)
    if (starts_[key + std::size_t{1}]++ == 0) keys_.insert(key);
  for (std::size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
  std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
  for (const auto& [key, value] : pairs) values_[next[key]++] = value;
}

}  // namespace vantrel
