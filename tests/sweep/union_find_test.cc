// The joining of a placement's bonds, last row first, with each far end's
// root found ahead of its union: against a plain union-find on random bond
// lists laid out as the placement stores them, from lists of no bond to
// dense ones whose clusters keep merging into each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "sweep/plain_union_find.h"
#include "sweep/union_find.h"

namespace cgpotts {
namespace {

// Bonds (a, c), a < c, 1-based, in the placement's order: rows a increasing,
// columns increasing within a row, each pair with probability p.
std::vector<std::int32_t> bond_list(std::int32_t v, double p, std::mt19937_64& gen) {
  std::bernoulli_distribution take(p);
  std::vector<std::int32_t> ends;
  for (std::int32_t a = 1; a < v; ++a)
    for (std::int32_t c = a + 1; c <= v; ++c)
      if (take(gen)) {
        ends.push_back(a);
        ends.push_back(c);
      }
  return ends;
}

TEST(LinkRows, GiveThePlainClustersSizesAndJoins) {
  std::mt19937_64 gen(11);
  for (std::int32_t v : {1, 2, 3, 4, 7, 40, 300, 2000})
    for (double degree : {0.3, 1.0, 2.0, 8.0}) {
      for (int rep = 0; rep < 3; ++rep) {
        const double p = v > 1 ? std::min(1.0, degree / (v - 1)) : 0.0;
        const std::vector<std::int32_t> ends = bond_list(v, p, gen);
        const std::int64_t nb = static_cast<std::int64_t>(ends.size() / 2);
        const testing::PlainClusters want = testing::plain_clusters(v, ends);
        for (bool fetch : {false, true}) {
          std::vector<std::int32_t> parent(v, -1);
          const std::int32_t joins = link_rows(parent.data(), ends.data(), nb, fetch);
          ASSERT_EQ(joins, want.joins) << "V " << v << ", " << nb << " bonds";
          ASSERT_EQ(testing::clusters_of(parent), want.clusters) << "V " << v << ", " << nb << " bonds";
        }
      }
    }
}

}  // namespace
}  // namespace cgpotts
