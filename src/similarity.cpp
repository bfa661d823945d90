/*
 * Scores two sets by their shared integer codes, so both need one encoding.
 */
#include "similarity.hpp"

namespace vantrel {

double calculate_jaccard_similarity(const EncodedTermSet& first,
                                    const EncodedTermSet& second) {
  return jaccard_index(first, second);
}

}  // namespace vantrel
