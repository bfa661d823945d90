// Value types shared by every part of the native core.
//
// Hash containers come from abseil: open addressing, and hashing seeded per
// process, so iteration orders differ between runs and crafted keys cannot
// be lined up to collide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

namespace vantrel {

// A term identifier: UTF-8 bytes, compared byte for byte.
using Term = std::string;

// A set of owned term identifiers. Lookups accept std::string_view.
using TermSet = absl::flat_hash_set<std::string>;

// Absent means "every predicate"; present but empty selects none.
using PredicateSelection = std::optional<TermSet>;

// predicate -> objects, for one subject of a closure table.
using PredicateMap = absl::flat_hash_map<std::string, TermSet>;

// subject -> predicate -> objects.
using ClosureTable = absl::flat_hash_map<std::string, PredicateMap>;

// term -> its ancestors, as listed in a closure file; also the shape of the
// association map (set identifier -> terms).
using AncestorMap = absl::flat_hash_map<std::string, TermSet>;
using AssociationMap = absl::flat_hash_map<std::string, TermSet>;

// term -> score, and term -> term -> score.
using TermScoreMap = absl::flat_hash_map<std::string, double>;
using PairwiseScoreTable = absl::flat_hash_map<std::string, TermScoreMap>;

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
