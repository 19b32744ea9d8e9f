// cl2sp: the clusters of the previous bonds and their new states, and markov.
//
// Only the connectivity of the bonds matters to what a sweep leaves: the
// clusters are opened in increasing order of their lowest vertex (one draw
// each, at that moment), and the sums are added cluster by cluster in that
// order. A union-find over the bond ends whose root is always the lowest
// vertex gives exactly that: every non-root points to a lower vertex, so one
// scan j = 1..V meets each root before the rest of its cluster, and a vertex
// takes its state from its parent, which the scan has already recoloured.
#include <algorithm>
#include <cmath>

#include "sweep/sweep.h"

namespace cgpotts {
namespace {

// Root of x, with path halving (parents only ever move to lower vertices).
inline std::int32_t find_root(std::int32_t* parent, std::int32_t x) {
  for (;;) {
    const std::int32_t p = parent[x];
    if (p < 0) return x;
    const std::int32_t g = parent[p];
    if (g < 0) return p;
    parent[x] = g;
    x = g;
  }
}

}  // namespace

void cl2sp(SweepState& s, Rng& r) {
  const std::int32_t v = s.v;
  const std::int32_t m = s.m;
  std::int32_t* parent = s.parent.data();
  std::int8_t* st = s.st.data();

  // The bonds, in walk order; the far end's entry is fetched some bonds
  // ahead, since it is a random vertex (the near end moves row by row).
  constexpr std::int64_t kAhead = 16;
  const std::int32_t* e = s.bond_ends.data();
  const std::int64_t nb = s.nbonds;
  for (std::int64_t b = 0; b < nb; ++b) {
    if (b + kAhead < nb) __builtin_prefetch(parent + e[2 * (b + kAhead) + 1] - 1, 1);
    std::int32_t ra = find_root(parent, e[2 * b] - 1);
    std::int32_t rc = find_root(parent, e[2 * b + 1] - 1);
    if (ra == rc) continue;
    if (ra > rc) std::swap(ra, rc);
    parent[ra] += parent[rc];  // sizes, stored negated
    parent[rc] = ra;
  }

  // The scan, block by block without a branch per vertex: a root takes the
  // next buffer word as its draw, floor(m u) = (m k) >> 32 for u = k 2^-32
  // (m u is exact, so this is the same integer), and is listed with its size
  // and state; any other vertex copies the state of its parent, which lies
  // below it and so is already recoloured. The listed roots then add their
  // sums in scan order. A block never holds more vertices than there are
  // words left in the buffer, so it never runs out of draws.
  constexpr std::int32_t kBlock = 512;
  std::uint32_t roots[kBlock];  // size << 2 | state
  const double dv = static_cast<double>(v);
  const std::uint64_t mu = static_cast<std::uint64_t>(m);
  double sz1 = 0.0, sz2 = 0.0;
  double m1[4] = {0.0, 0.0, 0.0, 0.0};
  std::int64_t count[4] = {0, 0, 0, 0};
  std::int32_t j = 0;
  while (j < v) {
    const std::int32_t avail = upcoming_words(r);
    const std::int32_t* w = upcoming(r);
    const std::int32_t jend = j + std::min({kBlock, avail, v - j});
    std::int32_t nr = 0;
    for (; j < jend; ++j) {
      const std::int32_t p = parent[j];
      parent[j] = -1;  // ready for the next sweep
      const bool root = p < 0;
      const std::uint64_t k = static_cast<std::uint32_t>(w[nr]) ^ 0x80000000u;
      const std::uint32_t ns = static_cast<std::uint32_t>((mu * k) >> 32);
      const std::int8_t inherited = st[root ? j : p];
      st[j] = root ? static_cast<std::int8_t>(ns) : inherited;
      roots[nr] = (static_cast<std::uint32_t>(-p) << 2) | ns;
      nr += root;
    }
    take_words(r, nr);
    for (std::int32_t t = 0; t < nr; ++t) {
      const std::int32_t size = static_cast<std::int32_t>(roots[t] >> 2);
      const std::int32_t ns = static_cast<std::int32_t>(roots[t] & 3u);
      count[ns] += size;
      if (size < SweepState::kSmall) {
        sz1 += s.pow2_small[size];
        sz2 += s.pow4_small[size];
        // Unused components add +0.0, which leaves their +0.0 unchanged.
        for (int c = 1; c <= 3; ++c) m1[c] += s.m1_small[ns][c][size];
      } else {
        const double x = static_cast<double>(size) / dv;
        sz1 += std::pow(x, 2.0);
        sz2 += std::pow(x, 4.0);
        for (int c = 1; c < m; ++c) m1[c] += (static_cast<double>(size) * s.m_tb[ns][c]) / dv;
      }
    }
  }
  s.szcl[1] = sz1;
  s.szcl[2] = sz2;
  for (int c = 1; c <= 3; ++c) s.m1[c] = m1[c];
  s.occbndcl = static_cast<std::int32_t>(nb);
  std::int64_t pairs = 0;
  for (std::int64_t n : count) pairs += n * (n - 1) / 2;
  s.lnksp = pairs;
}

void markov(SweepState& s, Rng& r) {
  cl2sp(s, r);
  sp2cl(s, r);
}

}  // namespace cgpotts
