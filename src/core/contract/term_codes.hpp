// Integer encoding of the terms of two sets, for measures that compare codes
// rather than strings.
#pragma once

#include <tuple>

#include "core/base/types.hpp"

namespace vantrel {

// Encodes the distinct terms of `first` and `second` as the codes 1..n.
// Returns (encoded first, encoded second, code -> term). A code is in both
// encoded sets exactly when its term is in both input sets. Fails when the
// two sets together hold more distinct terms than a TermCode can number.
std::tuple<EncodedTermSet, EncodedTermSet, CodeTable> numericize_sets(
    const TermSet& first, const TermSet& second);

}  // namespace vantrel
