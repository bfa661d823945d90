#include "core/contract/term_codes.hpp"

#include <limits>
#include <string_view>

#include "core/base/failure.hpp"

namespace vantrel {

std::tuple<EncodedTermSet, EncodedTermSet, CodeTable> numericize_sets(
    const TermSet& first, const TermSet& second) {
  const std::size_t upper_bound = first.size() + second.size();
  if (upper_bound > static_cast<std::size_t>(std::numeric_limits<TermCode>::max())) {
    // Only reachable when the union may overflow the code range; count it.
    std::size_t distinct = first.size();
    for (const auto& term : second) distinct += first.contains(term) ? 0 : 1;
    if (distinct > static_cast<std::size_t>(std::numeric_limits<TermCode>::max()))
      fail("too many distinct terms to encode as 32-bit codes");
  }

  // Codes of the first set's terms, looked up by view while the second set
  // is encoded, so no union of copies is built.
  absl::flat_hash_map<std::string_view, TermCode, TermHash, TermEqual> code_of;
  code_of.reserve(first.size());
  CodeTable codes;
  codes.reserve(upper_bound);
  EncodedTermSet encoded_first;
  encoded_first.reserve(first.size());
  EncodedTermSet encoded_second;
  encoded_second.reserve(second.size());

  TermCode next = 0;
  for (const auto& term : first) {
    ++next;
    code_of.emplace(term, next);
    codes.emplace(next, term);
    encoded_first.insert(next);
  }
  for (const auto& term : second) {
    if (auto it = code_of.find(term); it != code_of.end()) {
      encoded_second.insert(it->second);
    } else {
      ++next;
      codes.emplace(next, term);
      encoded_second.insert(next);
    }
  }
  return {std::move(encoded_first), std::move(encoded_second), std::move(codes)};
}

}  // namespace vantrel
