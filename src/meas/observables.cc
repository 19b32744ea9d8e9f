// measure: the twelve observables of the configuration left by the last
// sweep, from the sums that its cluster growth formed. Every step is written
// with the grouping that fixes its rounding; a square is pow(x, 2.0).
#include <cmath>

#include "meas/stats.h"

namespace cgpotts {

void measure(const SweepState& sw, double q, double pb, Stats& s) {
  const double v = static_cast<double>(sw.v);
  double* quan = s.quan;

  const double t = 1.0 / (1.0 - pb);

  // Energy per edge from the count of equal-spin pairs; a zero count gives -0.
  quan[kEnergy] = -(static_cast<double>(sw.lnksp) / (((v - 1.0) * v) / 2.0));
  quan[kEnergySq] = std::pow(quan[kEnergy], 2.0);

  // Squared magnetisation, scaled to 1 for an all-equal configuration. For
  // m = 1 the scale m/(m-1) does not exist and both entries are 0.
  if (std::fabs(q - static_cast<double>(sw.m)) < 1e-6 && sw.m != 1) {
    double sum = 0.0;
    for (int k = 1; k <= 3; ++k) sum = sum + sw.m1[k] * sw.m1[k];
    quan[kM2] = sum * (static_cast<double>(sw.m) / static_cast<double>(sw.m - 1));
    quan[kM4] = std::pow(quan[kM2], 2.0);
  } else {
    quan[kM2] = 0.0;
    quan[kM4] = 0.0;
  }

  quan[kBondDensity] = static_cast<double>(sw.occbndcl) / v;
  quan[kBondDensitySq] = std::pow(quan[kBondDensity], 2.0);

  quan[kClusterS2] = sw.szcl[1];
  quan[kClusterS4] = sw.szcl[2];

  // Energy per edge from the bond count, and its square with the binomial
  // spread of the bond count taken out: (1 - pb) enters through t.
  quan[kEnergyBonds] = -((quan[kBondDensity] / ((v - 1.0) / 2.0)) / pb);
  const double c = (1.0 / ((v - 1.0) / 2.0)) / pb;
  quan[kEnergyBondsSq] = std::pow(quan[kEnergyBonds], 2.0) - (std::pow(c, 2.0) * quan[kBondDensity]) / (v * t);

  quan[kAltFraction] = static_cast<double>(sw.altspsz) / v;
  quan[kAltFractionSq] = std::pow(quan[kAltFraction], 2.0);
}

}  // namespace cgpotts
