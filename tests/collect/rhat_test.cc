// R-hat against known answers: a small case worked by hand (the classic
// ratio, and its rank-normalised split form, whose ranks, normal quantiles
// and fold are written out below), chains from one and the same law (about
// 1, within the spread of R-hat itself), and chains shifted apart (far
// above 1.01), and the form computed from a summary's moments alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "collect/rhat.h"

namespace cgpotts::collect_test {
namespace {

using collect::basic_rhat;
using collect::ChainMoments;
using collect::rank_normalised_split_rhat;

TEST(Rhat, ASmallCaseByHand) {
  // Chains 1 2 3 4 and 3 4 5 6: means 2.5 and 4.5, variances 5/3 each, so
  // W = 5/3 and B/n = 2; sqrt((3/4 * 5/3 + 2) / (5/3)) = sqrt(1.95).
  const std::vector<std::vector<double>> x = {{1, 2, 3, 4}, {3, 4, 5, 6}};
  ASSERT_TRUE(basic_rhat(x));
  EXPECT_NEAR(*basic_rhat(x), std::sqrt(1.95), 1e-15);
  // Split: 1 2 | 3 4 | 3 4 | 5 6. Ranks among the eight (ties averaged):
  // 1, 2, 3.5, 5.5, 3.5, 5.5, 7, 8; z = Phi^-1((r - 3/8) / 8.25). The four
  // half-chains' means of z and variances give the bulk R-hat 2.31196; the
  // values folded about the median 3.5 (2.5 1.5 | 0.5 0.5 | 0.5 0.5 | 1.5
  // 2.5) give 2.10541; R-hat is the larger.
  ASSERT_TRUE(rank_normalised_split_rhat(x));
  EXPECT_NEAR(*rank_normalised_split_rhat(x), 2.3119576737713334, 1e-12);
  // From the moments alone, the classic value again.
  EXPECT_NEAR(*basic_rhat(std::vector<ChainMoments>{{2.5, 5.0 / 3, 4}, {4.5, 5.0 / 3, 4}}), std::sqrt(1.95), 1e-15);
}

TEST(Rhat, ChainsOfOneLawGiveAboutOne) {
  // Four chains of 4000 independent normal values: R-hat - 1 is of order
  // 1/n (its spread about 1e-4 here), far below the flag's 0.01.
  std::mt19937_64 gen(7);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> chains(4, std::vector<double>(4000));
  for (auto& c : chains)
    for (double& v : c) v = normal(gen);
  const auto r = rank_normalised_split_rhat(chains);
  ASSERT_TRUE(r);
  EXPECT_NEAR(*r, 1, 2e-3);
  EXPECT_LT(*r, collect::kRhatFlagAbove);
  // One chain four times over: its halves are the only difference.
  const std::vector<std::vector<double>> same(4, chains[0]);
  EXPECT_NEAR(*rank_normalised_split_rhat(same), 1, 2e-3);
  // Correlated chains (AR(1), phi = 0.9, tau_int = 9.5) of the same law stay
  // below the flag at this length.
  std::vector<std::vector<double>> ar(4, std::vector<double>(40000));
  for (auto& c : ar) {
    double x = normal(gen) / std::sqrt(1 - 0.81);
    for (double& v : c) v = x = 0.9 * x + normal(gen);
  }
  EXPECT_LT(*rank_normalised_split_rhat(ar), collect::kRhatFlagAbove);
}

TEST(Rhat, ShiftedChainsGiveFarMore) {
  std::mt19937_64 gen(11);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> chains(4, std::vector<double>(1000));
  for (std::size_t k = 0; k < chains.size(); ++k)
    for (double& v : chains[k]) v = normal(gen) + 2.0 * static_cast<double>(k);
  // Means 0, 2, 4, 6 with unit spread: B/n = 20/3, W = 1, about sqrt(7.67) classically.
  EXPECT_NEAR(*basic_rhat(chains), std::sqrt(1 + 20.0 / 3), 0.15);
  EXPECT_GT(*rank_normalised_split_rhat(chains), 2);
  // A chain that drifts within itself: its halves disagree.
  std::vector<std::vector<double>> drift(2, std::vector<double>(1000));
  for (auto& c : drift)
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = normal(gen) + (i < 500 ? 0 : 1.5);
  EXPECT_LT(*basic_rhat(drift), 1.01);                 // the whole chains agree
  EXPECT_GT(*rank_normalised_split_rhat(drift), 1.2);  // the split sees it
  // A difference of scale only: the folded form sees it.
  std::vector<std::vector<double>> scale(2, std::vector<double>(2000));
  for (std::size_t k = 0; k < 2; ++k)
    for (double& v : scale[k]) v = (k ? 3.0 : 1.0) * normal(gen);
  EXPECT_GT(*rank_normalised_split_rhat(scale), 1.1);
}

TEST(Rhat, TooLittleToCompare) {
  EXPECT_FALSE(rank_normalised_split_rhat({{1, 2, 3, 4}}));          // one chain
  EXPECT_FALSE(rank_normalised_split_rhat({{1, 2, 3}, {1, 2, 3}}));  // fewer than four values
  EXPECT_FALSE(rank_normalised_split_rhat({{1, 2, NAN, 4}, {1, 2, 3, 4}}));
  EXPECT_FALSE(basic_rhat(std::vector<std::vector<double>>{{1, 1}, {1, 1}}));  // no spread within
}

}  // namespace
}  // namespace cgpotts::collect_test
