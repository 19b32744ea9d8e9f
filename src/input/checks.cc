#include "input/checks.h"

#include <cmath>
#include <limits>

#include "text/fixed_field.h"

namespace cgpotts {
namespace {

std::int64_t clamped_product(std::int32_t a, std::int32_t b, std::int32_t c) {
  __int128 product = static_cast<__int128>(a) * b * c;
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  if (product > hi) return hi;
  if (product < lo) return lo;
  return static_cast<std::int64_t>(product);
}

}  // namespace

std::string tst_and_prt(const Params& p) {
  if (p.l > MxL) return "L <= MxL ?";
  // A graph needs at least two vertices per side: L = 1 has no pair of
  // vertices (the bond probability is not below 1), L <= 0 no vertex at all.
  if (p.l < 2) return "L >= 2 ?";
  if (!(0.999999 <= p.q && p.q <= 4.000001)) return "1 <= q <= Mxq ?";
  if (std::fabs(p.q - p.m) > 1e-6) return "q is an integer ?";
  if (p.nblck > MxBlck || p.nblck <= 1) return "MnBlck <= NBlck <=MxBlck?";
  if (p.nblck > 200 && p.nblck != MxBlck)
    return "NBlck>200 is supposed for extensive simulation. NBlck=MxBlk is suggested";
  // Every block needs a sample, and the sample series holds at most MxSamp rows.
  if (p.nsamp < 1) return "Nsamp >= 1 ?";
  if (p.totsamp > MxSamp) return "Nsamp*NBlck <= MxSamp ?";
  return std::string();
}

std::int64_t toss_sweeps(const Params& p) { return clamped_product(p.ntoss, p.nblck, p.nw); }
std::int64_t simulation_sweeps(const Params& p) { return clamped_product(p.nsamp, p.nblck, p.nw); }

std::string banner_text(const Params& p) {
  std::string out;
  out += " AT on";
  put_i(out, p.l, 4);
  put_x(out, 2);
  out += "X";
  put_i(out, p.l, 4);
  put_x(out, 2);
  out += " complete graph\n";
  out += " Will simulate      ";
  put_i(out, simulation_sweeps(p), 10);
  put_x(out, 2);
  out += " sweeps\n";
  out += " #Blocks            ";
  put_i(out, p.nblck, 10);
  out += "\n";
  out += " Throw away         ";
  put_i(out, toss_sweeps(p), 10);
  put_x(out, 2);
  out += " sweeps\n";
  return out;
}

}  // namespace cgpotts
