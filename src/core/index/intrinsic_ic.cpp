#include "core/index/intrinsic_ic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/metadata/namespaces.hpp"

namespace vantrel::index {
namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Per term, what the formulas read, all within the term's namespace.
struct Shape {
  NamespaceGroups groups;
  std::vector<std::uint64_t> terms;       // by group
  std::vector<std::uint64_t> leaves;      // by group
  std::vector<std::uint32_t> max_depth;   // by group
  std::vector<std::uint64_t> descendants; // by id, the term included
  std::vector<std::uint64_t> leaves_below;  // by id, the term itself if a leaf
  std::vector<std::uint64_t> ancestors;   // by id, the term included
};

// Descendants are the inverse of the ancestor lists, so one pass over the
// lists counts every term's descendants (what descendants() walks to, one
// term at a time), and a second its leaves: a leaf is a term with no
// descendant of its namespace but itself.
Shape shape_of(const AncestorIndex& index, bool with_depth) {
  Shape shape;
  shape.groups = namespace_groups(index);
  const auto& group = shape.groups.of;
  const std::size_t count = index.size();
  shape.terms.assign(shape.groups.count, 0);
  shape.leaves.assign(shape.groups.count, 0);
  shape.max_depth.assign(shape.groups.count, 0);
  shape.descendants.assign(count, 0);
  shape.leaves_below.assign(count, 0);
  shape.ancestors.assign(count, 0);
  // A closure table need not list a term among its own ancestors, so the
  // term itself is counted apart.
  for (TermId t = 0; t < count; ++t) {
    ++shape.terms[group[t]];
    ++shape.descendants[t];
    ++shape.ancestors[t];
    for (const TermId a : index.ancestors(t))
      if (a != t && group[a] == group[t]) {
        ++shape.descendants[a];
        ++shape.ancestors[t];
      }
  }
  for (TermId t = 0; t < count; ++t) {
    if (shape.descendants[t] != 1) continue;
    ++shape.leaves[group[t]];
    ++shape.leaves_below[t];
    for (const TermId a : index.ancestors(t))
      if (a != t && group[a] == group[t]) ++shape.leaves_below[a];
  }
  if (with_depth)
    for (TermId t = 0; t < count; ++t)
      shape.max_depth[group[t]] = std::max(shape.max_depth[group[t]], index.depth(t));
  return shape;
}

// 1 - log d / log n: 0.0 for d = n (never -0.0: 1 - 1 is +0.0), NaN for
// n = 1.
double seco(std::uint64_t descendants, std::uint64_t terms) {
  if (terms <= 1) return kUndefined;
  const double ratio = std::log2(static_cast<double>(descendants)) /
                       std::log2(static_cast<double>(terms));
  return std::max(0.0, 1.0 - ratio);
}

}  // namespace

std::vector<double> intrinsic_information_content(const AncestorIndex& index,
                                                  IntrinsicMethod method) {
  const Shape shape = shape_of(index, method == IntrinsicMethod::kZhou);
  const auto& group = shape.groups.of;
  std::vector<double> ic(index.size(), kUndefined);
  for (TermId t = 0; t < index.size(); ++t) {
    const std::uint32_t g = group[t];
    switch (method) {
      case IntrinsicMethod::kSeco:
        ic[t] = seco(shape.descendants[t], shape.terms[g]);
        break;
      case IntrinsicMethod::kZhou: {
        const std::uint32_t deepest = shape.max_depth[g];
        if (deepest == 0) break;  // log(1) / log(1)
        const double depth_part = std::log2(static_cast<double>(index.depth(t)) + 1.0) /
                                  std::log2(static_cast<double>(deepest) + 1.0);
        ic[t] = kZhouWeight * seco(shape.descendants[t], shape.terms[g]) +
                (1.0 - kZhouWeight) * depth_part;
        break;
      }
      case IntrinsicMethod::kSanchez: {
        const double share =
            (static_cast<double>(shape.leaves_below[t]) / static_cast<double>(shape.ancestors[t]) +
             1.0) /
            (static_cast<double>(shape.leaves[g]) + 1.0);
        // + 0.0 turns the -0.0 of a share of 1 into 0.0.
        ic[t] = -std::log2(share) + 0.0;
        break;
      }
    }
  }
  return ic;
}

}  // namespace vantrel::index
