// Compact forms for the batch run: every distinct string of a run is stored
// once in a pool and named by a dense 32-bit id; maps and sets of the run
// hold ids. Two ids are equal exactly when their strings are byte-equal, so
// set arithmetic on ids is set arithmetic on the strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"

namespace vantrel {

using TermId = std::uint32_t;

// Interns strings: each distinct text gets the next id, from 0 on.
class TermPool {
 public:
  TermId intern(std::string_view text);
  std::optional<TermId> find(std::string_view text) const;
  std::string_view text(TermId id) const { return texts_[id]; }
  std::size_t size() const noexcept { return texts_.size(); }

 private:
  // A deque never moves its elements, so views of them (short strings live
  // inside the element) stay valid as the pool grows.
  std::deque<std::string> texts_;
  // abseil's own string_view type gets its own string hashing, which is
  // faster than the std::hash fallback used for std::string_view.
  absl::flat_hash_map<absl::string_view, TermId> ids_;
};

using TermIdPair = std::pair<TermId, TermId>;

// key -> the values of every (key, value) pair given for it, in the order
// given (a repeated value is kept; expansion removes repeats). Values are
// stored contiguously per key, so a lookup is two array reads.
class IdGroups {
 public:
  IdGroups() = default;
  // `id_bound` must exceed every id in `pairs`.
  IdGroups(const std::vector<TermIdPair>& pairs, std::size_t id_bound);

  bool contains(TermId key) const noexcept {
    return key + std::size_t{1} < starts_.size() && starts_[key] != starts_[key + 1];
  }
  // Empty when `key` is not a key.
  std::span<const TermId> values(TermId key) const noexcept {
    if (key + std::size_t{1} >= starts_.size()) return {};
    return {values_.data() + starts_[key], values_.data() + starts_[key + 1]};
  }
  // The keys in hash order, which is seeded per process.
  const absl::flat_hash_set<TermId>& keys() const noexcept { return keys_; }
  std::size_t size() const noexcept { return keys_.size(); }

 private:
  std::vector<std::size_t> starts_;  // values of key k: [starts_[k], starts_[k + 1])
  std::vector<TermId> values_;
  absl::flat_hash_set<TermId> keys_;
};

// Marks ids as seen, with a fresh, empty generation on every clear() that
// costs nothing: used to take the union of id lists without hashing.
class TermIdMarks {
 public:
  explicit TermIdMarks(std::size_t id_bound) : stamps_(id_bound, 0) {}

  void clear() {
    if (++generation_ == 0) {  // wrapped: old stamps could match again
      std::fill(stamps_.begin(), stamps_.end(), 0);
      generation_ = 1;
    }
  }
  // True when `id` was not marked in this generation (it is now).
  bool mark(TermId id) noexcept {
    if (stamps_[id] == generation_) return false;
    stamps_[id] = generation_;
    return true;
  }
  bool marked(TermId id) const noexcept { return stamps_[id] == generation_; }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t generation_ = 1;
};

// A set of distinct ids seen with the marks that hold exactly its members:
// walked as a list and probed in constant time. The set interface of the
// core's set templates (size, iteration, contains).
class MarkedIdSet {
 public:
  MarkedIdSet(std::span<const TermId> ids, const TermIdMarks& marks) noexcept
      : ids_(ids), marks_(&marks) {}
  std::size_t size() const noexcept { return ids_.size(); }
  auto begin() const noexcept { return ids_.begin(); }
  auto end() const noexcept { return ids_.end(); }
  bool contains(TermId id) const noexcept { return marks_->marked(id); }

 private:
  std::span<const TermId> ids_;
  const TermIdMarks* marks_;
};

}  // namespace vantrel
