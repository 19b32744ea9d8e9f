// The sweep written the plain way, with its own copy of the state: 30-slot
// bond lists stored slot by slot, marks for every list entry cleared every
// sweep, breadth-first growth with the reverse look-up. The reference for the
// fast sweep (tests) and its baseline (benchmarks). Draws come from any
// callable returning the next uniform value.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/potts_vectors.h"

namespace cgpotts::literal {

struct LiteralSweep {
  std::int32_t v = 0, m = 0;
  double fpb = 0.0;
  std::int32_t mxbnd = 30;
  std::int64_t stride = 0;  // distance between two slots of the lists (V, or the fixed capacity)
  double m_tb[4][4] = {};
  std::vector<std::int8_t> st;
  std::vector<std::int32_t> nbv, bv, vstbnd, lstst;  // bv(i, k) at (k-1)*stride + (i-1)
  std::int32_t lstst_bgn = 0, lstst_end = 0;
  double m1[4] = {};
  double szcl[3] = {};
  std::int32_t occbndcl = 0;
  std::int64_t lnksp = 0;
  std::int32_t altspsz = 0;
  bool overflow = false;  // a list would have needed more than mxbnd slots

  std::int32_t& bv_at(std::int32_t i, std::int32_t k) { return bv[(k - 1) * stride + (i - 1)]; }
  std::int32_t& mark_at(std::int32_t i, std::int32_t k) { return vstbnd[(k - 1) * stride + (i - 1)]; }
};

inline void allocate(LiteralSweep& s, std::int32_t v, std::int32_t m, double fpb, std::int64_t stride = 0,
                     std::int32_t mxbnd = 30) {
  s.v = v;
  s.m = m;
  s.fpb = fpb;
  s.mxbnd = mxbnd;
  s.stride = stride > 0 ? stride : v;
  s.st.assign(s.stride, 0);
  s.nbv.assign(s.stride, 0);
  s.lstst.assign(s.stride, 0);
  s.bv.assign(s.stride * mxbnd, 0);
  s.vstbnd.assign(s.stride * mxbnd, 0);
}

// The Potts vectors from their definition, not copied from the program.
inline void fill_m_tb(LiteralSweep& s) { testing_support::derive_potts_vectors(s.m, s.m_tb); }

inline void clear_memory(LiteralSweep& s) {
  for (auto& x : s.nbv) x = 0;
  for (auto& x : s.bv) x = 0;
  for (auto& x : s.st) x = 0;
  s.occbndcl = 0;
  const std::int64_t v = s.v;
  s.lnksp = v * (v - 1) / 2;
  s.szcl[1] = 0.0;
  s.szcl[2] = 0.0;
  s.altspsz = 0;
  s.m1[1] = s.m1[2] = s.m1[3] = 0.0;
  for (int k = 1; k <= s.m - 1; ++k) s.m1[k] = s.m_tb[0][k];
}

template <class Draw>
void cl2sp(LiteralSweep& s, Draw& rn) {
  const std::int32_t v = s.v;
  s.occbndcl = 0;
  s.szcl[1] = 0.0;
  s.szcl[2] = 0.0;
  s.m1[1] = s.m1[2] = s.m1[3] = 0.0;
  for (std::int32_t i = 1; i <= v; ++i) s.st[i - 1] = -2;
  for (std::int32_t k = 1; k <= s.mxbnd; ++k)
    for (std::int32_t i = 1; i <= v; ++i) s.mark_at(i, k) = 0;
  for (std::int32_t j = 1; j <= v; ++j) {
    if (s.st[j - 1] != -2) continue;
    const double u = rn();
    std::int32_t ns = static_cast<std::int32_t>(std::floor(static_cast<double>(s.m) * u));
    if (ns > s.m - 1) ns = s.m - 1;
    s.st[j - 1] = static_cast<std::int8_t>(ns);
    s.lstst[0] = j;
    s.lstst_bgn = 1;
    s.lstst_end = 1;
    std::int32_t count = 0;
    while (s.lstst_bgn <= s.lstst_end) {
      const std::int32_t f = s.lstst[s.lstst_bgn - 1];
      s.lstst_bgn = s.lstst_bgn + 1;
      for (std::int32_t k = 1; k <= s.nbv[f - 1]; ++k) {
        if (s.mark_at(f, k) == 1) continue;
        const std::int32_t g = s.bv_at(f, k);
        std::int32_t t = 1;
        while (s.bv_at(g, t) != f) ++t;
        s.mark_at(f, k) = 1;
        s.mark_at(g, t) = 1;
        count = count + 1;
        if (s.st[g - 1] == -2) {
          s.st[g - 1] = static_cast<std::int8_t>(ns);
          s.lstst_end = s.lstst_end + 1;
          s.lstst[s.lstst_end - 1] = g;
        }
      }
    }
    const std::int32_t size = s.lstst_end;
    s.occbndcl = s.occbndcl + count;
    const double x = static_cast<double>(size) / static_cast<double>(v);
    s.szcl[1] = s.szcl[1] + std::pow(x, 2.0);
    s.szcl[2] = s.szcl[2] + std::pow(x, 4.0);
    for (int k = 1; k <= s.m - 1; ++k)
      s.m1[k] = s.m1[k] + (static_cast<double>(size) * s.m_tb[ns][k]) / static_cast<double>(v);
  }
  // The pairs of equal spins of the new configuration.
  std::int64_t n[4] = {0, 0, 0, 0};
  for (std::int32_t i = 1; i <= v; ++i) ++n[s.st[i - 1]];
  s.lnksp = 0;
  for (std::int64_t c : n) s.lnksp += c * (c - 1) / 2;
}

// One geometric step (a draw of 0 reads as 1). Steps are capped at 2^31 - 1,
// far beyond every real step of a graph up to V = 2^26, so that graphs below
// two vertices (where fpb may be NaN) convert no out-of-range double.
inline std::int32_t step_from(double u, double fpb) {
  if (u < 0x1p-32) u = 1.0;
  double x = fpb * std::log(u);
  if (!(x < 2147483646.0)) x = 2147483646.0;
  return 1 + static_cast<std::int32_t>(x);
}

template <class Draw>
void sp2cl(LiteralSweep& s, Draw& rn) {
  const std::int32_t v = s.v;
  for (std::int32_t i = 1; i <= v; ++i) s.nbv[i - 1] = 0;
  std::int64_t carry = step_from(rn(), s.fpb);
  for (std::int32_t i = 1; i <= v - 1; ++i) {
    std::int64_t c = carry + i;
    while (c <= v) {
      const std::int32_t ci = static_cast<std::int32_t>(c);
      if (s.st[i - 1] == s.st[ci - 1]) {
        if (s.nbv[i - 1] >= s.mxbnd || s.nbv[ci - 1] >= s.mxbnd) {
          s.overflow = true;
        } else {
          s.nbv[i - 1] = s.nbv[i - 1] + 1;
          s.bv_at(i, s.nbv[i - 1]) = ci;
          s.nbv[ci - 1] = s.nbv[ci - 1] + 1;
          s.bv_at(ci, s.nbv[ci - 1]) = i;
        }
      }
      carry = step_from(rn(), s.fpb);
      c = c + carry;
    }
    carry = c - v;
  }
}

// The same pass over the pairs, for graphs whose slot lists would not fit
// in memory (L = 8192: 30 slots of two lists, 16 GB): the bonds are listed
// as they are found, (i, c) with i < c in the order of the walk, which is
// also the order the fast sweep stores them in. Returns the number of draws.
template <class Draw>
std::int64_t walk_pairs(const std::vector<std::int8_t>& st, std::int32_t v, double fpb, Draw& rn,
                        std::vector<std::int32_t>& bonds) {
  bonds.clear();
  std::int64_t draws = 1;
  std::int64_t carry = step_from(rn(), fpb);
  for (std::int32_t i = 1; i <= v - 1; ++i) {
    std::int64_t c = carry + i;
    while (c <= v) {
      const std::int32_t ci = static_cast<std::int32_t>(c);
      if (st[i - 1] == st[ci - 1]) {
        bonds.push_back(i);
        bonds.push_back(ci);
      }
      carry = step_from(rn(), fpb);
      ++draws;
      c = c + carry;
    }
    carry = c - v;
  }
  return draws;
}

template <class Draw>
void markov(LiteralSweep& s, Draw& rn) {
  cl2sp(s, rn);
  sp2cl(s, rn);
}

}  // namespace cgpotts::literal
