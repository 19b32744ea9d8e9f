#include "validate/validation.h"

namespace cgpotts {

// The cases: every q, several sizes, one sample per sweep (nw = 1, so that
// the exact tau_int of q = 2 applies), 100 blocks long enough that block
// means are independent. At q = 3, 4 the coupling is the first-order point,
// where tau_int grows exponentially with the graph (tunnelling between the
// ordered and the disordered phase): at L = 4, 6, 8 it is about 4, 5, 6
// (q = 3) and 6, 10, 16 (q = 4) sweeps, at L = 12 already 10 and 40, so the
// cases stay at L <= 8 (q = 4) and L <= 12 (q = 3), where a block of 10000
// samples is hundreds of tau_int long and holds many tunnellings.
std::vector<ValidationCase> validation_set(bool quick) {
  // {L, q, Ntoss, Nsamp, nw, Seed, NBlck}
  if (quick)
    return {
        {16, 1, 10, 2000, 1, 1601, 100}, {8, 2, 10, 5000, 1, 802, 100}, {16, 2, 10, 5000, 1, 1602, 100},
        {4, 3, 10, 5000, 1, 403, 100},   {6, 3, 10, 5000, 1, 603, 100}, {4, 4, 10, 5000, 1, 404, 100},
        {6, 4, 10, 5000, 1, 604, 100},
    };
  return {
      {4, 1, 10, 2000, 1, 401, 100},    {16, 1, 10, 10000, 1, 1601, 100}, {64, 1, 10, 2000, 1, 6401, 100},
      {4, 2, 10, 10000, 1, 402, 100},   {8, 2, 10, 10000, 1, 802, 100},   {16, 2, 10, 10000, 1, 1602, 100},
      {32, 2, 10, 10000, 1, 3202, 100}, {64, 2, 10, 2000, 1, 6402, 100},  {4, 3, 10, 10000, 1, 403, 100},
      {6, 3, 10, 10000, 1, 603, 100},   {8, 3, 10, 10000, 1, 803, 100},   {12, 3, 10, 10000, 1, 1203, 100},
      {4, 4, 10, 10000, 1, 404, 100},   {6, 4, 10, 10000, 1, 604, 100},   {8, 4, 10, 10000, 1, 804, 100},
  };
}

}  // namespace cgpotts
