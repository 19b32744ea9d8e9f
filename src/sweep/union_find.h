// The union-find of the bond graph, 0-based: parent[i] < i, or -(cluster
// size) at the cluster's root, which is always its lowest vertex. Whatever
// the order of the unions, the forest then has the same roots with the same
// sizes, and every other vertex points to a lower one of its cluster.
#pragma once

#include <cstdint>

namespace cgpotts {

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

// x == y ? a : b, as a conditional move (for the same reason).
inline std::int32_t if_equal(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b) {
#if defined(__x86_64__)
  asm("cmpl %2, %1\n\tcmovel %3, %0" : "+r"(b) : "r"(x), "r"(y), "r"(a) : "cc");
  return b;
#else
  return x == y ? a : b;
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

// Adds the bond (a, c), a < c, to the forest, the bonds being taken in
// decreasing order of a: then every bond so far has both ends above a, except
// those of a's own row, so a is still a root and c's root is a or above it.
// c's root, when it is not a already, hangs under a, and a takes its size.
// Returns 1 when two clusters were joined.
__attribute__((always_inline)) inline std::int32_t link_row(std::int32_t* parent, std::int32_t a, std::int32_t c) {
  const std::int32_t rc = find_root(parent, c);
  if (rc != a) {
    parent[a] += parent[rc];  // sizes, stored negated
    parent[rc] = a;
    return 1;
  }
  return 0;
}

// Adds the bond (a, c) in any order of the bonds: the higher of the two
// roots hangs under the lower. Returns 1 when two clusters were joined.
__attribute__((always_inline)) inline std::int32_t link_any(std::int32_t* parent, std::int32_t a, std::int32_t c) {
  const std::int32_t ra = find_root(parent, a), rc = find_root(parent, c);
  if (ra == rc) return 0;
  const std::int32_t lo = ra < rc ? ra : rc, hi = ra ^ rc ^ lo;
  parent[lo] += parent[hi];
  parent[hi] = lo;
  return 1;
}

// Adds bonds [0, nb) of the 1-based list ends in decreasing order, as
// link_row does one by one, with the same forest as the result; returns the
// number of joins. The far end's root is found two bonds before its union
// (so that the look-ups of neighbouring bonds overlap instead of waiting for
// each other's stores) and then passed through the unions in between. With
// fetch_ahead the entries of the far ends are fetched some bonds earlier
// still (for forests that do not fit the nearest cache).
std::int32_t link_rows(std::int32_t* parent, const std::int32_t* ends, std::int64_t nb, bool fetch_ahead);

// Adds bonds [from, to) of the 1-based list ends (bond b joins ends[2b] and
// ends[2b + 1]) in increasing order, fetching the entries of the ends some
// bonds ahead; returns the number of joins.
std::int32_t link_forward(std::int32_t* parent, const std::int32_t* ends, std::int64_t from, std::int64_t to);

}  // namespace cgpotts
