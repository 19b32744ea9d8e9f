// Helpers of the sweep tests: critical skip scales, a scripted stream and a
// comparison of the fast state with the plain one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "rng/literal_rng.h"
#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/literal_sweep.h"
#include "sweep/sweep.h"

namespace cgpotts::testing {

// fpb = 1/ln(1 - K/V) at the critical coupling of q states.
inline double critical_fpb(int q, std::int32_t v) {
  const double qd = q;
  const double k = qd <= 2.000001 ? qd : (std::log(qd - 1.0) * (2.0 * (qd - 1.0))) / (qd - 2.0);
  return 1.0 / std::log(1.0 - k / static_cast<double>(v));
}

// The buffer word that rn turns into u (u a multiple of 2^-32 below 1).
inline std::int32_t word_of(double u) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(u * 0x1p32) - 2147483648LL);
}

// A draw that gives the step `step` for this fpb.
inline double draw_for_step(std::int32_t step, double fpb) {
  double u = std::exp((step - 0.5) / fpb);
  u = std::round(u * 0x1p32) * 0x1p-32;
  EXPECT_EQ(exact_step(u, fpb), step);
  return u;
}

// A stream that hands out exactly `values` (fewer than 9999), then refills.
inline std::unique_ptr<Rng> scripted(const std::vector<double>& values) {
  auto r = std::make_unique<Rng>();
  set_rng(*r, 1);
  r->nrefill = 1;
  r->nrannr = 0;
  for (std::size_t k = 0; k < values.size(); ++k) r->irn[k] = word_of(values[k]);
  return r;
}

// The per-vertex lists that the bonds make when put into both ends' lists
// in walk order, as the plain placement does.
inline std::vector<std::vector<std::int32_t>> lists_of(const SweepState& s) {
  std::vector<std::vector<std::int32_t>> l(s.v + 1);
  for (std::int64_t b = 0; b < s.nbonds; ++b) {
    const std::int32_t a = s.bond_ends[2 * b], c = s.bond_ends[2 * b + 1];
    l[a].push_back(c);
    l[c].push_back(a);
  }
  return l;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Everything a sweep leaves, fast against plain.
inline void expect_same(const SweepState& f, literal::LiteralSweep& l, const char* where) {
  for (std::int32_t i = 0; i < f.v; ++i) ASSERT_EQ(f.st[i], l.st[i]) << where << " spin of " << i + 1;
  const auto lists = lists_of(f);
  for (std::int32_t i = 1; i <= f.v; ++i) {
    ASSERT_EQ(static_cast<std::int32_t>(lists[i].size()), l.nbv[i - 1]) << where << " bonds at " << i;
    for (std::int32_t k = 1; k <= l.nbv[i - 1]; ++k) ASSERT_EQ(lists[i][k - 1], l.bv_at(i, k)) << where;
  }
  ASSERT_EQ(f.occbndcl, l.occbndcl) << where;
  ASSERT_EQ(f.lnksp, l.lnksp) << where;
  ASSERT_EQ(f.altspsz, l.altspsz) << where;
  for (int k = 1; k <= 2; ++k) ASSERT_TRUE(same_bits(f.szcl[k], l.szcl[k])) << where << " szcl " << k;
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(same_bits(f.m1[k], l.m1[k])) << where << " m1 " << k;
}

// The fast and the plain sweep state of one graph at the critical coupling,
// each with its own stream from the same seed, ready for their first sweep.
struct SideBySide {
  SideBySide(std::int32_t l, std::int32_t q, std::int32_t seed, std::int32_t slots)
      : v(l * l), fpb(critical_fpb(q, v)), rf(std::make_unique<Rng>()), rl(std::make_unique<literal::LiteralRng>()) {
    allocate(fast, v, q, fpb);
    fill_m_tb(fast);
    clear_memory(fast);
    set_rng(*rf, seed);
    literal::allocate(plain, v, q, fpb, 0, slots);
    literal::fill_m_tb(plain);
    literal::clear_memory(plain);
    literal::set_rng(*rl, seed);
  }
  std::int32_t v;
  double fpb;
  SweepState fast;
  std::unique_ptr<Rng> rf;
  literal::LiteralSweep plain;
  std::unique_ptr<literal::LiteralRng> rl;
};

}  // namespace cgpotts::testing
