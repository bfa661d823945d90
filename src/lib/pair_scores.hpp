// The scores of every ordered pair between two sets of exact str, gathered
// from a Python pairwise score table in one walk, without copying strings.
#pragma once

#include "ref.hpp"

#include <cstddef>
#include <limits>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "plain_values.hpp"

namespace vantrel::py {

class PairScores {
 public:
  // Numbers the members of both sets (0, 1, ... in each set's storage
  // order). Returns false, with nothing raised, unless both are sets whose
  // members are all exact str; their other checks (UTF-8) are left to
  // check_term_set, which must still run after the table.
  bool index_sets(PyObject* entity1, PyObject* entity2);

  // Walks the whole table as the pairwise score table conversion would,
  // checking every key and value in storage order, and keeps the scores of
  // the pairs between the two sets. Returns false with the conversion's
  // error set, or with `needs_copy` set and nothing raised when the table
  // holds something this walk leaves to the copying conversion (a str
  // subclass key, a value whose conversion may run Python code). No Python
  // code runs here, so the copying conversion can start over.
  bool read_table(PyObject* table, bool& needs_copy);

  // The phenomizer score of the two sets from the pairs read; fails with the
  // absent-value message when a pair that it needs is missing.
  double phenomizer_score() const;

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Positions of one str in the first and in the second set.
  struct Positions {
    std::size_t first = kNone;
    std::size_t second = kNone;
  };

  // Scores from the members of one set (rows) to those of the other
  // (columns). Rows are laid out only for dicts large enough to hold every
  // column, so the memory used stays within the size of the table.
  class Grid {
   public:
    void reset(std::size_t rows, std::size_t columns);
    // Starts the row of `row` for a dict of `entries`; false when that dict
    // cannot cover the columns (the row stays missing).
    bool open_row(std::size_t row, std::size_t entries);
    void set(std::size_t row, std::size_t column, double score);
    // The row's scores; fails when any of them is missing.
    const double* complete_row(std::size_t row) const;
    std::size_t rows() const noexcept { return filled_.size(); }
    std::size_t columns() const noexcept { return columns_; }

   private:
    std::size_t columns_ = 0;
    std::vector<std::size_t> start_;   // offset of each row in scores_, or kNone
    std::vector<std::size_t> filled_;  // columns set in each row
    std::vector<double> scores_;
  };

  static double best_match_average(const Grid& grid);

  absl::flat_hash_map<PyObject*, Positions, ExactStrHash, ExactStrEqual> positions_;
  Grid forward_;   // first set -> second set
  Grid backward_;  // second set -> first set
};

}  // namespace vantrel::py
