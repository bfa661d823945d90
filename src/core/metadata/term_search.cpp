/*
 * Turns an index's names and synonyms into a table of folded labels and ranks the index's terms
 * against a typed text. build_label_table folds each label and lays out three ways in: byte order
 * for prefixes, size order for typos, and a map for whole words. AncestorIndex::search_labels
 * builds that table on first use and keeps it. search_terms folds the query the same way and tries
 * the bands from the highest scores to the lowest, so a later band can add terms but not displace
 * a hit of an earlier one.
 */
#include "core/metadata/term_search.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

#include "core/index/index_derived.hpp"

namespace vantrel::index {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Word bytes: ASCII letters and digits, and every byte of a non-ASCII
// character (names in other scripts keep their words whole).
bool is_word_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

template <class Visit>
void for_each_word(std::string_view text, Visit visit) {
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && !is_word_byte(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && is_word_byte(text[k])) ++k;
    if (k > start) visit(text.substr(start, k - start));
  }
}

constexpr double kBand = 0.25;

// Levenshtein distance of `pattern` (at most 64 bytes, its match masks in
// `masks`) and `text`, or more than `bound` when it exceeds it: Myers' bit
// vectors (Hyyro's form for the whole-string distance), one step a byte,
// stopping once the distance cannot come back under the bound.
std::size_t bounded_distance(const std::array<std::uint64_t, 256>& masks, std::size_t size,
                             std::string_view text, std::size_t bound) {
  // The bit of the last pattern byte, where the distance is read off. A size of 0 or above 64
  // would make the shift undefined, so the caller must pass 1 to 64 bytes.
  const std::uint64_t last = std::uint64_t{1} << (size - 1);
  // Bit i of pv or mv says that the distance grows or shrinks by one when the pattern's prefix
  // gains byte i. Against an empty text it grows at every byte, hence all ones and a starting
  // distance of size.
  std::uint64_t pv = ~std::uint64_t{0};
  std::uint64_t mv = 0;
  std::size_t distance = size;
  for (std::size_t j = 0; j < text.size(); ++j) {
    const std::uint64_t eq = masks[static_cast<unsigned char>(text[j])];
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    if (ph & last) ++distance;
    else if (mh & last) --distance;
    // The 1 shifted in makes the top row grow with each text byte, so extra bytes before a match
    // cost edits. Without it the pattern could start anywhere in the text for free.
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
    const std::size_t left = text.size() - j - 1;
    // Each byte still to come can lower the distance by at most one: with bound 1, distance 4 and
    // 2 bytes left, the best possible end is 2, so the label is given up.
    if (distance > bound + left) return bound + 1;
  }
  return distance;
}

// The typos a text of `size` bytes may hold and still match.
std::size_t typo_bound(std::size_t size) { return size < 4 ? 0 : size < 8 ? 1 : size < 16 ? 2 : 3; }

}  // namespace

// Bits 0 to 25 are the letters, 26 the digits, 27 to 30 the other bytes by value modulo 4. Upper
// case falls among the others, so both texts compared must be folded first.
std::uint32_t letter_mask(std::string_view text) {
  std::uint32_t mask = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') mask |= 1u << (b - 'a');
    else if (b >= '0' && b <= '9') mask |= 1u << 26;
    else mask |= 1u << (27 + b % 4);
  }
  return mask;
}

std::uint64_t pair_mask(std::string_view text) {
  std::uint64_t mask = 0;
  for (std::size_t k = 1; k < text.size(); ++k) {
    const unsigned pair = static_cast<unsigned char>(text[k - 1]) * 31u +
                          static_cast<unsigned char>(text[k]);
    mask |= std::uint64_t{1} << (pair % 64);
  }
  return mask;
}

