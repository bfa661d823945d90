/*
 * Checks the batch kernels for term scores, set scores and top matches against the functions that
 * score one pair at a time. The tests build an ancestor index, random ones from fixed seeds, then
 * fill a result in one batch call and compare it bit for bit with the single scores. The calls are
 * repeated over runners that work in order or on several threads, and over block sizes from one
 * cell to the default, since neither may change a result. Runners also carry a stop: when one
 * returns false, the kernel must return false too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/batch_sets.hpp"
#include "core/measures/batch_terms.hpp"
#include "core/sets/set_methods.hpp"
#include "core/sets/top_matches.hpp"
#include "core/parallel/chunked_run.hpp"

namespace vantrel::index {
namespace {

// A random DAG's closure: term i's parents are earlier terms; the root
// "owl:Thing" is an ancestor of every term, and some terms are their own
// ancestor while others are not.
AncestorIndex random_index(std::uint32_t seed, std::size_t terms) {
  std::mt19937 random(seed);
  ClosureInput input;
  input.terms.push_back("owl:Thing");
  // The root is term 0 and lists no ancestors, not even itself.
  input.ancestors.push_back({});
  for (std::size_t i = 1; i < terms; ++i) {
    input.terms.push_back("T:" + std::to_string(i));
    std::vector<std::uint32_t> ancestors{0};
    // About three terms in four list themselves, the rest do not.
    if (random() % 4 != 0) ancestors.push_back(static_cast<std::uint32_t>(i));
    // Terms 1 and 2 have only the root; later ones draw 0, 1 or 2 parents.
    const std::size_t parents = i < 3 ? 0 : random() % 3;
    for (std::size_t p = 0; p < parents; ++p) {
      // Gives a term from 1 to i - 1, for i = 3 either 1 or 2. Parents are drawn only from i = 3
      // on, so the modulus is never zero.
      const std::uint32_t parent = 1 + random() % (i - 1);
      // The parent is added by itself because its own list may leave it out. Its list is already
      // complete, as it is an earlier term, so copying it is enough to close this one. Repeats can
      // arise, the root being the plainest case.
      ancestors.push_back(parent);
      for (const std::uint32_t up : input.ancestors[parent]) ancestors.push_back(up);
    }
    input.ancestors.push_back(std::move(ancestors));
  }
  return AncestorIndex::from_closure(std::move(input));
}

// Scores are compared as bits because NaN is not equal to itself and -0.0 equals 0.0: comparing
// doubles would fail on the first and miss the second.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The ways a batch may be run: in order, and on a few threads.
std::vector<ChunkRunner> runners() {
  std::vector<ChunkRunner> result{run_in_order};
  for (unsigned threads : {1u, 2u, 5u})
    result.push_back([threads](std::size_t count, const std::function<void(std::size_t)>& body) {
      return parallel::run_chunks(count, threads, body);
    });
  return result;
}

// Draws with replacement, so a term can come up more than once.
std::vector<TermId> random_terms(std::mt19937& random, const AncestorIndex& index,
                                 std::size_t count) {
  std::vector<TermId> terms;
  for (std::size_t i = 0; i < count; ++i)
    terms.push_back(static_cast<TermId>(random() % index.size()));
  return terms;
}

constexpr Measure kTermMeasures[] = {Measure::kResnik, Measure::kLin, Measure::kSemanticJaccard};

TEST(TermScoreMatrix, SameBitsAsSinglePairs) {
  const AncestorIndex index = random_index(7, 300);
  std::mt19937 random(11);
  // Repeats in the lists take the copying path.
  const std::vector<TermId> rows = random_terms(random, index, 120);
  const std::vector<TermId> columns = random_terms(random, index, 70);
  std::vector<TermId> distinct_rows(rows);
  canonicalize(distinct_rows);
  for (const Measure measure : kTermMeasures) {
    for (const auto& run : runners()) {
      // Column blocks of one column, around a word of bitset, and the default.
      for (const std::size_t block : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                      std::size_t{65}, std::size_t{0}}) {
        SCOPED_TRACE("column block " + std::to_string(block));
        for (const auto& row_list : {rows, distinct_rows}) {
          // Cells are stored row by row, with (r, c) at r * columns.size() + c. The -1.0 fill
          // makes a cell the kernel did not write stand out.
          std::vector<double> out(row_list.size() * columns.size(), -1.0);
          ASSERT_TRUE(
              term_score_matrix(index, measure, row_list, columns, out.data(), run, block));
          for (std::size_t r = 0; r < row_list.size(); ++r)
            for (std::size_t c = 0; c < columns.size(); ++c)
              ASSERT_EQ(bits(out[r * columns.size() + c]),
                        bits(term_score(index, measure, row_list[r], columns[c])))
                  << r << "," << c;

          // Without a column list the rows are scored against themselves, which must give the same
          // bits as naming them twice.
          std::vector<double> square(row_list.size() * row_list.size(), -1.0);
          ASSERT_TRUE(term_score_matrix(index, measure, row_list, std::nullopt, square.data(),
                                        run, block));
          for (std::size_t r = 0; r < row_list.size(); ++r)
            for (std::size_t c = 0; c < row_list.size(); ++c)
              ASSERT_EQ(bits(square[r * row_list.size() + c]),
                        bits(term_score(index, measure, row_list[r], row_list[c])));
        }
      }
    }
  }
}

// Terms without IC (NaN, never a MICA) and a root every term reaches (IC
// -0.0 or 0.0): the values where Lin is NaN and Resnik must not give -0.0.
TEST(TermScoreMatrix, BitsetFillKeepsEdgeValues) {
  ClosureInput input;
  input.terms = {"owl:Thing", "R", "A", "B", "C", "D"};
  // A and B meet only in R, while A and C share both R and A. D lists only itself, so it has no
  // ancestor in common with the others, and owl:Thing has none at all.
  input.ancestors = {{}, {1}, {1, 2}, {1, 3}, {1, 2, 4}, {5}};
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  std::vector<TermId> terms;
  // 150 copies of each term make the column list far longer than a 64-bit word of a bitset.
  for (TermId id = 0; id < index.size(); ++id)
    for (int copy = 0; copy < 150; ++copy) terms.push_back(id);
  std::vector<TermId> distinct(terms);
  canonicalize(distinct);
  for (const Measure measure : kTermMeasures) {
    std::vector<double> out(distinct.size() * terms.size());
    ASSERT_TRUE(term_score_matrix(index, measure, distinct, terms, out.data(), run_in_order, 3));
    for (std::size_t r = 0; r < distinct.size(); ++r)
      for (std::size_t c = 0; c < terms.size(); ++c)
        ASSERT_EQ(bits(out[r * terms.size() + c]),
                  bits(term_score(index, measure, distinct[r], terms[c])));
  }
}

IdLists random_collections(std::mt19937& random, const AncestorIndex& index, std::size_t count,
                           std::size_t max_size) {
  IdLists lists;
  for (std::size_t i = 0; i < count; ++i) {
    // Sizes run from 0 to max_size inclusive, so empty collections can occur among the rows and
    // columns.
    std::vector<TermId> terms = random_terms(random, index, random() % (max_size + 1));
    canonicalize(terms);
    lists.push_back(terms);
  }
  return lists;
}

TEST(SetScoreMatrix, SameBitsAsSetSimilarityInEveryBlocking) {
  const AncestorIndex index = random_index(3, 200);
  std::mt19937 random(5);
  const IdLists rows = random_collections(random, index, 23, 9);
  const IdLists columns = random_collections(random, index, 17, 12);
  // A null b means that a is scored against itself. A failed ASSERT here leaves only the lambda,
  // so the remaining combinations still run.
  const auto check = [&](Measure measure, Method method, const IdLists& a, const IdLists* b,
                         const ChunkRunner& run, std::size_t budget) {
    const IdLists& cols = b != nullptr ? *b : a;
    std::vector<double> out(a.size() * cols.size(), -1.0);
    ASSERT_TRUE(set_score_matrix(index, measure, method, a, b, out.data(), run, budget));
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < cols.size(); ++j)
        ASSERT_EQ(bits(out[i * cols.size() + j]),
                  bits(set_similarity(index, a[i], cols[j], measure, method)))
            << i << "," << j;
  };
  for (const auto& [measure_name, measure] : kMeasureNames) {
    for (const auto& [method_name, method] : kMethodNames) {
      SCOPED_TRACE(std::string(measure_name) + " " + std::string(method_name));
      // A budget of 1 puts every row in a block of its own.
      for (const std::size_t budget : {kTermScoreBudget, std::size_t{400}, std::size_t{1}}) {
        for (const auto& run : runners()) {
          check(measure, method, rows, &columns, run, budget);
          check(measure, method, rows, nullptr, run, budget);
        }
      }
    }
  }
}

TEST(SetScoreMatrix, EmptyInputs) {
  const AncestorIndex index = random_index(1, 20);
  IdLists none;
  IdLists one_empty;
  one_empty.push_back(std::vector<TermId>{});
  std::vector<double> out(1, 0.0);
  // No rows means no cells, yet the call still succeeds.
  EXPECT_TRUE(set_score_matrix(index, Measure::kResnik, Method::kFunSimAvg, none, &one_empty,
                               out.data(), run_in_order));
  // One empty collection against itself is one cell, and this method scores two empty sets as NaN.
  EXPECT_TRUE(set_score_matrix(index, Measure::kResnik, Method::kFunSimAvg, one_empty, nullptr,
                               out.data(), run_in_order));
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(SetScoreMatrix, StoppedRunnerStopsTheKernel) {
  const AncestorIndex index = random_index(2, 100);
  std::mt19937 random(2);
  const IdLists rows = random_collections(random, index, 50, 8);
  std::vector<double> out(rows.size() * rows.size());
  // Never calls the body and reports a stop at once.
  const ChunkRunner refuse = [](std::size_t, const std::function<void(std::size_t)>&) {
    return false;
  };
  // Two measures are tried, one from kTermMeasures and one outside that list, and both must pass
  // the refusal on.
  EXPECT_FALSE(set_score_matrix(index, Measure::kLin, Method::kBma, rows, nullptr, out.data(),
                                refuse));
  EXPECT_FALSE(set_score_matrix(index, Measure::kSimGic, Method::kBma, rows, nullptr, out.data(),
                                refuse));
}

// Kept rows are each query's ranking of the full matrix row, whatever the
// block of queries scored at once.
TEST(TopMatches, EachQuerysRankingInEveryBlocking) {
  const AncestorIndex index = random_index(4, 150);
  std::mt19937 random(8);
  const IdLists queries = random_collections(random, index, 19, 6);
  const IdLists targets = random_collections(random, index, 31, 6);
  std::vector<std::uint64_t> tie_rank(targets.size());
  // 7 and 31 share no factor, so each rank occurs once and ties always have one order. Target 5
  // gets rank 35 % 31 = 4 and target 1 gets 7, so rank order differs from index order.
  for (std::size_t t = 0; t < tie_rank.size(); ++t) tie_rank[t] = (t * 7) % tie_rank.size();
  std::vector<std::int64_t> excluded(queries.size());
  // Every third query excludes nothing, marked by -1; the others exclude the target with their own
  // index, as when a collection is searched with its own members.
  for (std::size_t q = 0; q < excluded.size(); ++q) excluded[q] = q % 3 == 0 ? -1 : q;
  for (const auto& [measure, method] :
       {std::pair{Measure::kLin, Method::kBma}, std::pair{Measure::kResnik, Method::kBma},
        std::pair{Measure::kResnik, Method::kFunSimAvg}, std::pair{Measure::kResnik, Method::kMax}}) {
  // The reference scores come from set_similarity alone, so the expected ranking owes nothing to
  // the batch code.
  std::vector<double> full(queries.size() * targets.size());
  for (std::size_t q = 0; q < queries.size(); ++q)
    for (std::size_t t = 0; t < targets.size(); ++t)
      full[q * targets.size() + t] = set_similarity(index, queries[q], targets[t], measure, method);
  // 0 keeps no match, 4 cuts the ranking short, and -1 as an unsigned size is the largest value,
  // so all matches stay.
  for (const std::size_t top : {std::size_t{0}, std::size_t{4}, static_cast<std::size_t>(-1)}) {
    for (const std::optional<double> min_score : {std::optional<double>{}, std::optional(0.3)}) {
      TopMatchRule rule{top, min_score, tie_rank, excluded};
      // Grouped by query in ascending order, with the best match first within each.
      std::vector<TopMatch> expected;
      for (std::uint32_t q = 0; q < queries.size(); ++q) {
        std::vector<std::uint32_t> order;
        for (std::uint32_t t = 0; t < targets.size(); ++t) {
          const double score = full[q * targets.size() + t];
          // Written as a negated >= so that NaN fails the minimum and is dropped. With no minimum
          // NaN scores stay in the ranking.
          if (static_cast<std::int64_t>(t) == excluded[q] || (min_score && !(score >= *min_score)))
            continue;
          order.push_back(t);
        }
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
          const double x = full[q * targets.size() + a];
          const double y = full[q * targets.size() + b];
          // NaN goes after every number. Without this step the comparison below would not be a
          // valid order for std::sort. Equal scores, and two NaN, fall through to the tie rank.
          if (std::isnan(x) != std::isnan(y)) return std::isnan(y);
          if (!std::isnan(x) && x != y) return x > y;
          return tie_rank[a] < tie_rank[b];
        });
        for (std::size_t k = 0; k < order.size() && k < top; ++k)
          expected.push_back({q, order[k], full[q * targets.size() + order[k]]});
      }
      // One query takes 31 cells, so a budget of 1 is less than a single query needs and 70 is a
      // little more than two need.
      for (const std::size_t block_cells : {std::size_t{1}, std::size_t{70}, kTopMatchBlockCells}) {
        for (const auto& run : runners()) {
          std::vector<TopMatch> got;
          ASSERT_TRUE(top_matches(index, measure, method, queries, targets, rule, got, run,
                                  block_cells));
          // The size check is fatal because the loop indexes expected by the positions of got.
          ASSERT_EQ(got.size(), expected.size());
          for (std::size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].query, expected[k].query);
            ASSERT_EQ(got[k].target, expected[k].target);
            ASSERT_EQ(bits(got[k].score), bits(expected[k].score));
          }
        }
      }
    }
  }
  }
}

}  // namespace
}  // namespace vantrel::index
