// What the sweep benchmarks share: the critical skip scale, a fast sweep's
// state some sweeps after the reset, and the draw counts of a typical sweep.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "rng/rng.h"
#include "sweep/sweep.h"

namespace cgpotts::bench {

inline double critical_fpb(int q, std::int32_t v) {
  const double qd = q;
  const double k = qd <= 2.000001 ? qd : (std::log(qd - 1.0) * (2.0 * (qd - 1.0))) / (qd - 2.0);
  return 1.0 / std::log(1.0 - k / static_cast<double>(v));
}

// The fast sweep's state and stream for v vertices and q states, `warm`
// sweeps after the reset.
struct Warmed {
  SweepState s;
  std::unique_ptr<Rng> r = std::make_unique<Rng>();
  Warmed(std::int32_t v, int q, int warm) {
    allocate(s, v, q, critical_fpb(q, v));
    fill_m_tb(s);
    clear_memory(s);
    set_rng(*r, 1);
    for (int k = 0; k < warm; ++k) markov(s, *r);
  }
};

// The draws of one sweep of w: one per cluster, one per tried pair (and the
// one that ends the walk). The sweep is made on w.
struct Counts {
  std::int64_t clusters, tried;
};
inline Counts sweep_counts(Warmed& w) {
  const std::uint64_t a = stream_position(*w.r);
  cl2sp(w.s, *w.r);
  const std::uint64_t b = stream_position(*w.r);
  sp2cl(w.s, *w.r);
  const std::uint64_t c = stream_position(*w.r);
  return {static_cast<std::int64_t>(b - a), static_cast<std::int64_t>(c - b - 1)};
}

}  // namespace cgpotts::bench
