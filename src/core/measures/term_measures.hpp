// The term-pair measures built on the most informative common ancestor (MICA)
// and on the IC of the two terms' ancestors, each written once as a function
// of the few numbers it reads, so a single call and the row-at-a-time kernel
// (RowScorer in set_methods.hpp) give the same bits.
//
// IC is in bits everywhere; a term without IC makes every measure that reads
// its IC NaN, as lin is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

// 2 r / (IC(a) + IC(b)), r the MICA's IC; NaN when either IC is missing or
// both are 0.
inline double lin_of(double mica_ic, double ic_a, double ic_b) noexcept {
  return 2.0 * mica_ic / (ic_a + ic_b);
}

// IC(a) + IC(b) - 2 r in bits; 0.0 for a term against itself.
inline double jiang_conrath_distance_of(double mica_ic, double ic_a, double ic_b,
                                        bool same) noexcept {
  if (same && !std::isnan(ic_a)) return 0.0;
  return ic_a + ic_b - 2.0 * mica_ic;
}

// 1 / (1 + d ln 2): the distance taken in natural-log units.
inline double jiang_conrath_of(double distance) noexcept {
  return 1.0 / (1.0 + distance * std::numbers::ln2);
}

// Lin x (1 - p(MICA)), p = 2^-r the MICA's share of items.
inline double relevance_of(double lin, double mica_ic) noexcept {
  return lin * (1.0 - std::exp2(-mica_ic));
}

// Lin x (1 - 1 / (1 + r)) with r in natural-log units.
inline double ic_coefficient_of(double lin, double mica_ic) noexcept {
  return lin * (1.0 - 1.0 / (1.0 + mica_ic * std::numbers::ln2));
}

// IC summed over the common ancestors / over the union of both ancestor
// sets, from each term's sum and the common sum; 1.0 for a term against
// itself, 0.0 when the union has no IC.
inline double graphic_of(double sum_a, double sum_b, double common, bool same) noexcept {
  if (same) return 1.0;
  const double either = sum_a + sum_b - common;
  if (!(either > 0.0)) return 0.0;
  return common / either;
}

// sqrt(semantic Jaccard x Resnik).
inline double phenodigm_of(double semantic_jaccard, double mica_ic) noexcept {
  return std::sqrt(semantic_jaccard * mica_ic);
}

// Whether a common ancestor x of a and b is in both terms' Wang DAGs, given
// S_a(x) and S_b(x): it is in t's DAG when t reaches it over weighted edges
// (S_t(x) > 0); an ancestor reached only over edges of a relation without a
// weight is not.
inline bool in_both_dags(double value_a, double value_b) noexcept {
  return value_a > 0.0 && value_b > 0.0;
}

// Wang et al. 2007 from the two terms' semantic values: `common` sums
// S_a(x) + S_b(x) over the ancestors x in both terms' DAGs (in_both_dags),
// in id order, sum_a and
// sum_b are SV(a) and SV(b) (each at least 1.0, S_t(t) being 1); 1.0 for a
// term against itself, 0.0 without a common ancestor.
inline double wang_of(double common, double sum_a, double sum_b, bool same) noexcept {
  if (same) return 1.0;
  return common / (sum_a + sum_b);
}

// The MICA-based measures as values of (IC(a), IC(b), IC(MICA)) for the
// bitset kernel (mica_fill.hpp), which knows no term ids: a term against
// itself is set afterwards by same_term_value where that differs.
struct JiangConrathDistanceValue {
  double operator()(double ic_a, double ic_b, double mica_ic) const noexcept {
    return jiang_conrath_distance_of(mica_ic + 0.0, ic_a, ic_b, false);
  }
};
struct JiangConrathValue {
  double operator()(double ic_a, double ic_b, double mica_ic) const noexcept {
    return jiang_conrath_of(jiang_conrath_distance_of(mica_ic + 0.0, ic_a, ic_b, false));
  }
};
// The fill passes each row a copy and meets the cells of one MICA in a run,
// so the factor 1 - 2^-r of the last MICA is kept: the same expression as
// relevance_of, computed once per run.
struct RelevanceValue {
  double operator()(double ic_a, double ic_b, double mica_ic) const noexcept {
    const double r = mica_ic + 0.0;
    if (!(r == last_ic)) {
      last_ic = r;
      last_factor = 1.0 - std::exp2(-r);
    }
    return lin_of(r, ic_a, ic_b) * last_factor;
  }
  mutable double last_ic = std::numeric_limits<double>::quiet_NaN();
  mutable double last_factor = 0.0;
};
struct IcCoefficientValue {
  double operator()(double ic_a, double ic_b, double mica_ic) const noexcept {
    return ic_coefficient_of(lin_of(mica_ic + 0.0, ic_a, ic_b), mica_ic + 0.0);
  }
};

// An IC as a summand: terms without IC add nothing.
inline double ic_summand(double ic) noexcept { return std::isnan(ic) ? 0.0 : ic; }

inline bool lists_itself(const AncestorIndex& index, TermId term) noexcept {
  const auto list = index.ancestors(term);
  return std::binary_search(list.begin(), list.end(), term);
}

// Sum of the IC of a term's ancestors in id order, then of the term itself
// when its list leaves it out: GraphIC counts each term its own ancestor.
inline double ancestor_ic_sum(const AncestorIndex& index, TermId term) noexcept {
  double sum = 0.0;
  for (const TermId id : index.ancestors(term)) sum += ic_summand(index.information_content(id));
  if (!lists_itself(index, term)) sum += ic_summand(index.information_content(term));
  return sum;
}

// The IC of what two distinct terms share when each counts as its own
// ancestor: the listed common ancestors in id order, plus (as one sum, so
// the result does not depend on the argument order) each term that its own
// list leaves out and the other's list holds.
inline double common_ancestor_ic_sum(const AncestorIndex& index, TermId a, TermId b) noexcept {
  const auto first = index.ancestors(a);
  const auto second = index.ancestors(b);
  double sum = 0.0;
  auto i = first.begin();
  auto j = second.begin();
  while (i != first.end() && j != second.end()) {
    if (*i == *j) {
      sum += ic_summand(index.information_content(*i));
      ++i;
      ++j;
    } else if (*i < *j) {
      ++i;
    } else {
      ++j;
    }
  }
  const double a_extra =
      !lists_itself(index, a) && std::binary_search(second.begin(), second.end(), a)
          ? ic_summand(index.information_content(a))
          : 0.0;
  const double b_extra =
      !lists_itself(index, b) && std::binary_search(first.begin(), first.end(), b)
          ? ic_summand(index.information_content(b))
          : 0.0;
  return sum + (a_extra + b_extra);
}

}  // namespace vantrel::index
