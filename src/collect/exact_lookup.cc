#include "collect/exact_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include <gsl/gsl_math.h>
#include <gsl/gsl_sf_gamma.h>

#include "exact/exact_values.h"
#include "input/param_line.h"
#include "text/number_text.h"
#include "text/split_text.h"

namespace cgpotts::collect {
namespace {

// The whole number of states of q, or nothing.
std::optional<std::int32_t> states(double q) {
  const double whole = std::round(q);
  // The test is a negated <= so that a NaN is refused too. 2.0000004 gives 2, while 2.5 and 5 give
  // nothing.
  if (!(std::fabs(q - whole) <= 1e-6) || whole < 1 || whole > 4) return std::nullopt;
  return static_cast<std::int32_t>(whole);
}

using RowsKey = std::pair<std::int32_t, std::int32_t>;                // L, q
using TauKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // L, q, nw
std::int32_t key_l(const TauKey& k) { return std::get<0>(k); }
std::int32_t key_m(const TauKey& k) { return std::get<1>(k); }

std::mutex lock;
std::map<RowsKey, std::optional<ExactColumns>> rows_cache;
// The times of the four series: energy and m2 alike (index 1, 2), bond_density, cluster_s2.
using Times = std::array<std::optional<double>, kSeries + 1>;
std::map<TauKey, std::optional<Times>> tau_cache;

std::optional<ExactColumns> compute_rows(std::int32_t l, std::int32_t q) {
  ExactValues ev;
  std::string err;
  // The times are left out because they depend on nw, which is no part of this key; compute_tau
  // gets them separately.
  if (!exact_values(l, q, &ev, &err, /*with_tau=*/false)) return std::nullopt;
  ExactColumns c;
  // The bounds keep r.row inside mean, whose element 0 stays unused. A mean that is not finite
  // stays absent.
  for (const ExactRow& r : ev.rows)
    if (r.row >= 1 && r.row <= kRows && std::isfinite(r.mean)) c.mean[r.row] = r.mean;
  if (std::isfinite(ev.binder_ratio)) c.binder = ev.binder_ratio;
  return c;
}

// tau_int of m2, and so of the energy (an affine function of m2 at q = 2),
// of the bond density and of the cluster moment, sampled every nw sweeps.
std::optional<Times> compute_tau(std::int32_t l, std::int32_t q, std::int32_t nw) {
  const std::int64_t v = static_cast<std::int64_t>(l) * l;
  if (q != 2 || nw < 1 || v > kTauMaxV || l < 2) return std::nullopt;
  Params p;
  p.l = l;
  p.q = q;
  p.nsamp = 1;
  p.nblck = MnBlck;
  derive(p);
  const ExactValues ev = exact_values_for(v, q, p.pb, v <= kClusterMaxV, /*with_tau=*/true, nw);
  if (!ev.tau_m2 || !std::isfinite(*ev.tau_m2)) return std::nullopt;
  Times t;
  t[1] = t[2] = *ev.tau_m2;
  if (ev.tau_bond_density && std::isfinite(*ev.tau_bond_density)) t[3] = *ev.tau_bond_density;
  if (ev.tau_cluster_s2 && std::isfinite(*ev.tau_cluster_s2)) t[4] = *ev.tau_cluster_s2;
  return t;
}

std::optional<ExactColumns> rows_of(std::int32_t l, std::int32_t q) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = rows_cache.find({l, q}); it != rows_cache.end()) return it->second;
  }
  // Computed with the lock released, so two threads may work on the same key at once; emplace then
  // keeps the first result and both return that one.
  auto c = compute_rows(l, q);
  std::lock_guard<std::mutex> hold(lock);
  return rows_cache.emplace(RowsKey{l, q}, c).first->second;
}

std::optional<Times> tau_of(std::int32_t l, std::int32_t q, std::int32_t nw) {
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
    if (const auto tau = tau_of(l, *m, nw))
      for (int s = 1; s <= kSeries; ++s) c->tau_int[s] = (*tau)[s];
  return c;
}

std::optional<double> exact_tau_int(std::int32_t l, double q, std::int32_t nw, int c) {
  const auto m = states(q);
  if (!m || l < 2 || c < 1 || c > kSeries) return std::nullopt;
  const auto t = tau_of(l, *m, nw);
  return t ? (*t)[c] : std::nullopt;
}

namespace {}  // namespace

