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

// A source's texts about its terms, in the order read, each tagged with
// the source's term number and its field: one arena rather than a string
// per text. Single-valued fields are chosen by TextSlots; entries of those
// fields that no slot names are ignored.
enum class TextField : std::uint8_t {
  kName, kDefinition, kNamespace, kSynonym, kXref, kConsider, kAltId, kReplacedBy
};
inline constexpr std::uint32_t kNoText = UINT32_MAX;

struct TermTexts {
  StringTable texts;
  std::vector<std::uint32_t> term;
  std::vector<TextField> field;

  std::size_t size() const noexcept { return term.size(); }
  std::string_view operator[](std::size_t i) const noexcept { return texts[i]; }
  // Adds a text and returns its number.
  std::uint32_t add(std::uint32_t of, TextField kind, std::string_view text) {
    texts.push_back(text);
    term.push_back(of);
    field.push_back(kind);
    return static_cast<std::uint32_t>(term.size() - 1);
  }
  // Adds the bytes appended to texts.bytes_ since `begin` as one text.
  std::uint32_t close(std::uint32_t of, TextField kind) {
    texts.ends_.push_back(texts.bytes_.size());
    term.push_back(of);
    field.push_back(kind);
    return static_cast<std::uint32_t>(term.size() - 1);
  }
};

// A source term's single-valued texts (numbers in TermTexts, or kNoText).
struct TextSlots {
  std::uint32_t name = kNoText;
  std::uint32_t definition = kNoText;
  std::uint32_t name_space = kNoText;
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

// Packs the records of a source: record i describes source term
// `sources[i]`; the first order.size() records are renumbered (order[new] =
// old record), the rest (the obsolete ids' records) keep their places.
TermMetadata pack_metadata(const TermTexts& texts, const std::vector<TextSlots>& slots,
                           const std::vector<std::uint32_t>& sources,
                           std::span<const TermId> order,
                           const std::vector<std::string>& obsolete_ids);

// The same tables with the first order.size() records renumbered
// (order[new] = old record).
TermMetadata reorder_metadata(const TermMetadata& metadata, std::span<const TermId> order);

// Whether every table has one entry per record (`terms` records for the
// index's terms plus one per obsolete id) and every namespace reference
// is in range.
bool metadata_fits(const TermMetadata& metadata, std::size_t terms);

}  // namespace vantrel::index
