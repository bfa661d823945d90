#include "binding/vantrel/pair_scores.hpp"

#include "binding/vantrel/convert.hpp"
#include "binding/common/internals/dict_entries.hpp"
#include "binding/common/internals/set_entries.hpp"

#include "core/base/failure.hpp"
#include "core/contract/similarity.hpp"

namespace vantrel::py {
namespace {

// Grids up to this many scores get room for all their rows at once.
constexpr std::size_t kReservedScores = std::size_t{1} << 16;

// The outcome of reading one (key, value) entry of a row: false with the
// conversion's error set, or with `needs_copy` set (see
// PairScores::read_table).
struct EntryRead {
  bool ok;
  double score;
};

// Reads an entry the way the conversion would, for the entries that are not
// an exact Latin-1 str key with a float value.
[[gnu::noinline]] EntryRead read_other_entry(PyObject* key, PyObject* value, bool& needs_copy) {
  bool exact = false;
  if (!check_term(key, exact)) return {false, 0.0};
  double score = 0.0;
  const NumberRead read = exact ? read_plain_number(value, score) : NumberRead::kNotPlain;
  if (read == NumberRead::kNotPlain) needs_copy = true;
  return {read == NumberRead::kRead, score};
}

inline EntryRead read_entry(PyObject* key, PyObject* value, bool& needs_copy) {
  if (is_exact_latin1_str(key) && Py_IS_TYPE(value, &PyFloat_Type))
    return {true, PyFloat_AS_DOUBLE(value)};
  return read_other_entry(key, value, needs_copy);
}

// A dict's entries in insertion order, deleted ones included (their value
// is null): read in place where the layout allows, otherwise copied into
// `copy`. Valid only while no Python code runs and `copy` is untouched.
std::span<const DictEntry> entries_of(PyObject* dict, std::vector<DictEntry>& copy) {
  const DictEntry* entries = nullptr;
  std::size_t count = 0;
  if (dict_entries(dict, entries, count)) return {entries, count};
  copy.clear();
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) copy.push_back({key, value});
  return copy;
}

}  // namespace

PairScores::PairScores()
    : memory_(buffer_.data(), buffer_.size()),
      members_{Vector<PyObject*>(&memory_), Vector<PyObject*>(&memory_)},
      member_positions_(&memory_),
      forward_(&memory_),
      backward_(&memory_),
      forward_columns_(&memory_),
      backward_columns_(&memory_) {}

bool PairScores::index_sets(PyObject* entity1, PyObject* entity2) {
  if (!PySet_Check(entity1) || !PySet_Check(entity2)) return false;
  PyObject* const sets[2] = {entity1, entity2};
  const auto total = static_cast<std::size_t>(PySet_GET_SIZE(entity1) + PySet_GET_SIZE(entity2));
  positions_.emplace(total, &memory_);
  member_positions_.resize(total);
  std::size_t place = 0;
  for (int side = 0; side < 2; ++side) {
    Vector<PyObject*>& members = members_[side];
    members.resize(static_cast<std::size_t>(PySet_GET_SIZE(sets[side])));
    std::size_t index = 0;
    const bool exact = for_each_set_entry(sets[side], [&](PyObject* member, Py_hash_t hash) {
      if (!PyUnicode_CheckExact(member)) return false;
      sets_latin1_ = sets_latin1_ && is_exact_latin1_str(member);
      Positions& found = positions_->insert(HashedTerm{member, hash});
      (side == 0 ? found.first : found.second) = index;
      members[index++] = member;
      member_positions_[place++] = &found;
      return true;
    });
    if (!exact) return false;
  }
  forward_.reset(members_[0].size(), members_[1].size());
  backward_.reset(members_[1].size(), members_[0].size());
  forward_columns_.reserve(members_[1].size());
  for (std::size_t i = 0; i < members_[1].size(); ++i) forward_columns_.guess(members_[1][i], i);
  backward_columns_.reserve(members_[0].size());
  for (std::size_t i = 0; i < members_[0].size(); ++i) backward_columns_.guess(members_[0][i], i);
  return true;
}

PairScores::Positions PairScores::positions_of(PyObject* key) const {
  const Positions* found = positions_->find(key);
  return found != nullptr ? *found : Positions{};
}

