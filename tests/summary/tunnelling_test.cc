// The tunnelling of q = 3, 4: the exact phase weights against a plain sum
// over every occupation vector, the events of hand-made series with a
// hysteresis band, and the ordered share of a series made of the two
// phases.
#include "summary/tunnelling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "exact/exact_values.h"
#include "input/param_line.h"
#include "input/params.h"

namespace cgpotts {
namespace {

double critical_pb(std::int32_t l, std::int32_t q) {
  Params p;
  p.l = l;
  p.q = q;
  derive(p);
  return p.pb;
}

// Every (n_1, ..., n_q) summing to V, weight V!/prod n_s! (1 - pb)^(-N):
// the weight with N above n_div (a half-integer), the total, and the mean
// energy -N/E; and the weight within `half` of a given N.
struct PlainSums {
  long double ordered = 0, total = 0, energy = 0;
};

PlainSums plain_sums(std::int64_t v, int q, double pb, double n_div) {
  PlainSums s;
  const double edges = static_cast<double>(v) * static_cast<double>(v - 1) / 2.0;
  const long double kappa = -std::log1p(-pb);
  // Scaled by the disordered point's weight.
  auto lw = [&](const std::vector<std::int64_t>& n) {
    long double x = std::lgamma(static_cast<double>(v) + 1.0);
    std::int64_t pairs = 0;
    for (std::int64_t k : n) {
      x -= std::lgamma(static_cast<double>(k) + 1.0);
      pairs += k * (k - 1) / 2;
    }
    return std::pair<long double, std::int64_t>{x + kappa * static_cast<long double>(pairs), pairs};
  };
  std::vector<std::int64_t> n(static_cast<std::size_t>(q), 0);
  const long double ref = lw(std::vector<std::int64_t>(static_cast<std::size_t>(q), v / q)).first;
  std::function<void(int, std::int64_t)> rec = [&](int i, std::int64_t left) {
    if (i == q - 1) {
      n[static_cast<std::size_t>(i)] = left;
      const auto [x, pairs] = lw(n);
      const long double w = std::exp(x - ref);
      s.total += w;
      s.energy += w * (-static_cast<long double>(pairs) / edges);
      if (static_cast<double>(pairs) > n_div) s.ordered += w;
      return;
    }
    for (std::int64_t k = 0; k <= left; ++k) {
      n[static_cast<std::size_t>(i)] = k;
      rec(i + 1, left - k);
    }
  };
  rec(0, v);
  return s;
}

// L = 8 and 16 at q = 4, L = 16 at q = 3: the two peaks and the division
// in order, the weights summing to 1, the ordered weight equal to the plain
// sum over every occupation vector on the ordered side, and that sum's
// mean energy equal to the exact row 1 (so both sum the same law).
TEST(Tunnelling, PhaseWeightsAgainstThePlainSum) {
  struct Case {
    std::int32_t l, q;
  };
  for (const Case c : {Case{8, 4}, Case{16, 4}, Case{16, 3}}) {
    const std::int64_t v = static_cast<std::int64_t>(c.l) * c.l;
    const double pb = critical_pb(c.l, c.q);
    std::string err;
    const auto p = phase_weights(v, c.q, pb, &err);
    ASSERT_TRUE(p) << err;
    ASSERT_TRUE(p->two_peaks) << c.l << " " << c.q;
    EXPECT_LT(p->ordered_peak_energy, p->band_ordered);
    EXPECT_LT(p->band_ordered, p->dividing_energy);
    EXPECT_LT(p->dividing_energy, p->band_disordered);
    EXPECT_LT(p->band_disordered, p->disordered_peak_energy);
    EXPECT_NEAR(p->ordered_weight + p->disordered_weight, 1.0, 1e-14);
    const double edges = static_cast<double>(v) * static_cast<double>(v - 1) / 2.0;
    const double n_div = -p->dividing_energy * edges;
    EXPECT_NEAR(n_div - std::floor(n_div), 0.5, 1e-6);  // no configuration on the division
    const PlainSums s = plain_sums(v, c.q, pb, n_div);
    EXPECT_NEAR(p->ordered_weight, static_cast<double>(s.ordered / s.total), 1e-12) << c.l << " " << c.q;
    const ExactValues e = exact_values_for(v, c.q, pb, false, false);
    EXPECT_NEAR(static_cast<double>(s.energy / s.total), e.rows[0].mean, 1e-12) << c.l << " " << c.q;
  }
  std::string err;
  EXPECT_FALSE(phase_weights(64, 2, 0.03, &err));
  EXPECT_FALSE(phase_weights(kPhaseMaxV4 + 1, 4, 0.001, &err));
  EXPECT_NE(err.find("up to"), std::string::npos);
}

TEST(Tunnelling, EventsCrossTheWholeBand) {
  struct Case {
    std::vector<double> e;
    std::int64_t events;
  };
  // Band [-0.5, -0.3]: below it ordered, above it disordered.
  for (const Case& c : std::vector<Case>{
           {{-0.6, -0.2, -0.6, -0.2}, 3},
           {{-0.6, -0.4, -0.35, -0.45, -0.6}, 0},      // noise inside the band
           {{-0.4, -0.4, -0.2, -0.4, -0.6, -0.4}, 1},  // starts inside: the first phase is the first one left
           {{-0.6, -0.31, -0.29, -0.31, -0.49, -0.51}, 2},
           {{}, 0},
       })
    EXPECT_EQ(tunnelling_events(c.e, -0.5, -0.3), c.events);
}

// A series that sits beyond either edge of the band in turn, switching
// with probability 1/50 per sample, with noise on its own side: the events
// are the switches, the ordered share that of the samples on the ordered
// side, and its error that of a telegraph process.
TEST(Tunnelling, ATwoPhaseSeries) {
  const std::int32_t l = 8, q = 4;
  const std::int64_t v = 64;
  const double pb = critical_pb(l, q);
  std::string err;
  const PhaseWeights p = *phase_weights(v, q, pb, &err);
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double jitter = 0.45 * (p.dividing_energy - p.band_ordered);
  std::vector<double> e(100000);
  bool ordered = true;
  std::int64_t switches = 0, at_ordered = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (i > 0 && u(gen) < 0.02) {
      ordered = !ordered;
      ++switches;
    }
    const double centre = ordered ? p.band_ordered - jitter : p.band_disordered + jitter;
    e[i] = centre + (u(gen) - 0.5) * 1.9 * jitter;
    if (ordered) ++at_ordered;
  }
  const Tunnelling t = tunnelling(e, v, q, pb, 2, 1.5);
  ASSERT_TRUE(t.events && t.ordered_fraction && t.ordered_fraction_error);
  EXPECT_EQ(*t.events, switches);
  EXPECT_DOUBLE_EQ(*t.ordered_fraction, static_cast<double>(at_ordered) / 100000.0);
  EXPECT_DOUBLE_EQ(*t.sweeps_between_events, 200000.0 / static_cast<double>(switches));
  // A telegraph process switching with probability a per step has
  // rho(t) = (1 - 2a)^t: tau_int = (1 - a) / (2a) = 24.5, so the share's
  // error is sqrt(2 * 24.5 * 0.25 / 100000) = 0.0111 for a share near 1/2.
  EXPECT_NEAR(*t.ordered_fraction_error, 0.0111, 0.25 * 0.0111);
}

}  // namespace
}  // namespace cgpotts
