// The search a person types into: the live terms whose names or synonyms
// best match a text, ranked by how they match (the whole label, its start,
// its words, or the whole label with a few typos).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

// One match: the term, its score in [0, 1] (exact 1.0; the kinds of match
// in bands of 0.25: prefix above 0.5, words above 0.25, typos below), and
// the label it matched (a text number of the metadata).
struct SearchHit {
  TermId term;
  double score;
  std::uint32_t label;
};

// Every live term's name and synonyms, folded (ASCII letters lower case,
// blanks tidied), derived once per index (AncestorIndex::search_labels).
struct LabelTable {
  struct Label {
    std::uint32_t begin;   // into folded
    std::uint32_t size;
    std::uint32_t words;   // how many words it holds
    std::uint32_t bytes;   // which kinds of byte it holds (letter_mask)
    std::uint64_t pairs;   // which pairs of bytes it holds (pair_mask)
    TermId term;
    std::uint32_t text;    // the metadata's text number
  };
  std::string folded;
  std::vector<Label> labels;                 // names first, then synonyms
  std::vector<std::uint32_t> sorted;         // label numbers by folded bytes
  std::vector<std::uint32_t> by_size;        // label numbers by size
  std::vector<std::uint32_t> size_starts;    // by_size position of each size, and the end
  absl::flat_hash_map<std::string, std::vector<std::uint32_t>> words;  // word -> labels, ascending

  std::string_view label(std::uint32_t k) const noexcept {
    return std::string_view(folded).substr(labels[k].begin, labels[k].size);
  }
};

LabelTable build_label_table(const AncestorIndex& index);

// One bit per ASCII letter, one for digits, four for other bytes: a text
// with k edits from another differs from it in at most k of these bits
// either way, a bound checked before the edit distance.
std::uint32_t letter_mask(std::string_view text);

// Adjacent byte pairs hashed to 64 bits: an edit takes at most two pairs of
// a text away, so a text with k edits from another lacks at most 2k of
// its bits.
std::uint64_t pair_mask(std::string_view text);

// `text` folded as the labels are.
std::string fold_label(std::string_view text);

// The best `limit` terms for `text`, best first, ties by id bytes; each
// term once, with its best label (names before synonyms on a tie). Empty
// for an index without metadata or a text without letters. A search reads
// at most the labels of each band it reaches, so it needs no stop poll:
// a typo band is tried only while the earlier bands leave places free, and
// only over labels of about the text's size (texts longer than 64 bytes
// get no typo band).
std::vector<SearchHit> search_terms(const AncestorIndex& index, std::string_view text,
                                    std::size_t limit);

}  // namespace vantrel::index
