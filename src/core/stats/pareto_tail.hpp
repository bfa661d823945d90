// The upper tail of a sample of random scores as a generalized Pareto
// distribution, so that a p-value can go below 1 / samples: the
// exceedances over a high threshold are fitted (Zhang and Stephens' estimator)
// and the fit kept only where an Anderson-Darling test accepts it
// (Knijnenburg et al. 2009, "Fewer permutations, more accurate P-values").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel::stats {

// The generalized Pareto distribution of an excess y >= 0:
// S(y) = (1 + shape y / scale)^(-1 / shape), exp(-y / scale) at shape 0;
// a negative shape ends the support at y = -scale / shape.
struct ParetoFit {
  double shape = 0.0;
  double scale = 0.0;
};

// Zhang and Stephens' (2009) estimate from excesses, ascending, all > 0:
// the posterior mean of theta = -shape / scale over a grid of
// 20 + floor(sqrt(n)) points weighted by the profile likelihood, then
// shape = mean(log1p(-theta y)) and scale = -shape / theta. Defined for every
// shape (where maximum likelihood may not exist) and O(n sqrt(n)).
// Returns scale 0 when the excesses cannot be fitted (fewer than 2, or all
// alike).
ParetoFit fit_pareto(std::span<const double> excesses);

// log S(y) of the fit; -inf at and beyond a finite end of the support.
double log_pareto_survival(double excess, ParetoFit fit);

// The Anderson-Darling statistic of ascending excesses against the fit:
// A2 = -n - (1/n) sum (2i - 1) (log F(y_i) + log S(y_(n+1-i))); +inf where
// a probability is 0 or 1.
double anderson_darling(std::span<const double> excesses, ParetoFit fit);

// The 5% point of A2 for a fit whose parameters were estimated from the
// data, interpolated in the shape (Choulakian and Stephens 2001, table 2;
// shapes beyond the table take its nearest row).
double anderson_darling_critical(double shape);

// A sample's fitted tail: scores above `threshold` exceed it with
// probability exceedances / samples, and by y with probability S(y) of `fit`
// given that. exceedances == 0: no fit was accepted.
struct ParetoTail {
  double threshold = 0.0;
  ParetoFit fit;
  std::uint32_t exceedances = 0;
};

// How many of the top scores the search starts with, the least it tries,
// and its step: Knijnenburg et al.'s choice.
inline constexpr std::size_t kMostExceedances = 250;
inline constexpr std::size_t kLeastExceedances = 50;
inline constexpr std::size_t kExceedanceStep = 10;
inline constexpr double kLeastTailShape = -0.05;

// Fits the tail of a sample of `samples` scores from its top scores `top`,
// ascending (the largest last; at least kMostExceedances + 1 of them for the
// full search). Tries 250, 240, ... 50 exceedances, the threshold midway
// between the last exceedance and the score below it (skipped where the two
// are tied), and keeps the first fit the Anderson-Darling test accepts.
// The tail kept has a shape of at least kLeastTailShape (the scale then from
// the mean excess, scale = mean (1 - shape)): a bounded fit's end of support
// is its least certain part, and random similarity scores land beyond it.
// On HPO with Resnik and FunSimAvg, fits of shape near -0.15 put scores that
// 1 in 100,000 random queries reach beyond their end (p-values 100 times too
// small); floored at -0.05 most land within a factor of 2.
ParetoTail fit_tail(std::span<const float> top, std::size_t samples);

// The tail p-value of `score` (> tail.threshold): exceedances / samples
// times S(score - threshold), never below tail_floor(samples).
double pareto_tail_p_value(const ParetoTail& tail, std::size_t samples, double score);

// Extrapolation has a limit: a fitted tail is not trusted more than 1,000
// times below the samples' own resolution, 1e-3 / (samples + 1) (1e-7 for
// 10,000 samples). A score at or beyond the end of a bounded fit (shape < 0)
// gets this floor: the end is an estimate, and fresh random scores do land
// beyond it.
double tail_floor(std::size_t samples);

}  // namespace vantrel::stats
