// The exact values collect compares with, from the exact finite-size
// values (exact/exact_values.h): by (L, q) the means of the rows that have
// one and the Binder ratio; by (L, q, nw), for q = 2 on graphs small enough,
// the integrated autocorrelation times of the four series sampled every nw
// sweeps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meas/observable_rows.h"

namespace cgpotts::collect {

struct ExactColumns {
  std::array<std::optional<double>, kRows + 1> mean{};  // rows 1..14
  std::optional<double> binder;
  std::array<std::optional<double>, kSeries + 1> tau_int{};  // series 1..4
};

// Nothing when q is not within 1e-6 of a whole number of states, or (L, q)
// is beyond what is computed exactly; the times only with nw >= 1 (nw 0:
// none asked). Results are kept, so asking again is cheap.
std::optional<ExactColumns> exact_columns(std::int32_t l, double q, std::int32_t nw);

// The exact tau_int of series c (1..4) alone, without the rows.
std::optional<double> exact_tau_int(std::int32_t l, double q, std::int32_t nw, int c);

struct ExactKey {
  std::int32_t l = 0;
  double q = 0;
  std::int32_t nw = 0;
};
// Computes the values of every key, so that the calls of exact_columns that
// follow find them ready (and exact_table can write them).
void prepare_exact(const std::vector<ExactKey>& keys);

// The exact values of the keys as a table (DIR/exact.csv), one line per
// value: version, L, q, nw (times only), quantity, exact; each (L, q) and
// (L, q, nw) closed by a line "entries" with its count of values. Only keys
// with values are written, in sorted order.
std::string exact_table(const std::vector<ExactKey>& keys);
// Takes the values of such a table that this version of the program wrote
// and that are whole, so that they are not computed again. Returns the
// number of keys taken; *note says what was left aside, if anything.
int load_exact_table(const std::string& text, std::string* note);

// The Binder ratio's limit V -> infinity where it is known exactly (q = 2:
// Gamma(1/4)^4 / (8 pi^2)).
std::optional<double> binder_limit(double q);

}  // namespace cgpotts::collect
