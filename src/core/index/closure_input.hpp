// What every source of an ontology (closure table, triples, closure file,
// OBO, OBO Graphs JSON) hands to the index builder: the terms, each term's
// ancestors after the predicate selection, and the names that resolve to
// other terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::index {

struct ClosureInput {
  // Every term the index knows, each once, in no particular order.
  std::vector<std::string> terms;
  // ancestors[i]: positions in `terms` of term i's ancestors (a term is its
  // own ancestor only where the source says so). Duplicates are allowed:
  // the information content counted from the closure takes every entry as
  // one occurrence of its ancestor, so a source lists an ancestor once per
  // relation that reaches it (the closure table counts (subject, predicate,
  // object) triples).
  std::vector<std::vector<std::uint32_t>> ancestors;
  // Secondary ids (OBO alt_id): looked up as their primary term everywhere.
  std::vector<std::pair<std::string, std::uint32_t>> aliases;
  // Obsolete terms with replaced_by: mapped to every replacement when
  // annotations are loaded, unknown for single look-ups.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> replacements;
  // The relation selection the index reports; nothing means every relation.
  std::optional<std::vector<std::string>> predicates;
};

}  // namespace vantrel::index
