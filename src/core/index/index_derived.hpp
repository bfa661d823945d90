// The tables an index derives from its data on first use: navigation
// (children, depths, the transitive reduction when the source gave no
// direct edges, ids by bytes) and the name search. Private to the index.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/metadata/term_search.hpp"

namespace vantrel::index {

// A text of the name search and the record it belongs to.
struct SearchEntry {
  std::uint32_t text;
  std::uint32_t record;
};

struct AncestorIndex::Derived {
  std::once_flag navigation_once;
  IdLists reduction;  // used in place of data().parents when that is empty
  IdLists children;
  std::vector<std::uint32_t> depth;
  std::vector<TermId> byte_order;

  // The name search: (text number, record) pairs sorted by the text (by
  // its ASCII-folded bytes for by_folded), searched by bisection. Eight
  // bytes a text, where hash maps of strings took over a kilobyte a term.
  std::once_flag search_once;
  std::vector<SearchEntry> by_name;
  std::vector<SearchEntry> by_synonym;
  std::vector<SearchEntry> by_folded;  // names and synonyms

  // The folded labels of the term search (term_search.cpp).
  std::once_flag labels_once;
  std::unique_ptr<LabelTable> labels;

  // Wang's semantic values (wang.cpp).
  std::once_flag wang_once;
  WangTable wang;
};

}  // namespace vantrel::index
