// The vector kernels of the bond placement (geometric steps, pairs of
// positions), each built for the baseline instruction set and for AVX2 and
// chosen once at run time. Both builds give the same bits.
#pragma once

#include <cstdint>

namespace cgpotts {

// Lanes per kernel group: buffers handed to pairs_of_positions need room
// for n rounded up to a multiple of this (q) and twice that (ends).
inline constexpr int kLanes = 8;

// (row, column) of each 0-based position q[k] in the order (1,2), (1,3),
// ..., (V-1,V): ends[2k] = row, ends[2k+1] = column, 1-based. Positions must
// lie below V(V-1)/2, with 2 <= V <= 2^26. Up to kSinglePrecisionPairs
// vertices the rows come from a single-precision root (eight lanes), above
// it from a double-precision one (four lanes); both are exact.
inline constexpr std::int32_t kSinglePrecisionPairs = 1 << 20;
void pairs_of_positions(std::int64_t* q, int n, std::int32_t v, std::int32_t* ends);

// The 0-based positions q[0..n) that the steps made[0..n) reach from *pos,
// which moves on by all of them. The running sum has no test per step (a
// branch there costs more than the sum); the positions rise, so the walk
// ends at the first one past the last pair (position `last`), found
// afterwards. Returns how many are pairs: n unless the walk ended.
inline int positions_of_steps(const std::int32_t* made, int n, std::int64_t last, std::int64_t* pos, std::int64_t* q) {
  std::int64_t p = *pos;
  for (int t = 0; t < n; ++t) {
    p += made[t];
    q[t] = p - 1;
  }
  *pos = p;
  int tried = n;
  if (p > last)
    while (tried > 0 && q[tried - 1] >= last) --tried;
  return tried;
}

// True when the AVX2 builds are the ones in use.
bool wide_kernels();
// Chooses the AVX2 builds (where the processor has AVX2) or the baseline
// ones, and returns the previous choice: both give the same results, and
// the tests check each.
bool use_wide_kernels(bool want);

}  // namespace cgpotts
