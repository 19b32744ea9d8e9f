// Sizing, the Potts vectors and the reset of the configuration.
#include <cmath>

#include "sweep/huge_pages.h"
#include "sweep/sweep.h"

namespace cgpotts {
namespace {

// Tabulates (n/V)^2, (n/V)^4 and n*m_tb/V for cluster sizes below kSmall. The entries depend on
// s.v and s.m_tb, so a change to either requires another fill.
void fill_small_tables(SweepState& s) {
  for (int n = 0; n < SweepState::kSmall; ++n) {
    const double x = static_cast<double>(n) / static_cast<double>(s.v);
    s.pow2_small[n] = std::pow(x, 2.0);
    s.pow4_small[n] = std::pow(x, 4.0);
    for (int st = 0; st < 4; ++st)
      for (int k = 1; k <= 3; ++k)
        s.m1_small[st][k][n] = (static_cast<double>(n) * s.m_tb[st][k]) / static_cast<double>(s.v);
  }
}

}  // namespace

void allocate(SweepState& s, std::int32_t v, std::int32_t m, double fpb) {
  s.v = v;
  s.m = m;
  s.fpb = fpb;
  const std::size_t n = v > 0 ? static_cast<std::size_t>(v) : 0;
  assign_huge(s.st, n, std::int8_t{0});
  assign_huge(s.parent, n, -1);
  assign_huge(s.packed, n / 4 + 8, std::uint8_t{0});
  s.bond_ends.clear();
  // Two ends for each of 2n + 1024 bonds: n = 1000 reserves 6048 entries.
  reserve_huge(s.bond_ends, 2 * (2 * n + 1024));  // untouched until a pass needs it
  s.nbonds = 0;
  s.linked = 0;
  fill_small_tables(s);
}

// Row st holds the vector of state st in columns 1 to m-1; column 0 stays zero. The rows sum to
// zero, with squared length (m-1)/m and mutual products -1/m: for m = 3, 2/3 and -1/3. Any m
// outside 2 to 4 leaves the table all zero.
void fill_m_tb(SweepState& s) {
  for (auto& row : s.m_tb)
    for (double& e : row) e = 0.0;
  if (s.m == 2) {
    s.m_tb[0][1] = 0.7071067811865475;
    s.m_tb[1][1] = -0.7071067811865475;
  } else if (s.m == 3) {
    s.m_tb[0][1] = 0.816496580927726;
    s.m_tb[1][1] = -0.408248290463863;
    s.m_tb[1][2] = 0.7071067811865476;
    s.m_tb[2][1] = -0.408248290463863;
    s.m_tb[2][2] = -0.7071067811865476;
  } else if (s.m == 4) {
    s.m_tb[0][1] = 0.816496580927726;
    s.m_tb[0][3] = -0.2886751345948129;
    s.m_tb[1][1] = -0.408248290463863;
    s.m_tb[1][2] = 0.7071067811865475;
    s.m_tb[1][3] = -0.2886751345948129;
    s.m_tb[2][1] = -0.408248290463863;
    s.m_tb[2][2] = -0.7071067811865475;
    s.m_tb[2][3] = -0.2886751345948129;
    s.m_tb[3][3] = 0.8660254037844386;
  }
  if (s.v > 0) fill_small_tables(s);
}

// Puts every vertex in state 0, so m1 becomes row 0 of m_tb, which fill_m_tb() must have filled
// before. The 64-bit v keeps the pair count from overflowing: 100000 vertices give 4999950000.
void clear_memory(SweepState& s) {
  for (auto& x : s.st) x = 0;
  s.nbonds = 0;
  s.occbndcl = 0;
  const std::int64_t v = s.v;
  s.lnksp = v * (v - 1) / 2;
  s.szcl[1] = s.szcl[2] = 0.0;
  s.altspsz = 0;
  s.m1[1] = s.m1[2] = s.m1[3] = 0.0;
  for (int k = 1; k <= s.m - 1; ++k) s.m1[k] = s.m_tb[0][k];
  restore_scratch(s);
}

// Resets the forest to single vertices (-1) and linked to 0 together, since linked bonds would
// otherwise be missing from the new forest.
void restore_scratch(SweepState& s) {
  const std::size_t n = s.v > 0 ? static_cast<std::size_t>(s.v) : 0;
  s.parent.assign(n, -1);
  s.linked = 0;
  s.packed.assign(n / 4 + 8, 0);
  if (s.bond_ends.capacity() < 2 * (2 * n + 1024)) s.bond_ends.reserve(2 * (2 * n + 1024));
  if (s.v > 0) fill_small_tables(s);
}

}  // namespace cgpotts
