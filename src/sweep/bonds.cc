// sp2cl: bond placement by geometric skips over the pairs (1,2), (1,3), ...,
// (1,V), (2,3), ..., (V-1,V). Walking row by row with a carry tries exactly
// the pairs at positions S(1), S(1)+S(2), ... of that order, so the walk is
// done on positions: the draws of a pass are a contiguous run of the stream,
// steps are made in batches straight from the generator's buffer, their
// running sum gives the positions, and the (row, column) of each position
// comes from a closed form, with no branch per row end. The stream is then
// advanced by the draws the pass really used. Bonds are stored without a
// branch: the pair is always written and the count moves on only when the
// spins are equal.
#include <algorithm>

#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"
#include "sweep/sweep.h"

namespace cgpotts {

void sp2cl(SweepState& s, Rng& r) {
  const std::int32_t v = s.v;
  if (v < 2) {  // no pairs: the pass draws its first step and stops
    rn(r);
    s.nbonds = 0;
    return;
  }
  const std::int64_t last = static_cast<std::int64_t>(v) * (v - 1) / 2;  // positions 1..last
  const std::int8_t* st = s.st.data();
  std::int64_t nb = 0;
  std::int64_t pos = 0;  // position of the last tried pair
  std::int32_t steps[kStepBatch];
  std::int64_t q[kStepBatch + kLanes];
  std::int32_t ends[2 * (kStepBatch + kLanes)];
  bool end = false;
  while (!end) {
    const int n = std::min<std::int32_t>(upcoming_words(r), kStepBatch);
    step_batch(upcoming(r), n, s.fpb, steps);
    int tried = 0;
    for (; tried < n; ++tried) {
      pos += steps[tried];
      if (pos > last) break;
      q[tried] = pos - 1;
    }
    end = tried < n;
    take_words(r, end ? tried + 1 : n);
    pairs_of_positions(q, tried, v, ends);
    for (int t = 0; t < tried; ++t) __builtin_prefetch(st + ends[2 * t + 1] - 1);

    const std::size_t need = static_cast<std::size_t>(2 * (nb + tried));
    if (s.bond_ends.size() < need)
      s.bond_ends.resize(std::max(need, std::min(s.bond_ends.capacity(), need + 65536)));
    std::int32_t* e = s.bond_ends.data();
    for (int t = 0; t < tried; ++t) {
      const std::int32_t a = ends[2 * t], c = ends[2 * t + 1];
      e[2 * nb] = a;
      e[2 * nb + 1] = c;
      nb += st[a - 1] == st[c - 1];
    }
  }
  s.nbonds = nb;
}

}  // namespace cgpotts