std::string exact_table(const std::vector<ExactKey>& keys) {
  std::set<RowsKey> rows;
  std::set<TauKey> taus;
  for (const ExactKey& k : keys)
    if (const auto m = states(k.q); m && k.l >= 2) {
      rows.insert({k.l, *m});
      if (k.nw >= 1) taus.insert({k.l, *m, k.nw});
    }
  const std::string v = CGPOTTS_VERSION;
  std::string out = "version,L,q,nw,quantity,exact\n";
  for (const auto& [l, m] : rows) {
    const auto c = rows_of(l, m);
    if (!c) continue;
    const std::string head = v + "," + std::to_string(l) + "," + std::to_string(m) + ",,";
    int n = 0;
    for (int i = 1; i <= kRows; ++i)
      if (c->mean[i]) out += head + kRowNames[i] + "," + cgpotts::full_number_text(*c->mean[i]) + "\n", ++n;
    if (c->binder) out += head + "binder_ratio," + cgpotts::full_number_text(*c->binder) + "\n", ++n;
    out += head + "entries," + std::to_string(n) + "\n";
  }
  for (const auto& [l, m, nw] : taus)
    if (const auto t = tau_of(l, m, nw)) {
      const std::string head = v + "," + std::to_string(l) + "," + std::to_string(m) + "," + std::to_string(nw) + ",";
      // tau_int: of the energy and m2 alike.
      out += head + "tau_int," + cgpotts::full_number_text(*(*t)[1]) + "\n";
      int n = 1;
      for (int s = 3; s <= kSeries; ++s)
        if ((*t)[s]) out += head + kSeriesNames[s] + "_tau_int," + cgpotts::full_number_text(*(*t)[s]) + "\n", ++n;
      out += head + "entries," + std::to_string(n) + "\n";
    }
  return out;
}

int load_exact_table(const std::string& text, std::string* note) {
  note->clear();
  struct Group {
    ExactColumns c;
    Times tau;
    int values = 0;
  };
  std::map<TauKey, Group> open;  // nw 0: the rows of (L, q)
  int taken = 0, other_version = 0, damaged = 0;
  std::size_t start = text.find('\n');
  for (std::size_t line = 2; start != std::string::npos && start + 1 < text.size(); ++line) {
    const std::size_t end = text.find('\n', start + 1);
    if (end == std::string::npos) {
      ++damaged;  // cut off
      break;
    }
    const std::vector<std::string> f = split_text(text.substr(start + 1, end - start - 1), ',');
    start = end;
    if (f.size() != 6) {
      ++damaged;
      continue;
    }
    if (f[0] != CGPOTTS_VERSION) {
      ++other_version;
      continue;
    }
    char* e1 = nullptr;
    char* e2 = nullptr;
    char* e3 = nullptr;
    const long l = std::strtol(f[1].c_str(), &e1, 10), m = std::strtol(f[2].c_str(), &e2, 10);
    const long nw = f[3].empty() ? 0 : std::strtol(f[3].c_str(), &e3, 10);
    const double x = std::strtod(f[5].c_str(), nullptr);
    if (*e1 || *e2 || (e3 && *e3) || l < 2 || m < 1 || m > 4 || nw < 0 || !std::isfinite(x)) {
      ++damaged;
      continue;
    }
    const TauKey key{static_cast<std::int32_t>(l), static_cast<std::int32_t>(m), static_cast<std::int32_t>(nw)};
    Group& g = open[key];
    const std::string& name = f[4];
    if (name == "entries") {
      const bool whole = g.values == static_cast<int>(x) && g.values > 0;
      std::lock_guard<std::mutex> hold(lock);
      if (whole && nw == 0) rows_cache[{key_l(key), key_m(key)}] = g.c, ++taken;
      // The times of a group whole only with the bond density's (every size
      // they are computed at has it): a table of an earlier build without it
      // is computed again.
      else if (whole && g.tau[1] && g.tau[3]) tau_cache[key] = g.tau, ++taken;
      else ++damaged;
      open.erase(key);
      continue;
    }
    bool known = false;
    if (nw == 0) {
      for (int i = 1; i <= kRows; ++i)
        if (name == kRowNames[i]) g.c.mean[i] = x, known = true;
      if (name == "binder_ratio") g.c.binder = x, known = true;
    } else if (name == "tau_int") {
      g.tau[1] = g.tau[2] = x;
      known = true;
    } else {
      for (int s = 3; s <= kSeries; ++s)
        if (name == std::string(kSeriesNames[s]) + "_tau_int") g.tau[s] = x, known = true;
    }
    if (known) ++g.values;
    else ++damaged;
  }
  damaged += static_cast<int>(open.size());  // groups without their count
  if (damaged) *note = std::to_string(damaged) + " damaged or unfinished entries left aside and computed again";
  else if (other_version) *note = "values of another version of the program computed again";
  return taken;
}

// One at a time: the exact sums call lgammal, which sets the global signgam,
// so two of them in threads of one process race on it.
void prepare_exact(const std::vector<ExactKey>& keys) {
  for (const ExactKey& k : keys)
    if (const auto m = states(k.q); m && k.l >= 2)
      if (rows_of(k.l, *m) && k.nw >= 1) tau_of(k.l, *m, k.nw);
}

std::optional<double> binder_limit(double q) {
  // An empty optional compares unequal to 2, so a q that states refuses returns here as well.
  if (states(q) != 2) return std::nullopt;
  return std::pow(gsl_sf_gamma(0.25), 4) / (8 * M_PI * M_PI);
}

}  // namespace cgpotts::collect