std::string fold_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (char c : text) {
    if (is_blank(c)) {
      // A run of blanks is only remembered here and written as one space before the next other
      // byte, so runs at either end vanish: "  Left   Hand " becomes "left hand".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

LabelTable build_label_table(const AncestorIndex& index) {
  LabelTable table;
  if (!index.has_metadata()) return table;
  const TermMetadata& meta = index.data().metadata;
  const auto add = [&](TermId term, std::uint32_t text) {
    const std::string folded = fold_label(meta.texts[text]);
    if (folded.empty()) return;
    std::uint32_t words = 0;
    for_each_word(folded, [&](std::string_view) { ++words; });
    table.labels.push_back({static_cast<std::uint32_t>(table.folded.size()),
                            static_cast<std::uint32_t>(folded.size()), words,
                            letter_mask(folded), pair_mask(folded), term, text});
    table.folded += folded;
  };
  for (TermId t = 0; t < index.size(); ++t)
    if (meta.name[t] != kNoText) add(t, meta.name[t]);
  for (TermId t = 0; t < index.size(); ++t)
    for (std::uint64_t k = meta.synonyms.begin(t); k < meta.synonyms.end(t); ++k)
      add(t, meta.synonyms.ids[k]);
  const auto count = static_cast<std::uint32_t>(table.labels.size());
  table.sorted.resize(count);
  for (std::uint32_t k = 0; k < count; ++k) table.sorted[k] = k;
  std::sort(table.sorted.begin(), table.sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto x = table.label(a), y = table.label(b);
    return x != y ? x < y : a < b;
  });
  table.by_size = table.sorted;
  std::stable_sort(table.by_size.begin(), table.by_size.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return table.labels[a].size < table.labels[b].size;
                   });
  const std::uint32_t largest = count == 0 ? 0 : table.labels[table.by_size.back()].size;
  // size_starts[s] becomes the first by_size position of a label of size s or more, with count at
  // largest + 1 as the end. Walking backwards leaves the first position of each size, and the next
  // loop gives unused sizes the start of the next larger one. Sizes 3, 3, 5 give 0 up to size 3, 2
  // for sizes 4 and 5, and 3 for 6, so size 4 spans an empty range.
  table.size_starts.assign(largest + 2, count);
  for (std::uint32_t k = count; k-- > 0;) table.size_starts[table.labels[table.by_size[k]].size] = k;
  for (std::uint32_t s = largest + 1; s-- > 0;)
    table.size_starts[s] = std::min(table.size_starts[s], table.size_starts[s + 1]);
  for (std::uint32_t k = 0; k < count; ++k)
    for_each_word(table.label(k), [&](std::string_view word) {
      auto& list = table.words[std::string(word)];
      // k only rises, so looking at the back is enough to list a label once when it repeats a
      // word, and the list stays ascending for the binary search in search_terms.
      if (list.empty() || list.back() != k) list.push_back(k);
    });
  return table;
}

const LabelTable& AncestorIndex::search_labels() const {
  Derived& derived = *derived_;
  // Searches that arrive together wait for one build. If it throws, the flag stays unset and the
  // next call tries again.
  std::call_once(derived.labels_once, [&] {
    derived.labels = std::make_unique<LabelTable>(build_label_table(*this));
  });
  return *derived.labels;
}

