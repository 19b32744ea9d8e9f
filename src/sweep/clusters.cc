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

// neg < 0 ? a : b, as a conditional move: the compiler would make a branch
// of it, and the sign is a coin toss.
inline std::int32_t if_negative(std::int32_t neg, std::int32_t a, std::int32_t b) {
#if defined(__x86_64__)
  asm("testl %1, %1\n\tcmovsl %2, %0" : "+r"(b) : "r"(neg), "r"(a) : "cc");
  return b;
#else
  const std::int32_t m = neg >> 31;
  return (a & m) | (b & ~m);
#endif
}

// Root of x, two levels without a branch: x's grandparent, or x's parent,
// or x, whichever is first a root, becomes x's parent; a deeper tree, which
// is rare (a few percent of the look-ups), is climbed by the loop. Parents
// only ever move to lower vertices.
inline std::int32_t find_root(std::int32_t* parent, std::int32_t x) {
  const std::int32_t p = parent[x];
  const std::int32_t x1 = if_negative(p, x, p);
  const std::int32_t p1 = parent[x1];
  const std::int32_t x2 = if_negative(p1, x1, p1);
  parent[x] = if_negative(p, p, x2);
  std::int32_t y = x2;
  for (std::int32_t py = parent[y]; py >= 0; py = parent[y]) {
    const std::int32_t g = parent[py];
    if (g < 0) return py;
    parent[y] = g;
    y = g;
  }
  return y;
}

// Joins the clusters of a and c: the lower root takes the higher one's size
// and becomes its parent; when both are the same root, both stores write
// back its own entry.
__attribute__((always_inline)) inline void join(std::int32_t* parent, std::int32_t a, std::int32_t c) {
  const std::int32_t ra = find_root(parent, a);
  const std::int32_t rc = find_root(parent, c);
  const std::int32_t lo = ra < rc ? ra : rc, hi = ra < rc ? rc : ra;
  const std::int32_t plo = parent[lo], phi = parent[hi];
  const std::int32_t same = (hi - lo - 1) >> 31;  // all ones when lo == hi
  parent[lo] = plo + (phi & ~same);  // sizes, stored negated
  parent[hi] = if_negative(same, plo, lo);
}

constexpr std::int32_t kNearVertices = 1 << 14;  // 64 KiB of parent entries

// The sum of the eight bytes of x: pairs of bytes into 16-bit fields (each
// at most 510), then the four fields (at most 2040) into the top one.
inline std::int64_t byte_sum(std::uint64_t x) {
  constexpr std::uint64_t kBytes = 0x00FF00FF00FF00FFull;
  const std::uint64_t y = (x & kBytes) + ((x >> 8) & kBytes);
  return static_cast<std::int64_t>((y * 0x0001000100010001ull) >> 48);
}

// The state that the buffer word w gives: floor(m u) = (m k) >> 32 for u =
// k 2^-32, k = w + 2^31 (m u is exact, so this is the same integer).
template <std::uint64_t M>
inline std::int32_t state_of(std::int32_t w) {
  return static_cast<std::int32_t>((M * (static_cast<std::uint32_t>(w) ^ 0x80000000u)) >> 32);
}

// Scans vertices j0..j1 (0-based) of the forest without a branch per vertex:
// a root takes the next word's state and is listed with its entry -(size);
// any other vertex copies the state of its parent, which lies below it and
// so is already recoloured. Every entry is reset to -1 for the next sweep.
// Returns the number of roots (and words) used.
template <std::uint64_t M>
std::int32_t scan_block(std::int32_t* parent, std::int8_t* st, const std::int32_t* w, std::int32_t j0,
                        std::int32_t j1, std::int32_t* roots) {
  std::int32_t nr = 0;
  for (std::int32_t j = j0; j < j1; ++j) {
    const std::int32_t p = parent[j];
    parent[j] = -1;
    const std::int32_t ns = state_of<M>(w[nr]);
    const std::int32_t inherited = st[if_negative(p, 0, p)];  // a root reads st[0]
    st[j] = static_cast<std::int8_t>(if_negative(p, ns, inherited));
    roots[nr] = p;
    nr += static_cast<std::uint32_t>(p) >> 31;
  }
  return nr;
}

}  // namespace

