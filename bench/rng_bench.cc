// Draws per second: the straight-run refill against the ring walk with its
// successor tables, and one refill of each.
#include <benchmark/benchmark.h>

#include <memory>

#include "rng/literal_rng.h"
#include "rng/rng.h"

namespace {

// Seeding happens once, before the loop, so each iteration carries on the stream where the last
// one stopped.
void BM_FastDraws(benchmark::State& state) {
  auto r = std::make_unique<cgpotts::Rng>();
  cgpotts::set_rng(*r, 1);
  for (auto _ : state) {
    double acc = 0;
    for (int k = 0; k < 100000; ++k) acc += cgpotts::rn(*r);
    // Makes the sum count as used; otherwise the compiler could drop the draws.
    benchmark::DoNotOptimize(acc);
  }
  // One iteration is 100000 draws, so the items rate reads as draws per second.
  state.SetItemsProcessed(state.iterations() * 100000);
}

// Keeps the seed and draw count of BM_FastDraws, so the two rates compare directly.
void BM_LiteralDraws(benchmark::State& state) {
  auto r = std::make_unique<cgpotts::literal::LiteralRng>();
  cgpotts::literal::set_rng(*r, 1);
  for (auto _ : state) {
    double acc = 0;
    for (int k = 0; k < 100000; ++k) acc += cgpotts::literal::rn(*r);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_FastRefill(benchmark::State& state) {
  auto r = std::make_unique<cgpotts::Rng>();
  cgpotts::set_rng(*r, 1);
  for (auto _ : state) {
    // No draws come between refills, so the time per iteration is that of one refill.
    cgpotts::refill(*r);
    benchmark::DoNotOptimize(r->irn[0]);
  }
}

void BM_LiteralRefill(benchmark::State& state) {
  auto r = std::make_unique<cgpotts::literal::LiteralRng>();
  cgpotts::literal::set_rng(*r, 1);
  for (auto _ : state) {
    cgpotts::literal::refill(*r);
    benchmark::DoNotOptimize(r->irn[0]);
  }
}

BENCHMARK(BM_FastDraws);
BENCHMARK(BM_LiteralDraws);
BENCHMARK(BM_FastRefill);
BENCHMARK(BM_LiteralRefill);

}  // namespace
