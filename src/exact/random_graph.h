// Component sizes of the random graph G(m, p): m labelled vertices, each
// pair joined independently with probability p. Given the spins, the bonds
// of a sweep are exactly such graphs, one per group of equal spins, so these
// laws give the exact cluster sums and the exact move of the q = 2 chain.
#pragma once

#include <cstdint>
#include <vector>

namespace cgpotts {

class RandomGraphSizes {
 public:
  // Tables for every m <= max_m (O(max_m^2) work).
  RandomGraphSizes(std::int64_t max_m, double p);

  std::int64_t max_m() const { return max_m_; }
  // log P(a given vertex's component in G(m, p) has k vertices), 1 <= k <= m.
  long double log_size_prob(std::int64_t m, std::int64_t k) const;
  // log P(G(k, p) is connected).
  long double log_connected(std::int64_t k) const { return log_conn_[k]; }
  long double log_factorial(std::int64_t n) const { return log_fact_[n]; }

 private:
  std::int64_t max_m_;
  long double log_q_;                  // log(1 - p)
  std::vector<long double> log_fact_;  // log n!
  std::vector<long double> log_conn_;  // index k = 1..max_m
};

// Moments of the cluster sums of G(m, p) for every m <= max_m: S2 = sum over
// the components of size^2, S4 = sum of size^4.
struct ClusterMoments {
  std::vector<long double> s2_mean, s2_var, s4_mean, s4_var;  // index m
};
ClusterMoments cluster_moments(const RandomGraphSizes& g);

// The law of the number of + vertices when every component of G(m, p) gets
// the sign + or - with probability 1/2 each: law[m][j] = P(j vertices +),
// j = 0..m, for every m <= max_m (O(max_m^3) work at most).
std::vector<std::vector<double>> signed_cluster_laws(const RandomGraphSizes& g);

}  // namespace cgpotts
