#include "collect/exact_lookup.h"

#include <cmath>
#include <map>
#include <mutex>

#include <gsl/gsl_math.h>
#include <gsl/gsl_sf_gamma.h>

namespace cgpotts::collect {
namespace {

// The exact values of one (L, q); none are computed in this build.
std::optional<ExactColumns> compute_exact(std::int32_t, std::int32_t) { return std::nullopt; }

}  // namespace

std::optional<ExactColumns> exact_columns(std::int32_t l, double q) {
  const double whole = std::round(q);
  if (whole != q || whole < 1 || whole > 4 || l < 1) return std::nullopt;
  static std::mutex lock;
  static std::map<std::pair<std::int32_t, std::int32_t>, std::optional<ExactColumns>> cache;
  std::lock_guard<std::mutex> hold(lock);
  const auto key = std::make_pair(l, static_cast<std::int32_t>(whole));
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, compute_exact(key.first, key.second)).first;
  return it->second;
}

std::optional<double> binder_limit(double q) {
  if (q != 2) return std::nullopt;
  return std::pow(gsl_sf_gamma(0.25), 4) / (8 * M_PI * M_PI);
}

}  // namespace cgpotts::collect
