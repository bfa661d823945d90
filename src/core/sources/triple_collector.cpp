/*
 * Turns the collected triples into a ClosureInput, using up the collector; terms and ancestors
 * share the positions that intern handed out.
 */
#include "core/sources/triple_collector.hpp"

#include <algorithm>

namespace vantrel::sources {

index::ClosureInput TripleCollector::finish() && {
  index::ClosureInput input;
  input.ancestors.resize(terms_.size());
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    auto& pairs = entries_[i];
    std::sort(pairs.begin(), pairs.end());
    // unique drops only neighbours, hence the sort; (0,5), (0,5), (1,5) leaves object 5 twice,
    // once per predicate.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    input.ancestors[i].reserve(pairs.size());
    for (const auto& [predicate, object] : pairs) input.ancestors[i].push_back(object);
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(pairs);
  }
  input.terms = std::move(terms_);
  if (selection_) input.predicates.emplace(selection_->begin(), selection_->end());
  return input;
}

}  // namespace vantrel::sources
