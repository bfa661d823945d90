// Term measures defined by the most informative common ancestor (MICA) of a
// pair: each combines IC(a), IC(b) and IC(MICA) (0.0 when the pair has no
// common candidate ancestor). A batch kernel is a template over one of these
// value types, so each measure's arithmetic is written once and every path
// (single pair, row scorer, bitset fill) gives the same bits.
#pragma once

namespace vantrel::index {

// IC of the MICA. Adding +0.0 turns an IC of -0.0 (a term every occurrence
// reaches) into 0.0, the value a search for the largest IC starting at 0.0
// gives.
struct ResnikValue {
  double operator()(double /*ic_a*/, double /*ic_b*/, double mica_ic) const noexcept {
    return mica_ic + 0.0;
  }
};

// 2 IC(MICA) / (IC(a) + IC(b)); NaN where either IC is missing or both are 0.
struct LinValue {
  double operator()(double ic_a, double ic_b, double mica_ic) const noexcept {
    return 2.0 * (mica_ic + 0.0) / (ic_a + ic_b);
  }
};

}  // namespace vantrel::index
