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

#include "sweep/cluster_sums.h"
#include "sweep/steps_ahead.h"
#include "sweep/sweep.h"
#include "sweep/union_find.h"

namespace cgpotts {
namespace {

constexpr std::int32_t kNearVertices = 1 << 14;  // 64 KiB of parent entries
// Vertices scanned before the one whose parent's state is fetched.
constexpr std::int64_t kColourAhead = 64;

OneThreadTuning tuning;

// The sum of the eight bytes of x: pairs of bytes into 16-bit fields (each
// at most 510), then the four fields (at most 2040) into the top one.
inline std::int64_t byte_sum(std::uint64_t x) {
  constexpr std::uint64_t kBytes = 0x00FF00FF00FF00FFull;
  const std::uint64_t y = (x & kBytes) + ((x >> 8) & kBytes);
  return static_cast<std::int64_t>((y * 0x0001000100010001ull) >> 48);
}

// Scans vertices j0..j1 (0-based) of the forest without a branch per vertex:
// a root takes the next word's state and is listed with its entry -(size);
// any other vertex copies the state of its parent, which lies below it and
// so is already recoloured. Every entry is reset to -1 for the next sweep.
// Returns the number of roots (and words) used.
// With kFetch the state of the parent of vertex j + kColourAhead is fetched
// (the caller makes sure that vertex exists): on forests far past the caches
// the parents' states are random reads of memory.
template <std::uint64_t M, bool kFetch>
std::int32_t scan_block(std::int32_t* parent, std::int8_t* st, const std::int32_t* w, std::int64_t j0, std::int64_t j1,
                        std::int32_t* roots) {
  std::int64_t nr = 0;
  for (std::int64_t j = j0; j < j1; ++j) {
    if constexpr (kFetch) {
      const std::int32_t pf = parent[j + kColourAhead];
      __builtin_prefetch(st + if_negative(pf, 0, pf));
    }
    const std::int32_t p = parent[j];
    parent[j] = -1;
    const std::int32_t ns = state_of<M>(w[nr]);
    const std::int32_t inherited = st[if_negative(p, 0, p)];  // a root reads st[0]
    st[j] = static_cast<std::int8_t>(if_negative(p, ns, inherited));
    roots[nr] = p;
    nr += static_cast<std::uint32_t>(p) >> 31;
  }
  return static_cast<std::int32_t>(nr);
}

// The sums of the roots listed by scan_block (entry -(size)), whose states
// came from w[0..nr).
template <std::uint64_t M>
void add_roots(const SweepState& s, const std::int32_t* roots, const std::int32_t* w, std::int32_t nr, Sums& sums) {
  const double dv = static_cast<double>(s.v);
  // In registers: the tables could alias sums for all the compiler knows.
  Sums a = sums;
  for (std::int32_t t = 0; t < nr; ++t) add_cluster<M>(s, -roots[t], state_of<M>(w[t]), dv, a);
  sums = a;
}

// The scan and the sums of the whole forest, block by block. A block never
// holds more vertices than there are words left in the buffer, so it never
// runs out of draws.
template <std::uint64_t M>
void scan_all(SweepState& s, Rng& r, StepsAhead* helper, Sums& a) {
  constexpr std::int32_t kBlock = 512;
  std::int32_t roots[kBlock];  // the parent entry of each root: -(size)
  const std::int32_t v = s.v;
  const bool fetch = v > tuning.fetch_colour_vertices;
  std::int32_t j = 0;
  while (j < v) {
    const std::int32_t avail = upcoming_words(r);
    if (helper) helper->follow(r);
    const std::int32_t* w = upcoming(r);
    const std::int32_t jend = j + std::min({kBlock, avail, v - j});
    const std::int32_t nr = fetch && jend + kColourAhead <= v
                                ? scan_block<M, true>(s.parent.data(), s.st.data(), w, j, jend, roots)
                                : scan_block<M, false>(s.parent.data(), s.st.data(), w, j, jend, roots);
    j = jend;
    take_words(r, nr);
    add_roots<M>(s, roots, w, nr, a);
  }
}

}  // namespace

OneThreadTuning one_thread_tuning(const OneThreadTuning& t) {
  const OneThreadTuning was = tuning;
  tuning = t;
  return was;
}

void cl2sp(SweepState& s, Rng& r, StepsAhead* helper) {
  const std::int32_t v = s.v;
  const std::int32_t m = s.m;
  std::int32_t* parent = s.parent.data();
  std::int8_t* st = s.st.data();

  // The bonds, last row first (link_row). The root of a cluster is then the
  // one vertex never hung under another, its lowest, and the sizes add up
  // as in any order of the unions. The far ends are random vertices,
  // fetched some bonds ahead when the entries do not all fit the nearest
  // cache. When the helper has joined the first bonds already (while they
  // were placed), the rest follow them in increasing order (link_any),
  // which gives the same roots and sizes; so do all the bonds on forests
  // far past the caches, where fetching both ends and their parents ahead
  // pays more than the rows' single find per bond.
  const std::int32_t* e = s.bond_ends.data();
  const std::int64_t nb = s.nbonds;
  if (s.linked > 0) {
    link_forward(parent, e, s.linked, nb);
    s.linked = 0;
  } else if (v > tuning.forward_join_vertices) {
    link_forward(parent, e, 0, nb);
  } else {
    link_rows(parent, e, nb, v > kNearVertices);
  }

  Sums a;
  switch (m) {  // the state of a draw, (m k) >> 32, with m known to the compiler
    case 1: scan_all<1>(s, r, helper, a); break;
    case 2: scan_all<2>(s, r, helper, a); break;
    case 3: scan_all<3>(s, r, helper, a); break;
    default: scan_all<4>(s, r, helper, a); break;
  }
  s.szcl[1] = a.sz1;
  s.szcl[2] = a.sz2;
  s.m1[1] = a.m1a;
  s.m1[2] = a.m1b;
  s.m1[3] = a.m1c;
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

void markov(SweepState& s, Rng& r, StepsAhead* helper) {
  cl2sp(s, r, helper);
  sp2cl(s, r, helper);
}

}  // namespace cgpotts
