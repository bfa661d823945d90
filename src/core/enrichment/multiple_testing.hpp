// Corrections of many p-values for being tested together.
#pragma once

#include <span>

namespace vantrel::enrichment {

enum class Correction {
  kNone,                // q = p
  kBonferroni,          // min(1, m p)
  kHolm,                // step-down Bonferroni (Holm 1979)
  kBenjaminiHochberg,   // false discovery rate (Benjamini & Hochberg 1995)
};

// The corrected value of each p-value of `p` (none NaN), in `q` (p's
// length), m = p.size(). Holm: over the p-values in ascending order (ties
// in input order), q_(i) = max over j <= i of min(1, (m - j + 1) p_(j)).
void correct_p_values(std::span<const double> p, Correction correction, std::span<double> q);

}  // namespace vantrel::enrichment
