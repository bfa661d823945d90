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

#include "core/metadata/packed_tables.hpp"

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
  // Takes the last text back.
  void pop_back() {
    texts.ends_.pop_back();
    texts.bytes_.resize(texts.ends_.empty() ? 0 : texts.ends_.back());
    term.pop_back();
    field.pop_back();
  }
  // Adds the bytes appended to texts.bytes_ since the last text as one.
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

// Lists of text numbers, one list per record: list r is ids [ends[r-1],
// ends[r]).
struct TextLists {
  std::vector<std::uint64_t> ends;
  std::vector<std::uint32_t> ids;

  std::uint64_t begin(std::size_t r) const noexcept { return r == 0 ? 0 : ends[r - 1]; }
  std::uint64_t end(std::size_t r) const noexcept { return ends[r]; }
};

// The index's metadata: the source's texts as read (one arena, kept whole
// rather than copied apart), and per record the numbers of its texts.
struct TermMetadata {
  StringTable texts;
  StringTable obsolete_ids;  // record terms + i is obsolete_ids[i]
  std::vector<std::uint32_t> name;  // by record: a text number or kNoText
  std::vector<std::uint32_t> definition;
  std::vector<std::uint32_t> name_space;
  TextLists synonyms;
  TextLists alt_ids;
  TextLists xrefs;
  TextLists replaced_by;
  TextLists consider;

  std::size_t records() const noexcept { return name.size(); }
  std::string_view text(std::uint32_t number) const noexcept {
    return number == kNoText ? std::string_view() : texts[number];
  }
  // Entry k of a list (k from list.begin(r) to list.end(r)).
  std::string_view item(const TextLists& list, std::uint64_t k) const noexcept {
    return texts[list.ids[k]];
  }
};

// Packs the records of a source: record i describes source term
// `sources[i]`; the first order.size() records are renumbered (order[new] =
// old record), the rest (the obsolete ids' records) keep their places.
// The texts' arena moves into the result.
TermMetadata pack_metadata(TermTexts&& texts, const std::vector<TextSlots>& slots,
                           const std::vector<std::uint32_t>& sources,
                           std::span<const TermId> order,
                           const std::vector<std::string>& obsolete_ids);

// The same tables with the first order.size() records renumbered
// (order[new] = old record).
TermMetadata reorder_metadata(const TermMetadata& metadata, std::span<const TermId> order);

// Whether every table has one entry per record (`terms` records for the
// index's terms plus one per obsolete id) and every text number is in
// range.
bool metadata_fits(const TermMetadata& metadata, std::size_t terms);

}  // namespace vantrel::index