bool PairScores::read_table(PyObject* table, bool& needs_copy) {
  if (!PyDict_Check(table)) return type_mismatch(table, "PyDict");
  Finder<Positions> rows(&memory_);
  rows.reserve(member_positions_.size());
  const std::size_t first_count = members_[0].size();
  for (std::size_t i = 0; i < member_positions_.size(); ++i)
    rows.guess(members_[i < first_count ? 0 : 1][i < first_count ? i : i - first_count],
               *member_positions_[i]);

  std::vector<DictEntry> copy;
  std::size_t place = 0;
  for (const DictEntry& entry : entries_of(table, copy)) {
    PyObject* const key = entry.key;
    PyObject* const row = entry.value;
    if (row == nullptr) continue;
    if (!is_exact_latin1_str(key)) {
      bool exact = false;
      if (!check_term(key, exact)) return false;
      if (!exact) {
        needs_copy = true;
        return false;
      }
    }
    if (!PyDict_Check(row)) return type_mismatch(row, "PyDict");

    // Which rows of the grids this dict fills, if any.
    const auto entries = static_cast<std::size_t>(PyDict_GET_SIZE(row));
    const Positions from = rows.find(key, place++, [this](PyObject* k) { return positions_of(k); });
    ScoreSlot* forward = from.first != kNone ? forward_.open_row(from.first, entries) : nullptr;
    ScoreSlot* backward =
        from.second != kNone ? backward_.open_row(from.second, entries) : nullptr;
    bool read;
    if (forward != nullptr && backward != nullptr)
      read = read_row<true, true>(row, from, forward, backward, needs_copy);
    else if (forward != nullptr)
      read = read_row<true, false>(row, from, forward, nullptr, needs_copy);
    else if (backward != nullptr)
      read = read_row<false, true>(row, from, nullptr, backward, needs_copy);
    else
      read = read_row<false, false>(row, from, nullptr, nullptr, needs_copy);
    if (!read) return false;
  }
  return true;
}

template <bool kForward, bool kBackward>
bool PairScores::read_row(PyObject* dict, const Positions& from, ScoreSlot* forward,
                          ScoreSlot* backward, bool& needs_copy) {
  // The hot loop of the walk, instantiated for each kind of row so that
  // everything it touches stays in registers. A row of one grid finds its
  // columns through that grid's guesses, confirmed inline; a dict that fills
  // a row of each (its key is in both sets, which is rare) looks its keys up.
  Finder<std::size_t>& columns = kForward ? forward_columns_ : backward_columns_;
  const auto look_up = [this](PyObject* key) {
    const Positions positions = positions_of(key);
    return kForward ? positions.second : positions.first;
  };
  auto guesses = columns.guesses();
  std::size_t place = 0;
  std::size_t forward_filled = 0;
  std::size_t backward_filled = 0;
  for (const DictEntry& entry : entries_of(dict, row_copy_)) {
    PyObject* const key = entry.key;
    PyObject* const value = entry.value;
    if (value == nullptr) continue;
    const EntryRead read = read_entry(key, value, needs_copy);
    if (!read.ok) return false;
    Positions to;
    if constexpr (kForward && kBackward) {
      to = positions_of(key);
    } else if constexpr (kForward || kBackward) {
      std::size_t column;
      if (place < guesses.size() && guesses[place].key == key) {
        column = guesses[place].value;
      } else {
        column = columns.find(key, place, look_up);
        guesses = columns.guesses();
      }
      ++place;
      (kForward ? to.second : to.first) = column;
    }
    if (kForward && to.second != kNone) {
      forward[to.second].value = read.score;
      ++forward_filled;
    }
    if (kBackward && to.first != kNone) {
      backward[to.first].value = read.score;
      ++backward_filled;
    }
  }
  if (kForward) forward_.set_filled(from.first, forward_filled);
  if (kBackward) backward_.set_filled(from.second, backward_filled);
  return true;
}

double PairScores::phenomizer_score() const {
  const double forward = best_match_average(forward_);
  const double backward = best_match_average(backward_);
  return phenomizer_of_directions(forward, backward);
}

namespace {

// The indices 0..n-1 as a sized range.
class IndexRange {
 public:
  explicit IndexRange(std::size_t size) : size_(size) {}
  class iterator {
   public:
    explicit iterator(std::size_t at) : at_(at) {}
    std::size_t operator*() const { return at_; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    std::size_t at_;
  };
  iterator begin() const { return iterator(0); }
  iterator end() const { return iterator(size_); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
};

}  // namespace

double PairScores::best_match_average(const Grid& grid) {
  const IndexRange rows(grid.rows());
  const IndexRange columns(grid.columns());
  return vantrel::best_match_average(rows, columns, [&grid](std::size_t row) {
    const ScoreSlot* scores = grid.complete_row(row);
    return [scores](std::size_t column) { return scores[column].value; };
  });
}

void PairScores::Grid::reset(std::size_t rows, std::size_t columns) {
  columns_ = columns;
  start_.assign(rows, kNone);
  filled_.assign(rows, 0);
  scores_.clear();
  fixed_ = rows <= kReservedScores && columns <= kReservedScores &&
           rows * columns <= kReservedScores;
  if (fixed_) scores_.resize(rows * columns);
}

PairScores::ScoreSlot* PairScores::Grid::open_row(std::size_t row, std::size_t entries) {
  if (columns_ == 0 || entries < columns_) return nullptr;
  // A small grid has room for every row in place; a larger one grows as
  // dicts that can cover a row turn up.
  if (fixed_) {
    start_[row] = row * columns_;
  } else {
    start_[row] = scores_.size();
    scores_.resize(scores_.size() + columns_);
  }
  return scores_.data() + start_[row];
}

const PairScores::ScoreSlot* PairScores::Grid::complete_row(std::size_t row) const {
  if (start_[row] == kNone || filled_[row] != columns_) fail(kAbsentValueMessage);
  return scores_.data() + start_[row];
}

}  // namespace vantrel::py
