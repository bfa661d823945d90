// What an ontology file says about its terms for people (name, definition,
// synonyms, namespace, cross-references, obsolescence), kept by the index in
// packed tables: one record per term of the index, in id order, then one per
// obsolete id of the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/packed_tables.hpp"

namespace vantrel::index {

// One term's metadata as a source gives it; empty strings are "not given".
struct TermRecord {
  std::string name;
  std::string definition;
  std::string name_space;
  std::vector<std::string> synonyms;
  std::vector<std::string> alt_ids;
  std::vector<std::string> xrefs;
  std::vector<std::string> replaced_by;
  std::vector<std::string> consider;
};

inline constexpr std::uint32_t kNoNamespace = UINT32_MAX;

struct TermMetadata {
  StringTable obsolete_ids;  // record terms + i is obsolete_ids[i]
  StringTable names;         // by record; "" where the file gives none
  StringTable definitions;
  StringTable namespaces;                   // each distinct namespace once
  std::vector<std::uint32_t> namespace_of;  // by record; kNoNamespace
  StringLists synonyms;
  StringLists alt_ids;
  StringLists xrefs;
  StringLists replaced_by;
  StringLists consider;

  std::size_t records() const noexcept { return names.size(); }
};

// Packs records: those of the terms in the order `order` gives (order[new]
// = position in `records`), then the rest (the obsolete ids') as they come.
TermMetadata pack_metadata(const std::vector<TermRecord>& records, std::span<const TermId> order,
                           const std::vector<std::string>& obsolete_ids);

// The same tables with the first order.size() records renumbered
// (order[new] = old record).
TermMetadata reorder_metadata(const TermMetadata& metadata, std::span<const TermId> order);

// Whether every table has one entry per record (`terms` records for the
// index's terms plus one per obsolete id) and every namespace reference
// is in range.
bool metadata_fits(const TermMetadata& metadata, std::size_t terms);

}  // namespace vantrel::index
