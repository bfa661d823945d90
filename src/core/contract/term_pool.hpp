// Compact forms for the batch run: every distinct string of a run is stored
// once in a pool and named by a dense 32-bit id; maps and sets of the run
// hold ids. Two ids are equal exactly when their strings are byte-equal, so
// set arithmetic on ids is set arithmetic on the strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"

namespace vantrel {

using TermId = std::uint32_t;

// Byte equality, inline for the 8 to 16 byte strings that identifiers
// usually are (two overlapping word compares instead of a memcmp call).
inline bool same_bytes(std::string_view a, std::string_view b) noexcept {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size >= 8 && size <= 16) {
    std::uint64_t a_head, a_tail, b_head, b_tail;
    std::memcpy(&a_head, a.data(), 8);
    std::memcpy(&b_head, b.data(), 8);
    std::memcpy(&a_tail, a.data() + size - 8, 8);
    std::memcpy(&b_tail, b.data() + size - 8, 8);
    return ((a_head ^ b_head) | (a_tail ^ b_tail)) == 0;
  }
  return size == 0 || std::memcmp(a.data(), b.data(), size) == 0;
}

// Interns strings: each distinct text gets the next id, from 0 on. The texts
// are packed back to back, which keeps the pool and its index small enough
// for the processor's caches on closure-sized inputs.
class TermPool {
 public:
  TermPool() = default;
  // The index refers to the pool by address.
  TermPool(const TermPool&) = delete;
  TermPool& operator=(const TermPool&) = delete;

  TermId intern(std::string_view text);
  std::optional<TermId> find(std::string_view text) const;
  // Valid until the next intern().
  std::string_view text(TermId id) const noexcept {
    return {bytes_.data() + starts_[id], starts_[id + 1] - starts_[id]};
  }
  std::size_t size() const noexcept { return starts_.size() - 1; }

 private:
  static std::size_t hash(std::string_view text) noexcept {
    return absl::Hash<absl::string_view>{}(absl::string_view(text.data(), text.size()));
  }
  // The index holds bare ids (4 bytes a slot) and is probed with the text
  // itself; hashing and equality look an id's text up in the pool.
  struct IdHash {
    using is_transparent = void;
    const TermPool* pool;
    std::size_t operator()(TermId id) const noexcept { return hash(pool->text(id)); }
    std::size_t operator()(std::string_view text) const noexcept { return hash(text); }
  };
  struct IdEq {
    using is_transparent = void;
    const TermPool* pool;
    bool operator()(TermId a, TermId b) const noexcept { return a == b; }
    bool operator()(TermId a, std::string_view b) const noexcept {
      return same_bytes(pool->text(a), b);
    }
    bool operator()(std::string_view a, TermId b) const noexcept {
      return same_bytes(a, pool->text(b));
    }
  };

  std::string bytes_;                      // every text, back to back
  std::vector<std::size_t> starts_ = {0};  // text i is [starts_[i], starts_[i + 1])
  absl::flat_hash_set<TermId, IdHash, IdEq> ids_{0, IdHash{this}, IdEq{this}};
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
