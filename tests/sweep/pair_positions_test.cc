// The closed form that turns positions in the pair order into (row, column)
// against a plain walk over the rows, in both builds of the kernels: every
// row's first and last pair, the first and last pair of the graph, and many
// positions in between, for graphs from 2 vertices to the largest (2^26).
#include <random>

#include "sweep/pair_kernels.h"
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

struct Pair {
  std::int32_t row, col;
};

// The pair at 0-based position q, found by walking the rows.
Pair walk_to(std::int64_t q, std::int32_t v) {
  std::int32_t i = 1;
  while (q >= v - i) {
    q -= v - i;
    ++i;
  }
  return {i, static_cast<std::int32_t>(i + 1 + q)};
}

// Position of the pair (i, c).
std::int64_t position_of(std::int32_t i, std::int32_t c, std::int32_t v) {
  const std::int64_t j = i - 1;
  return j * (2 * static_cast<std::int64_t>(v) - 1 - j) / 2 + (c - i - 1);
}

void expect_pairs(const std::vector<std::int64_t>& positions, std::int32_t v, const std::vector<Pair>& want) {
  for (std::size_t at = 0; at < positions.size(); at += 300) {  // calls of odd lengths
    const int n = static_cast<int>(std::min<std::size_t>(300, positions.size() - at));
    std::vector<std::int64_t> q(positions.begin() + at, positions.begin() + at + n);
    q.resize(n + kLanes);
    std::vector<std::int32_t> ends(2 * (n + kLanes));
    pairs_of_positions(q.data(), n, v, ends.data());
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(ends[2 * k], want[at + k].row) << "V " << v << " position " << positions[at + k];
      ASSERT_EQ(ends[2 * k + 1], want[at + k].col) << "V " << v << " position " << positions[at + k];
    }
  }
}

class PairPositions : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { before_ = use_wide_kernels(GetParam()); }
  void TearDown() override { use_wide_kernels(before_); }
  bool before_ = false;
};

TEST_P(PairPositions, EveryRowEndOfSmallGraphs) {
  for (std::int32_t v : {2, 3, 4, 5, 7, 64, 1000}) {
    std::vector<std::int64_t> q;
    std::vector<Pair> want;
    const std::int64_t last = static_cast<std::int64_t>(v) * (v - 1) / 2;
    for (std::int64_t p = 0; p < last; ++p) {
      q.push_back(p);
      want.push_back(walk_to(p, v));
    }
    expect_pairs(q, v, want);
  }
}

TEST_P(PairPositions, RowEndsAndRandomPositionsOfLargeGraphs) {
  std::mt19937_64 gen(5);
  // Beyond 2^20 vertices the rows come from a double-precision root: the
  // graphs of L = 2048, 4096 and 8192 and the sizes around 2^20 and 2^26,
  // where the pair positions pass 2^32 and 2^51.
  for (std::int32_t v : {4096, 65537, 1000003, 1048576, 1048577, 4194304, 16777216, 67108863, 67108864}) {
    std::vector<std::int64_t> q;
    std::vector<Pair> want;
    // The first and last pair of rows spread over the graph, the end rows
    // (where rows are shortest and the root is least well conditioned)
    // included.
    for (std::int32_t i = 1; i < v; i += (i < 300 || i > v - 300) ? 1 : 997) {
      for (std::int32_t c : {i + 1, v}) {
        q.push_back(position_of(i, c, v));
        want.push_back({i, c});
      }
    }
    const std::int64_t last = static_cast<std::int64_t>(v) * (v - 1) / 2;
    for (int k = 0; k < 3000; ++k) {
      const std::int64_t p = static_cast<std::int64_t>(gen() % static_cast<std::uint64_t>(last));
      q.push_back(p);
      // The row by a search on row starts, the column from it.
      std::int32_t lo = 1, hi = v - 1;
      while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo + 1) / 2;
        if (position_of(mid, mid + 1, v) <= p) lo = mid;
        else hi = mid - 1;
      }
      want.push_back({lo, static_cast<std::int32_t>(lo + 1 + (p - position_of(lo, lo + 1, v)))});
    }
    expect_pairs(q, v, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, PairPositions, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Wide" : "Baseline"; });

}  // namespace
}  // namespace cgpotts
