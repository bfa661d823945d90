// Information content from the ontology's shape alone (no corpus), each
// term judged within its namespace when the index has several (N, the
// leaves and the largest depth are then those of the term's namespace;
// descendants and ancestors of another namespace are not counted).
//
//   seco    (Seco et al. 2004)    1 - log|desc(t)| / log N
//   zhou    (Zhou et al. 2008)    k seco(t) + (1 - k) log(depth(t) + 1) / log(D + 1),
//                                 k = 0.5, D the largest depth
//   sanchez (Sanchez et al. 2011) -log2((leaves(t) / |anc(t)| + 1) / (L + 1))
//
// desc(t) and anc(t) include t; depth is the longest path from a root
// (0 at a root); leaves(t) are the leaves at or below t and L all leaves.
// seco and zhou are ratios of logarithms (the base cancels; values from
// 0 to 1); sanchez is in bits. Where a formula divides by zero it gives
// NaN (no IC): seco and zhou in a namespace of one term, zhou where the
// namespace has no edge (D = 0).
#pragma once

#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/index/ic_source.hpp"

namespace vantrel::index {

inline constexpr double kZhouWeight = 0.5;

// The IC of every id of `index` by `method`.
std::vector<double> intrinsic_information_content(const AncestorIndex& index,
                                                  IntrinsicMethod method);

}  // namespace vantrel::index
