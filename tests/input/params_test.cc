// The seven parameters named once: the visit goes through all seven in the
// order of the input line, and the key tells runs apart by every one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/params.h"

namespace cgpotts {
namespace {

Params run() {
  Params p;
  p.l = 16;
  p.q = 2;
  p.ntoss = 3;
  p.nsamp = 100;
  p.nw = 2;
  p.seed = -7;
  p.nblck = 10;
  return p;
}

TEST(Params, EveryValueVisitedInTheOrderOfTheLine) {
  const Params p = run();
  std::vector<std::string> names, values;
  for_each_param(
      [&](const char* name, auto v) {
        names.push_back(name);
        values.push_back(std::to_string(v));
      },
      p);
  EXPECT_EQ(names, (std::vector<std::string>{"L", "q", "Ntoss", "Nsamp", "nw", "Seed", "NBlck"}));
  EXPECT_EQ(values, (std::vector<std::string>{"16", "2.000000", "3", "100", "2", "-7", "10"}));
  EXPECT_EQ(param_key(known_params(p)), ParamKey(16, 2.0, 3, 100, 2, -7, 10));
}

TEST(Params, RunsDifferingInAnyOneValueAreOtherRuns) {
  const Params a = run();
  EXPECT_TRUE(same_parameters(a, a));
  for (int which = 0; which < 7; ++which) {
    Params b = a;
    int i = 0;
    for_each_param(
        [&](const char*, auto& v) {
          if (i++ == which) v += 1;
        },
        b);
    EXPECT_FALSE(same_parameters(a, b)) << kParamNames[which];
    EXPECT_NE(param_key(known_params(a)), param_key(known_params(b))) << kParamNames[which];
    // A value not known is not any known one.
    KnownParams k = known_params(a);
    i = 0;
    for_each_param(
        [&](const char*, auto& v) {
          if (i++ == which) v.reset();
        },
        k);
    EXPECT_FALSE(k == known_params(a)) << kParamNames[which];
  }
  // The same stream for a seed and its negative.
  EXPECT_EQ(random_stream(-7), random_stream(7));
  EXPECT_EQ(random_stream(-2147483648LL), 2147483648LL);
}

}  // namespace
}  // namespace cgpotts