std::vector<SearchHit> search_terms(const AncestorIndex& index, std::string_view text,
                                    std::size_t limit) {
  std::vector<SearchHit> out;
  const std::string query = fold_label(text);
  if (limit == 0 || query.empty() || !index.has_metadata()) return out;
  const LabelTable& table = index.search_labels();
  // The best label of each term met so far.
  absl::flat_hash_map<TermId, std::size_t> best;
  const auto offer = [&](std::uint32_t label, double score) {
    const auto& entry = table.labels[label];
    // best holds positions in out, so out may only grow until the final sort. On an equal score
    // the label offered first stays.
    const auto [it, added] = best.try_emplace(entry.term, out.size());
    if (added) {
      out.push_back({entry.term, score, entry.text});
    } else if (score > out[it->second].score) {
      out[it->second].score = score;
      out[it->second].label = entry.text;
    }
  };
  // Exact and prefix: one bisection into the sorted labels.
  auto from = std::lower_bound(table.sorted.begin(), table.sorted.end(), query,
                               [&](std::uint32_t k, const std::string& q) {
                                 return table.label(k) < q;
                               });
  // Labels starting with the query stand together from here, so the first that does not ends the
  // scan. Query "hand" on label "hand pain" scores 0.5 + 0.25 * 4 / 9, about 0.61.
  for (auto it = from; it != table.sorted.end(); ++it) {
    const std::string_view label = table.label(*it);
    if (!label.starts_with(query)) break;
    offer(*it, label.size() == query.size()
                   ? 1.0
                   : 2 * kBand + kBand * double(query.size()) / double(label.size()));
  }
  // Words: labels holding every word of the text.
  std::vector<std::string_view> words;
  for_each_word(query, [&](std::string_view word) { words.push_back(word); });
  if (!words.empty()) {
    std::vector<const std::vector<std::uint32_t>*> lists;
    for (const std::string_view word : words) {
      const auto found = table.words.find(std::string(word));
      if (found == table.words.end()) {
        lists.clear();
        break;
      }
      lists.push_back(&found->second);
    }
    if (!lists.empty()) {
      std::sort(lists.begin(), lists.end(), [](auto a, auto b) { return a->size() < b->size(); });
      for (const std::uint32_t label : *lists.front()) {
        bool everywhere = true;
        for (std::size_t k = 1; everywhere && k < lists.size(); ++k)
          everywhere = std::binary_search(lists[k]->begin(), lists[k]->end(), label);
        if (!everywhere) continue;
        // The factor 0.999 below keeps a full share just under 0.5, where prefixes begin. The cap
        // at 1 covers a query that repeats a word and so counts more words than the label.
        const double share = double(words.size()) / double(std::max<std::uint32_t>(
                                                        table.labels[label].words, 1));
        offer(label, kBand + 0.999 * kBand * std::min(share, 1.0));
      }
    }
  }
  // Typos: labels of about the text's size within a few edits, only while
  // places are left.
  const std::size_t bound = typo_bound(query.size());
  if (out.size() < limit && bound > 0 && query.size() <= 64) {
    const std::uint32_t query_bytes = letter_mask(query);
    const std::uint64_t query_pairs = pair_mask(query);
    std::array<std::uint64_t, 256> masks{};
    for (std::size_t k = 0; k < query.size(); ++k)
      masks[static_cast<unsigned char>(query[k])] |= std::uint64_t{1} << k;
    const std::size_t largest = table.size_starts.empty() ? 0 : table.size_starts.size() - 2;
    const std::size_t low = query.size() - std::min(query.size(), bound);
    // Clamping to largest keeps high + 1 inside size_starts. When every label is shorter than low,
    // the band is skipped.
    const std::size_t high = std::min(largest, query.size() + bound);
    if (low <= high) {
      for (std::uint32_t k = table.size_starts[low]; k < table.size_starts[high + 1]; ++k) {
        const std::uint32_t label = table.by_size[k];
        const std::uint32_t bytes = table.labels[label].bytes;
        if (static_cast<std::size_t>(std::popcount(bytes & ~query_bytes)) > bound ||
            static_cast<std::size_t>(std::popcount(query_bytes & ~bytes)) > bound ||
            static_cast<std::size_t>(std::popcount(query_pairs & ~table.labels[label].pairs)) >
                2 * bound)
          continue;
        const std::size_t distance =
            bounded_distance(masks, query.size(), table.label(label), bound);
        // Distance 0 is an exact match, already offered at 1.0. For one edit between "haemorrhage"
        // and "hemorrhage" the score is 0.25 * 10 / 11, about 0.23.
        if (distance == 0 || distance > bound) continue;
        const double longer = double(std::max<std::size_t>(query.size(), table.labels[label].size));
        offer(label, kBand * (1.0 - double(distance) / longer));
      }
    }
  }
  std::sort(out.begin(), out.end(), [&](const SearchHit& a, const SearchHit& b) {
    if (a.score != b.score) return a.score > b.score;
    return index.name(a.term) < index.name(b.term);
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace vantrel::index
