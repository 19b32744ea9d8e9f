// The q = 2 sweep seen through n, the number of vertices in state 0: given
// n, the bonds are G(n, pb) and G(V - n, pb), independent, and every cluster
// takes either state with probability 1/2, so the next n has the law of the
// convolution of the two groups' signed cluster laws. The chain on n is
// therefore exact, and so is the autocorrelation of any function of n.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/random_graph.h"

namespace cgpotts {

using Matrix = std::vector<std::vector<double>>;

class IsingChain {
 public:
  IsingChain(std::int64_t v, double pb);
  std::int64_t v() const { return v_; }
  // P(next n = n' | n) for n' = 0..V.
  std::vector<double> row(std::int64_t n) const;
  // The chain on u = min(n, V - n), u = 0..V/2 (the law is symmetric under
  // n -> V - n): kernel and stationary law.
  Matrix folded_kernel() const;
  std::vector<double> folded_stationary() const;

 private:
  std::int64_t v_;
  double pb_;
  RandomGraphSizes sizes_;
  std::vector<std::vector<double>> laws_;  // signed cluster laws of G(m, pb)
};

// One step g <- K g of a function of mean 0 under pi, with the mean that
// rounding brings in taken out again (else the eigenvalue-1 direction
// creeps back in over many steps); `next` is scratch of g's size.
void centred_step(const Matrix& k, const std::vector<double>& pi, std::vector<double>* g, std::vector<double>* next);

// tau_int = 1/2 + sum_{t>=1} rho(t) of f(X_t), X a chain with kernel k
// (reversible, stationary law pi), sampled every `stride` steps.
double integrated_time(const Matrix& k, const std::vector<double>& pi, const std::vector<double>& f,
                       std::int32_t stride = 1);

}  // namespace cgpotts
