// The scores of every ordered pair between two sets of exact str, gathered
// from a Python pairwise score table in one walk, without copying strings.
#pragma once

#include "binding/common/ref.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "binding/common/internals/dict_entries.hpp"
#include "binding/vantrel/plain_values.hpp"
#include "binding/vantrel/str_table.hpp"

namespace vantrel::py {

class PairScores {
 public:
  PairScores();
  PairScores(const PairScores&) = delete;
  PairScores& operator=(const PairScores&) = delete;

  // Numbers the members of both sets (0, 1, ... in each set's storage
  // order). Returns false, with nothing raised, unless both are sets whose
  // members are all exact str.
  bool index_sets(PyObject* entity1, PyObject* entity2);

  // Whether the sets still need check_term_set after the table (for their
  // UTF-8 forms): not when every member is an exact Latin-1 str (see
  // is_exact_latin1_str).
  bool sets_need_check() const noexcept { return !sets_latin1_; }

  // Walks the whole table as the pairwise score table conversion would,
  // checking every key and value in storage order, and keeps the scores of
  // the pairs between the two sets. Returns false with the conversion's
  // error set, or with `needs_copy` set and nothing raised when the table
  // holds something this walk leaves to the copying conversion (a str
  // subclass key, a value whose conversion may run Python code). No Python
  // code runs here, so the dicts cannot change under the walk and the
  // copying conversion can start over.
  bool read_table(PyObject* table, bool& needs_copy);

  // The phenomizer score of the two sets from the pairs read; fails with the
  // absent-value message when a pair that it needs is missing.
  double phenomizer_score() const;

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  template <class T>
  using Vector = std::pmr::vector<T>;

  // Room for one score. resize() leaves it unwritten: a score is only read
  // from a complete row, every score of which was written first.
  struct ScoreSlot {
    double value;
    ScoreSlot() noexcept {}  // NOLINT: deliberately left uninitialised
  };

  // Positions of one str in the first and in the second set.
  struct Positions {
    std::size_t first = kNone;
    std::size_t second = kNone;
  };

  // Scores from the members of one set (rows) to those of the other
  // (columns). A small grid has room for every row from the start; a larger
  // one lays out rows only for dicts large enough to hold every column, so
  // its memory stays within the size of the table.
  class Grid {
   public:
    explicit Grid(std::pmr::memory_resource* memory)
        : start_(memory), filled_(memory), scores_(memory) {}
    void reset(std::size_t rows, std::size_t columns);
    // The room for the scores of `row`, taken for a dict of `entries`; null
    // when that dict cannot cover the columns (the row stays missing).
    ScoreSlot* open_row(std::size_t row, std::size_t entries);
    // Records how many of the row's columns were set (each at most once).
    void set_filled(std::size_t row, std::size_t count) { filled_[row] = count; }
    // The row's scores; fails when any of them is missing.
    const ScoreSlot* complete_row(std::size_t row) const;
    std::size_t rows() const noexcept { return filled_.size(); }
    std::size_t columns() const noexcept { return columns_; }

   private:
    std::size_t columns_ = 0;
    bool fixed_ = false;          // every row has its room from the start
    Vector<std::size_t> start_;   // offset of each row in scores_, or kNone
    Vector<std::size_t> filled_;  // columns set in each row
    Vector<ScoreSlot> scores_;
  };

  // Finds what is known about the keys met in a walk. Tables are usually
  // built by loops over the same sets or lists, so the key at some place of
  // a walk is mostly the very object met at that place before: first the
  // members in order, then whatever the previous walk of the same kind met
  // there. A guess is confirmed by identity; only otherwise is the key
  // looked up by its text.
  template <class Value>
  class Finder {
   public:
    explicit Finder(std::pmr::memory_resource* memory) : guesses_(memory) {}
    void reserve(std::size_t count) { guesses_.reserve(count); }
    void guess(PyObject* key, Value value) { guesses_.push_back({key, value}); }

    template <class LookUp>
    Value find(PyObject* key, std::size_t place, LookUp&& look_up) {
      if (place < guesses_.size() && guesses_[place].key == key) return guesses_[place].value;
      const Value value = look_up(key);
      if (place >= guesses_.size()) guesses_.resize(place + 1, Guess{nullptr, value});
      guesses_[place] = {key, value};
      return value;
    }

    struct Guess {
      PyObject* key;
      Value value;
    };
    // The guesses, by place; valid until the next find() that misses.
    std::span<const Guess> guesses() const noexcept { return guesses_; }

   private:
    Vector<Guess> guesses_;
  };

  Positions positions_of(PyObject* key) const;
  // Reads one row dict, checking every entry, and keeps its scores in the
  // forward grid's row `from.first` when kForward (`forward` is that row's
  // room) and in the backward grid's row `from.second` when kBackward. Kept
  // out of read_table, whose state would otherwise crowd the hot loop out of
  // registers (a sixth slower on 100-term sets).
  template <bool kForward, bool kBackward>
  [[gnu::noinline]] bool read_row(PyObject* dict, const Positions& from, ScoreSlot* forward,
                                  ScoreSlot* backward, bool& needs_copy);

  static double best_match_average(const Grid& grid);

  // Small calls are served from this buffer (on the stack), without a heap
  // allocation; it holds the index and bookkeeping for sets of up to about
  // 100 terms (and the grids of sets of about 20).
  std::array<std::byte, 32768> buffer_;
  std::pmr::monotonic_buffer_resource memory_;
  std::optional<StrTable<Positions>> positions_;  // by text, built by index_sets
  Vector<PyObject*> members_[2];                   // each set's members by position
  Vector<Positions*> member_positions_;  // of the first set's members, then the second's
  bool sets_latin1_ = true;
  Grid forward_;   // first set -> second set
  Grid backward_;  // second set -> first set
  Finder<std::size_t> forward_columns_;
  Finder<std::size_t> backward_columns_;
  std::vector<DictEntry> row_copy_;  // a row dict's entries, when not read in place
};

}  // namespace vantrel::py
