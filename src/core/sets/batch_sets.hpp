// Collection-by-collection score matrices: every groupwise measure and
// method of set_similarity over many collections at once.
#pragma once

#include <cstddef>

#include "core/index/ancestor_index.hpp"
#include "core/sets/batch_runner.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

// Term scores held at once, at most (8 bytes each), unless the output is
// larger: the rows of the matrix are taken in blocks whose distinct terms
// times the columns' distinct terms stay below the budget, so memory grows
// with the distinct terms and the output, never with the number of
// collection pairs. Terms shared by several blocks are scored once per block.
inline constexpr std::size_t kTermScoreBudget = std::size_t{1} << 23;

// The budget for an output of `cells` scores.
inline std::size_t term_score_budget_for(std::size_t cells) {
  return cells > kTermScoreBudget ? cells : kTermScoreBudget;
}

// out[i * columns.size() + j] = set_similarity(rows[i], columns[j]), the
// same bits. Collections are canonical (ascending, distinct ids). With
// `columns` null the rows are compared with themselves, and where the
// method is symmetric to the bit (all but "avg", whose sum order follows
// the argument order) only half the pairs are computed.
//
// Work is never repeated: each collection is expanded once, and each pair of
// distinct terms is scored once per block of rows (once per call when the
// scores fit in `term_score_budget`). Returns false when the runner stopped.
bool set_score_matrix(const AncestorIndex& index, Measure measure, Method method,
                      const IdLists& rows, const IdLists* columns, double* out,
                      const ChunkRunner& run, std::size_t term_score_budget = kTermScoreBudget);

}  // namespace vantrel::index
