// The run's parameters, as read from the input line, and the constants and
// output names derived from them.
#pragma once

#include <cstdint>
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

// The seven values as one key, in the order of the input line: two runs are
// the same run when their keys are equal (the derived values follow).
using ParamKey = std::tuple<std::int32_t, double, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
inline ParamKey param_key(const Params& p) { return {p.l, p.q, p.ntoss, p.nsamp, p.nw, p.seed, p.nblck}; }
inline bool same_parameters(const Params& a, const Params& b) { return param_key(a) == param_key(b); }

}  // namespace cgpotts
