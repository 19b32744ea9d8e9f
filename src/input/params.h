// The run's parameters, as read from the input line, and the constants and
// output names derived from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "input/capacities.h"

namespace cgpotts {

struct Params {
  // The seven values of the input line, in the order read.
  std::int32_t l = 0;      // L, linear size
  double q = 0.0;          // number of Potts states, as read
  std::int32_t ntoss = 0;  // thermalisation factor
  std::int32_t nsamp = 0;  // samples per block
  std::int32_t nw = 0;     // sweeps between two samples
  std::int32_t seed = 0;   // seed of the random stream
  std::int32_t nblck = 0;  // number of blocks (the binning analysis may halve it)

  // Derived.
  std::int64_t v = 0;        // V = L*L
  std::int32_t m = 0;        // number of states: largest integer not above q + 1e-6
  double pb = 0.0;           // bond probability
  double fpb = 0.0;          // 1 / ln(1 - pb), scale of the geometric skips
  std::int64_t totsamp = 0;  // total samples, nsamp*nblck

  // Output names: fixed-length texts padded with blanks on the right.
  // ident: the run's label, q and L stamped in (its first 8 characters head
  // the results); datafile: the results file when the block correlations
  // ended small, datafile1 when not; seedtag: the ten digits of
  // L*1000000 + Seed that end the autocorrelation files' names.
  std::string ident = "qXXXX_XXXX.txt                ";      // 30 characters
  std::string datafile = "qXXXX_Cluster.txt             ";   // 30 characters
  std::string datafile1 = "dat.big_cor                   ";  // 30 characters
  std::string seedtag = std::string(20, ' ');                // 20 characters
};

// The names of the seven values, in the order of the input line.
inline constexpr const char* kParamNames[7] = {"L", "q", "Ntoss", "Nsamp", "nw", "Seed", "NBlck"};

// Calls f(name, value of p...) for each of the seven values, in the order of
// the input line: each p is a Params, a KnownParams or any record whose
// members l, q, ntoss, nsamp, nw, seed and nblck hold the seven (a plan's
// lists of them). With two records f sees the same value of both.
template <class F, class... P>
void for_each_param(F&& f, P&... p) {
  f(kParamNames[0], p.l...);
  f(kParamNames[1], p.q...);
  f(kParamNames[2], p.ntoss...);
  f(kParamNames[3], p.nsamp...);
  f(kParamNames[4], p.nw...);
  f(kParamNames[5], p.seed...);
  f(kParamNames[6], p.nblck...);
}

// The seven values, each known or not: what a run folder's name states, or
// what a run's files tell (a results file gives no Ntoss, Nsamp or NBlck).
// Whole numbers are kept as 64 bits so that a name stating one beyond a
// run's range still reads back as what it states.
struct KnownParams {
  std::optional<std::int64_t> l;
  std::optional<double> q;
  std::optional<std::int64_t> ntoss, nsamp, nw, seed, nblck;
};

// All seven of a run, known.
inline KnownParams known_params(const Params& p) { return {p.l, p.q, p.ntoss, p.nsamp, p.nw, p.seed, p.nblck}; }

// The seven as one key, in the order of the input line (an unknown value
// before every known one): two runs are the same run when their keys are
// equal, and so are their derived values.
using ParamKey = std::tuple<std::optional<std::int64_t>, std::optional<double>, std::optional<std::int64_t>,
                            std::optional<std::int64_t>, std::optional<std::int64_t>, std::optional<std::int64_t>,
                            std::optional<std::int64_t>>;
inline ParamKey param_key(const KnownParams& k) { return {k.l, k.q, k.ntoss, k.nsamp, k.nw, k.seed, k.nblck}; }
inline bool operator==(const KnownParams& a, const KnownParams& b) { return param_key(a) == param_key(b); }
inline bool same_parameters(const Params& a, const Params& b) { return known_params(a) == known_params(b); }

// The generator starts from |Seed|: a seed and its negative are one random
// stream.
inline std::int64_t random_stream(std::int64_t seed) { return seed < 0 ? -seed : seed; }

}  // namespace cgpotts
