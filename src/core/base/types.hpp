// Value types shared by every part of the native core.
//
// Hash containers come from abseil: open addressing, and hashing seeded per
// process, so iteration orders differ between runs and crafted keys cannot
// be lined up to collide.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/hash/hash.h"

namespace vantrel {

// A random value drawn once per process and mixed into every string hash.
// abseil already varies its hashing with the load address; this keeps
// iteration orders and collision patterns unpredictable even where address
// randomisation is switched off.
std::uint64_t process_hash_seed() noexcept;

// Hash and equality for term strings. They take any contiguous text
// (std::string, std::string_view, absl::string_view, C strings), so sets and
// maps can be probed without building a std::string.
template <class Text>
concept TextLike = requires(const Text& text) {
  { text.data() } -> std::convertible_to<const char*>;
  { text.size() } -> std::convertible_to<std::size_t>;
};

template <TextLike Text>
std::string_view as_text(const Text& text) noexcept {
  return std::string_view(text.data(), text.size());
}
inline std::string_view as_text(const char* text) noexcept { return std::string_view(text); }

struct TermHash {
  using is_transparent = void;
  template <class Text>
  std::size_t operator()(const Text& text) const noexcept {
    return absl::HashOf(process_hash_seed(), as_text(text));
  }
};
struct TermEqual {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return as_text(a) == as_text(b);
  }
};

template <class Value>
using TermMap = absl::flat_hash_map<std::string, Value, TermHash, TermEqual>;

// A term identifier: UTF-8 bytes, compared byte for byte.
using Term = std::string;

// A set of owned term identifiers. Lookups accept std::string_view.
using TermSet = absl::flat_hash_set<std::string, TermHash, TermEqual>;

// Absent means "every predicate"; present but empty selects none.
using PredicateSelection = std::optional<TermSet>;

// predicate -> objects, for one subject of a closure table.
using PredicateMap = TermMap<TermSet>;

// subject -> predicate -> objects.
using ClosureTable = TermMap<PredicateMap>;

// term -> its ancestors, as listed in a closure file; also the shape of the
// association map (set identifier -> terms).
using AncestorMap = TermMap<TermSet>;
using AssociationMap = TermMap<TermSet>;

// term -> score, and term -> term -> score.
using TermScoreMap = TermMap<double>;
using PairwiseScoreTable = TermMap<TermScoreMap>;

struct RelationTriple {
  std::string subject;
  std::string predicate;
  std::string object;
};

// Integer encoding of the terms of two sets (see numericize_sets).
using TermCode = std::int32_t;
using EncodedTermSet = absl::flat_hash_set<TermCode>;
using CodeTable = absl::flat_hash_map<TermCode, std::string>;

}  // namespace vantrel
