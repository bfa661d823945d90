// Empirical p-values against sorted random scores, and Benjamini-Hochberg
// q-values: the arithmetic of a ranking's significance, kept apart from how
// the random scores were drawn.
#pragma once

#include <cstddef>
#include <span>

namespace vantrel::stats {

// For each target t: (k + 1) / (samples + 1), k the scores of row t of
// `sorted` (targets x samples, each row ascending, no NaN) at or above
// observed[t]; NaN where observed[t] is NaN. `out` holds one value per
// target.
void empirical_p_values(std::span<const double> sorted, std::size_t samples,
                        std::span<const double> observed, std::span<double> out);

// q_(i) = min over j >= i of max(p_(j), p_(j) m / j), capped at 1, over
// the p-values in ascending order (ties in input order), m counting those
// that are not NaN; a NaN p-value gives a NaN q-value. The max only undoes
// rounding (p m / j >= p exactly), so no q-value is below its p-value. `q`
// has p's length.
void benjamini_hochberg(std::span<const double> p, std::span<double> q);

}  // namespace vantrel::stats
