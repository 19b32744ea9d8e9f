#include "collect/exact_lookup.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include <gsl/gsl_math.h>
#include <gsl/gsl_sf_gamma.h>

#include "exact/exact_values.h"
#include "input/param_line.h"

namespace cgpotts::collect {
namespace {

// The whole number of states of q, or nothing.
std::optional<std::int32_t> states(double q) {
  const double whole = std::round(q);
  if (!(std::fabs(q - whole) <= 1e-6) || whole < 1 || whole > 4) return std::nullopt;
  return static_cast<std::int32_t>(whole);
}

using RowsKey = std::pair<std::int32_t, std::int32_t>;                  // L, q
using TauKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;    // L, q, nw

std::mutex lock;
std::map<RowsKey, std::optional<ExactColumns>> rows_cache;
std::map<TauKey, std::optional<double>> tau_cache;

std::optional<ExactColumns> compute_rows(std::int32_t l, std::int32_t q) {
  ExactValues ev;
  std::string err;
  if (!exact_values(l, q, &ev, &err, /*with_tau=*/false)) return std::nullopt;
  ExactColumns c;
  for (const ExactRow& r : ev.rows)
    if (r.row >= 1 && r.row <= kRows && std::isfinite(r.mean)) c.mean[r.row] = r.mean;
  if (std::isfinite(ev.binder_ratio)) c.binder = ev.binder_ratio;
  return c;
}

// tau_int of m2, and so of the energy (an affine function of m2 at q = 2),
// sampled every nw sweeps.
std::optional<double> compute_tau(std::int32_t l, std::int32_t q, std::int32_t nw) {
  const std::int64_t v = static_cast<std::int64_t>(l) * l;
  if (q != 2 || nw < 1 || v > kTauMaxV || l < 2) return std::nullopt;
  Params p;
  p.l = l;
  p.q = q;
  p.nsamp = 1;
  p.nblck = MnBlck;
  derive(p);
  const double tau = exact_tau_m2(v, p.pb, nw);
  if (!std::isfinite(tau)) return std::nullopt;
  return tau;
}

std::optional<ExactColumns> rows_of(std::int32_t l, std::int32_t q) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = rows_cache.find({l, q}); it != rows_cache.end()) return it->second;
  }
  auto c = compute_rows(l, q);
  std::lock_guard<std::mutex> hold(lock);
  return rows_cache.emplace(RowsKey{l, q}, c).first->second;
}

std::optional<double> tau_of(std::int32_t l, std::int32_t q, std::int32_t nw) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = tau_cache.find({l, q, nw}); it != tau_cache.end()) return it->second;
  }
  auto t = compute_tau(l, q, nw);
  std::lock_guard<std::mutex> hold(lock);
  return tau_cache.emplace(TauKey{l, q, nw}, t).first->second;
}

}  // namespace

std::optional<ExactColumns> exact_columns(std::int32_t l, double q, std::int32_t nw) {
  const auto m = states(q);
  if (!m || l < 2) return std::nullopt;
  auto c = rows_of(l, *m);
  if (!c) return std::nullopt;
  if (nw >= 1)
    if (const auto tau = tau_of(l, *m, nw)) c->tau_int[1] = c->tau_int[2] = *tau;
  return c;
}

std::optional<double> exact_tau_int(std::int32_t l, double q, std::int32_t nw, int c) {
  const auto m = states(q);
  if (!m || l < 2 || (c != 1 && c != 2)) return std::nullopt;
  return tau_of(l, *m, nw);
}

void prepare_exact(const std::vector<ExactKey>& keys, unsigned threads) {
  // The slowest first: larger graphs, more states.
  std::set<std::tuple<std::int64_t, std::int32_t, std::int32_t, std::int32_t>, std::greater<>> work;
  for (const ExactKey& k : keys)
    if (const auto m = states(k.q); m && k.l >= 2)
      work.insert({static_cast<std::int64_t>(k.l) * k.l * *m, k.l, *m, k.nw});
  std::vector<std::tuple<std::int64_t, std::int32_t, std::int32_t, std::int32_t>> list(work.begin(), work.end());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < list.size();) {
      const auto& [size, l, m, nw] = list[i];
      if (rows_of(l, m) && nw >= 1) tau_of(l, m, nw);
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(list.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

std::optional<double> binder_limit(double q) {
  if (states(q) != 2) return std::nullopt;
  return std::pow(gsl_sf_gamma(0.25), 4) / (8 * M_PI * M_PI);
}

}  // namespace cgpotts::collect
