// Resnik's best-match methods over whole collections, without a grid of
// term scores.
//
// A term's best Resnik match in a collection is the IC of its most
// informative common ancestor with the collection's expansion (the union
// of its terms' ancestors): the best pair's MICA is a common ancestor of
// the term and the expansion, and the first such ancestor in id order is
// the MICA of the term and one of the collection's terms. So a query
// term's best matches in every target are one bitset fill with the
// targets' expansions as columns, and a target term's best match in the
// query one walk of its ancestors against the query's expansion. Each
// pair then costs one read per term of either side, not one per term pair;
// the sums run in the order combine_scores runs them, so the scores are
// set_similarity's bits.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/batch_runner.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

// Resnik with one of the methods built from best matches.
inline bool has_resnik_best_matches(Measure measure, Method method) noexcept {
  return measure == Measure::kResnik && method != Method::kAvg && method != Method::kHausdorff;
}

// The targets' data every query reads: their expansions as bitset blocks,
// and each target's terms as positions among the targets' distinct terms.
class ResnikTargets {
 public:
  // Returns null when the runner stopped.
  static std::unique_ptr<ResnikTargets> build(const AncestorIndex& index, const IdLists& targets,
                                              const ChunkRunner& run);
  ~ResnikTargets();

  // scores[q * targets + t] for queries [first, end): set_similarity of
  // query q and target t by Resnik and `method`. False when stopped.
  bool score(const AncestorIndex& index, Method method, const IdLists& queries,
             std::size_t first, std::size_t end, double* scores, const ChunkRunner& run) const;

 private:
  struct Data;
  explicit ResnikTargets(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

}  // namespace vantrel::index
