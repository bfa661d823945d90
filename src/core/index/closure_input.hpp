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

#include "core/metadata/term_metadata.hpp"

namespace vantrel::index {

// A relation's weight in Wang's measure, the relation named as a selection
// names it (short name, CURIE or IRI).
struct RelationWeight {
  std::string relation;
  double weight = 0.0;
};

// is_a 0.8, part_of 0.6 (Wang et al. 2007).
inline std::vector<RelationWeight> default_wang_weights() {
  return {{"is_a", 0.8}, {"part_of", 0.6}};
}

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

  // Sources that describe their terms (OBO, OBO Graphs JSON) fill these;
  // closures leave them empty. Texts are tagged with the source's own term
  // numbers; record_sources gives the source term of each record (one per
  // term, then one per obsolete_ids entry).
  bool described = false;
  TermTexts texts;
  std::vector<TextSlots> slots;  // by source term
  std::vector<std::uint32_t> record_sources;
  std::vector<std::string> obsolete_ids;
  // The direct edges of the selected relations, by term: (parent position,
  // position in relation_names). Empty when the source has none to give
  // (the index then takes the transitive reduction of the ancestors).
  struct Parent {
    std::uint32_t term;
    std::uint32_t relation;
  };
  std::vector<std::vector<Parent>> parents;
  std::vector<std::string> relation_names;
  // Wang's weight of each relation, parallel to relation_names (0.0: none,
  // the relation's edges do not propagate). Left empty, each relation gets
  // default_wang_weight of its name.
  std::vector<double> relation_weights;
};

}  // namespace vantrel::index
