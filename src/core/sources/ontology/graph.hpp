// An ontology as its file states it, before any check: terms with their
// secondary ids and obsolescence, edges by term name, and the relation
// names the file declares. Both readers (OBO, OBO Graphs JSON) produce it;
// build_closure turns it into the index's input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/metadata/term_metadata.hpp"

namespace vantrel::ontology {

struct TermEntry {
  std::string id;
  std::uint64_t line = 0;  // where the term's stanza starts (0: no lines)
  bool obsolete = false;
  std::vector<std::string> alt_ids;
  std::vector<std::string> replaced_by;
  // The term's name, definition and namespace in the graph's texts.
  index::TextSlots slots;
};

// subject --relation--> object. The subject is a position in terms; the
// object is a name the closure resolves (a term id or an alt_id).
struct Edge {
  std::uint32_t subject = 0;
  std::string relation;  // "is_a" or the relation's name as written
  std::string object;
  std::uint64_t line = 0;  // 0 when the source has no lines (JSON)
};

struct OntologyGraph {
  std::string source;  // the file name, for messages
  std::vector<TermEntry> terms;
  std::vector<Edge> edges;
  // Each declared relation with its other names (OBO Typedef id and xrefs,
  // JSON property IRI and shorthand): every name in a group is the same
  // relation.
  std::vector<std::vector<std::string>> relation_names;
  // What the file says about its terms for people (names, definitions,
  // synonyms, xrefs, namespaces, alt_ids, replaced_by, consider), tagged by
  // position in `terms`.
  index::TermTexts texts;

  // The texts of one field of a term, in file order (for tests and tools).
  std::vector<std::string> texts_of(std::uint32_t term, index::TextField field) const {
    std::vector<std::string> found;
    for (std::size_t e = 0; e < texts.size(); ++e)
      if (texts.term[e] == term && texts.field[e] == field) found.emplace_back(texts[e]);
    return found;
  }
  std::string_view text(std::uint32_t slot) const {
    return slot == index::kNoText ? std::string_view() : texts[slot];
  }
};

// "<source>, line N" or, without lines, "<source>, edge S R O": where an
// edge comes from, for messages.
std::string describe_edge(const OntologyGraph& graph, const Edge& edge);

}  // namespace vantrel::ontology