void cl2sp(SweepState& s, Rng& r) {
  const std::int32_t v = s.v;
  const std::int32_t m = s.m;
  std::int32_t* parent = s.parent.data();
  std::int8_t* st = s.st.data();

  // The bonds. The roots (lowest vertices) and sizes that union-find leaves
  // do not depend on the order of the unions, so the list is taken as four
  // quarters in turn: consecutive bonds of one quarter often share a vertex,
  // and so wait on each other's stores, the quarters rarely do. The far
  // ends are random vertices, fetched some bonds ahead when the entries do
  // not all fit the nearest cache.
  constexpr std::int64_t kAhead = 8;
  const bool far = v > kNearVertices;
  const std::int32_t* e = s.bond_ends.data();
  const std::int64_t nb = s.nbonds;
  const std::int64_t quarter = nb / 4;
  const std::int32_t* e1 = e + 2 * quarter;
  const std::int32_t* e2 = e1 + 2 * quarter;
  const std::int32_t* e3 = e2 + 2 * quarter;
  for (std::int64_t b = 0; b < quarter; ++b) {
    if (far && b + kAhead < quarter) {
      const std::int64_t f = 2 * (b + kAhead) + 1;
      __builtin_prefetch(parent + e[f] - 1, 1);
      __builtin_prefetch(parent + e1[f] - 1, 1);
      __builtin_prefetch(parent + e2[f] - 1, 1);
      __builtin_prefetch(parent + e3[f] - 1, 1);
    }
    join(parent, e[2 * b] - 1, e[2 * b + 1] - 1);
    join(parent, e1[2 * b] - 1, e1[2 * b + 1] - 1);
    join(parent, e2[2 * b] - 1, e2[2 * b + 1] - 1);
    join(parent, e3[2 * b] - 1, e3[2 * b + 1] - 1);
  }
  for (std::int64_t b = 4 * quarter; b < nb; ++b) join(parent, e[2 * b] - 1, e[2 * b + 1] - 1);

  // The scan, block by block (scan_block), then the listed roots add their
  // sums in scan order. A block never holds more vertices than there are
  // words left in the buffer, so it never runs out of draws.
  constexpr std::int32_t kBlock = 512;
  std::int32_t roots[kBlock];  // the parent entry of each root: -(size)
  const double dv = static_cast<double>(v);
  const std::uint64_t mu = static_cast<std::uint64_t>(m);
  double sz1 = 0.0, sz2 = 0.0, m1a = 0.0, m1b = 0.0, m1c = 0.0;
  std::int32_t j = 0;
  while (j < v) {
    const std::int32_t avail = upcoming_words(r);
    const std::int32_t* w = upcoming(r);
    const std::int32_t jend = j + std::min({kBlock, avail, v - j});
    std::int32_t nr = 0;
    switch (m) {  // the state of a draw, (m k) >> 32, with m known to the compiler
      case 1: nr = scan_block<1>(parent, st, w, j, jend, roots); break;
      case 2: nr = scan_block<2>(parent, st, w, j, jend, roots); break;
      case 3: nr = scan_block<3>(parent, st, w, j, jend, roots); break;
      default: nr = scan_block<4>(parent, st, w, j, jend, roots); break;
    }
    j = jend;
    take_words(r, nr);
    for (std::int32_t t = 0; t < nr; ++t) {
      const std::int32_t size = -roots[t];
      // The state again, as state_of made it (t-th root, t-th word).
      const std::int32_t ns = static_cast<std::int32_t>((mu * (static_cast<std::uint32_t>(w[t]) ^ 0x80000000u)) >> 32);
      if (size < SweepState::kSmall) {
        sz1 += s.pow2_small[size];
        sz2 += s.pow4_small[size];
        // Unused components add +0.0, which leaves their +0.0 unchanged.
        m1a += s.m1_small[ns][1][size];
        m1b += s.m1_small[ns][2][size];
        m1c += s.m1_small[ns][3][size];
      } else {
        const double x = static_cast<double>(size) / dv;
        sz1 += std::pow(x, 2.0);
        sz2 += std::pow(x, 4.0);
        if (m > 1) m1a += (static_cast<double>(size) * s.m_tb[ns][1]) / dv;
        if (m > 2) m1b += (static_cast<double>(size) * s.m_tb[ns][2]) / dv;
        if (m > 3) m1c += (static_cast<double>(size) * s.m_tb[ns][3]) / dv;
      }
    }
  }
  s.szcl[1] = sz1;
  s.szcl[2] = sz2;
  s.m1[1] = m1a;
  s.m1[2] = m1b;
  s.m1[3] = m1c;
  s.occbndcl = static_cast<std::int32_t>(nb);
  // Vertices per state, for the pairs of equal spins: bit 0 of the states
  // counts states 1 and 3, bit 1 states 2 and 3, both bits state 3; eight
  // spins at a time, each byte of the sums below 256 between flushes.
  std::int64_t odd = 0, high = 0, both = 0;
  constexpr std::uint64_t kLow = 0x0101010101010101ull;
  std::int32_t i = 0;
  while (i + 8 <= v) {
    std::uint64_t a = 0, b = 0, c = 0;
    for (int rounds = 0; rounds < 255 && i + 8 <= v; ++rounds, i += 8) {
      std::uint64_t x;
      __builtin_memcpy(&x, st + i, sizeof x);
      a += x & kLow;
      b += (x >> 1) & kLow;
      c += x & (x >> 1) & kLow;
    }
    odd += byte_sum(a);
    high += byte_sum(b);
    both += byte_sum(c);
  }
  for (; i < v; ++i) {
    odd += st[i] & 1;
    high += st[i] >> 1;
    both += st[i] == 3;
  }
  const std::int64_t n3 = both, n1 = odd - both, n2 = high - both, n0 = v - n1 - n2 - n3;
  s.lnksp = n0 * (n0 - 1) / 2 + n1 * (n1 - 1) / 2 + n2 * (n2 - 1) / 2 + n3 * (n3 - 1) / 2;
}

void markov(SweepState& s, Rng& r) {
  cl2sp(s, r);
  sp2cl(s, r);
}

}  // namespace cgpotts
