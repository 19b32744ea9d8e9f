// The Potts vectors derived from their definition, for the reference sweep
// and the tests. The vector of state s (0..m-1) is the unit vector e_s of R^m
// less the centre (1/m, ..., 1/m), written in an orthonormal basis b_1 ..
// b_(m-1) of the plane orthogonal to (1, ..., 1); as every b_k is orthogonal
// to (1, ..., 1), its component k is simply b_k[s]. The bases:
//
//   m = 2: b_1 = (1, -1) / sqrt(2)
//   m = 3: b_1 = (2, -1, -1) / sqrt(6),     b_2 = (0, 1, -1) / sqrt(2)
//   m = 4: b_1 = (2, -1, -1, 0) / sqrt(6),  b_2 = (0, 1, -1, 0) / sqrt(2),
//          b_3 = (-1, -1, -1, 3) / sqrt(12)
//
// The program's table holds each component written with 16 significant
// digits, read back as the nearest double; only the m = 3 table holds the
// nearest double of 1/sqrt(2) itself in its second component, one bit above
// the 16-digit value that the m = 2 and m = 4 tables hold. The components
// are computed here in long double, where none of them lies near a rounding
// tie of either kind.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cgpotts::testing_support {

// table[s][k]: component k (1..3) of the vector of state s (0..3); every
// entry not used for m states is 0.
inline void derive_potts_vectors(int m, double table[4][4]) {
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 4; ++k) table[s][k] = 0.0;
  if (m < 2 || m > 4) return;
  // Unnormalised basis vectors b[k][s] and their lengths squared.
  long double b[4][4] = {};
  long double norm2[4] = {};
  if (m == 2) {
    b[1][0] = 1, b[1][1] = -1;
  } else {
    b[1][0] = 2, b[1][1] = -1, b[1][2] = -1;
    b[2][1] = 1, b[2][2] = -1;
    if (m == 4) b[3][0] = -1, b[3][1] = -1, b[3][2] = -1, b[3][3] = 3;
  }
  for (int k = 1; k < m; ++k)
    for (int s = 0; s < m; ++s) norm2[k] += b[k][s] * b[k][s];
  for (int k = 1; k < m; ++k) {
    for (int s = 0; s < m; ++s) {
      const long double exact = b[k][s] / std::sqrt(norm2[k]);
      if (m == 3 && k == 2) {
        table[s][k] = static_cast<double>(exact);
      } else {
        char text[40];
        std::snprintf(text, sizeof text, "%.15Le", exact);  // 16 significant digits
        table[s][k] = std::strtod(text, nullptr);
      }
    }
  }
}

}  // namespace cgpotts::testing_support
