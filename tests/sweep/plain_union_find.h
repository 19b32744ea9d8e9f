// A plain union-find of a bond list for the tests, and the clusters of a
// forest in a form that does not depend on how its trees are shaped.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace cgpotts::testing {

// For every vertex of the forest parent (parent[i] < i, or -(size) at a
// root): its root, or at a root the size, negated. Checks on the way that
// every parent is a lower vertex.
inline std::vector<std::int32_t> clusters_of(const std::vector<std::int32_t>& parent) {
  std::vector<std::int32_t> out(parent.size());
  for (std::size_t i = 0; i < parent.size(); ++i) {
    std::int32_t x = static_cast<std::int32_t>(i);
    while (parent[x] >= 0) {
      EXPECT_LT(parent[x], x);  // parents are lower vertices
      x = parent[x];
    }
    out[i] = x == static_cast<std::int32_t>(i) ? parent[x] : x;
  }
  return out;
}

// The clusters (as clusters_of gives them) of the bonds ends[2b], ends[2b + 1]
// (1-based) over v vertices, added one by one with a root search each, the
// lower root taking the higher; and the number of unions.
struct PlainClusters {
  std::vector<std::int32_t> clusters;
  std::int32_t joins = 0;
};

inline PlainClusters plain_clusters(std::int32_t v, const std::vector<std::int32_t>& ends) {
  std::vector<std::int32_t> ref(v, -1);
  auto root = [&](std::int32_t y) {
    while (ref[y] >= 0) y = ref[y];
    return y;
  };
  PlainClusters out;
  for (std::size_t b = 0; b + 1 < ends.size(); b += 2) {
    std::int32_t ra = root(ends[b] - 1), rc = root(ends[b + 1] - 1);
    if (ra == rc) continue;
    if (ra > rc) std::swap(ra, rc);
    ref[ra] += ref[rc];
    ref[rc] = ra;
    ++out.joins;
  }
  out.clusters = clusters_of(ref);
  return out;
}

}  // namespace cgpotts::testing
