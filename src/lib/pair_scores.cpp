/*
 * Scores two sets of exact strs against each other from a pairwise table, walking the table once.
 * index_sets must come first, since it numbers the members and sizes both grids; read_table uses
 * those numbers to place each score, and phenomizer_score then combines the two directions. A
 * missing pair does not stop the walk: it surfaces only in the last step, when complete_row meets
 * a row that was never opened or is short.
 */
#include "pair_scores.hpp"

#include <ranges>

#include "convert.hpp"

#include "../failure.hpp"
#include "../similarity.hpp"

namespace vantrel::py {

bool PairScores::index_sets(PyObject* entity1, PyObject* entity2) {
  if (!PySet_Check(entity1) || !PySet_Check(entity2)) return false;
  positions_.reserve(static_cast<std::size_t>(PySet_GET_SIZE(entity1) + PySet_GET_SIZE(entity2)));
  std::size_t sizes[2] = {0, 0};
  PyObject* const sets[2] = {entity1, entity2};
  for (int side = 0; side < 2; ++side) {
    Py_ssize_t position = 0;
    PyObject* member = nullptr;
    Py_hash_t hash = 0;
    while (_PySet_NextEntry(sets[side], &position, &member, &hash)) {
      if (!PyUnicode_CheckExact(member)) return false;
      // A str found in both sets shares one entry with both positions, so its table row can fill a
      // row in each grid.
      Positions& found = positions_[member];
      (side == 0 ? found.first : found.second) = sizes[side]++;
    }
  }
  forward_.reset(sizes[0], sizes[1]);
  backward_.reset(sizes[1], sizes[0]);
  return true;
}

bool PairScores::read_table(PyObject* table, bool& needs_copy) {
  if (!PyDict_Check(table)) return type_mismatch(table, "PyDict");
  return walk_dict(table, [&](PyObject* key, PyObject* row) {
    bool exact = false;
    if (!check_term(key, exact)) return false;
    if (!exact) {
      needs_copy = true;
      return false;
    }
    if (!PyDict_Check(row)) return type_mismatch(row, "PyDict");

    // Which rows of the grids this dict fills, if any.
    const auto entries = static_cast<std::size_t>(PyDict_GET_SIZE(row));
    const auto found = positions_.find(key);
    // A key in neither set keeps kNone twice and fills nothing, but its values are still checked
    // below.
    const Positions from = found != positions_.end() ? found->second : Positions{};
    const bool fills_forward = from.first != kNone && forward_.open_row(from.first, entries);
    const bool fills_backward = from.second != kNone && backward_.open_row(from.second, entries);

    return walk_dict(row, [&](PyObject* other, PyObject* value) {
      bool other_exact = false;
      if (!check_term(other, other_exact)) return false;
      double score = 0.0;
      const NumberRead read =
          other_exact ? read_plain_number(value, score) : NumberRead::kNotPlain;
      // A failed read leaves needs_copy alone, because its error is already set and must reach the
      // caller.
      if (read == NumberRead::kNotPlain) needs_copy = true;
      if (read != NumberRead::kRead) return false;
      if (fills_forward || fills_backward) {
        const auto to = positions_.find(other);
        if (to != positions_.end()) {
          if (fills_forward && to->second.second != kNone)
            forward_.set(from.first, to->second.second, score);
          if (fills_backward && to->second.first != kNone)
            backward_.set(from.second, to->second.first, score);
        }
      }
      return true;
    });
  });
}

double PairScores::phenomizer_score() const {
  const double forward = best_match_average(forward_);
  const double backward = best_match_average(backward_);
  return (forward + backward) * 0.5;
}

double PairScores::best_match_average(const Grid& grid) {
  const auto rows = std::views::iota(std::size_t{0}, grid.rows());
  const auto columns = std::views::iota(std::size_t{0}, grid.columns());
  return vantrel::best_match_average(rows, columns, [&grid](std::size_t row) {
    // Completeness is settled once per row, so the column reads need no check of their own.
    const double* scores = grid.complete_row(row);
    return [scores](std::size_t column) { return scores[column]; };
  });
}

void PairScores::Grid::reset(std::size_t rows, std::size_t columns) {
  columns_ = columns;
  start_.assign(rows, kNone);
  filled_.assign(rows, 0);
  scores_.clear();
}

bool PairScores::Grid::open_row(std::size_t row, std::size_t entries) {
  // With 3 columns, a dict of 2 entries must miss one, so no space is spent on it.
  if (columns_ == 0 || entries < columns_) return false;
  // Rows are packed in the order they are opened, and kept as offsets because the resize may move
  // the buffer.
  start_[row] = scores_.size();
  scores_.resize(scores_.size() + columns_);
  return true;
}

void PairScores::Grid::set(std::size_t row, std::size_t column, double score) {
  scores_[start_[row] + column] = score;
  // A count is enough to prove the row full, since a dict's exact str keys are distinct and each
  // column is set at most once.
  ++filled_[row];
}

const double* PairScores::Grid::complete_row(std::size_t row) const {
  if (start_[row] == kNone || filled_[row] != columns_) fail(kAbsentValueMessage);
  return scores_.data() + start_[row];
}

}  // namespace vantrel::py
