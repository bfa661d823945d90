/*
 * Builds shared term sets, either by interning strings into a new pool or by copying ids of an
 * existing one, and turns them back into owned strings.
 */
#include "core/contract/result_record.hpp"

#include <algorithm>
#include <utility>

namespace vantrel {

SharedTermSet::SharedTermSet(const TermSet& terms) {
  if (terms.empty()) return;
  auto pool = std::make_shared<TermPool>();
  std::vector<TermId> ids;
  ids.reserve(terms.size());
  for (const auto& term : terms) ids.push_back(pool->intern(term));
  *this = SharedTermSet(std::move(pool), ids);
}

SharedTermSet::SharedTermSet(std::shared_ptr<const TermPool> pool, std::span<const TermId> ids)
    : size_(ids.size()) {
  // An empty set keeps no hold on the pool and allocates nothing; for_each then has no ids to
  // visit, so the null pool is not read.
  if (ids.empty()) return;
  pool_ = std::move(pool);
  auto stored = std::make_shared_for_overwrite<TermId[]>(ids.size());
  std::copy(ids.begin(), ids.end(), stored.get());
  ids_ = std::move(stored);
}

TermSet SharedTermSet::to_term_set() const {
  TermSet terms;
  terms.reserve(size_);
  for_each([&](std::string_view term) { terms.emplace(term); });
  return terms;
}

// The defaults are the member initializers of the struct.
TermSetPairwiseSimilarity TermSetPairwiseSimilarity::new_() { return {}; }

}  // namespace vantrel
