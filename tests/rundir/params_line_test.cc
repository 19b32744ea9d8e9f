// A run folder's parameter line: read by the program's own reader and
// refused by its own checks.
#include <gtest/gtest.h>

#include "rundir/params_line.h"

namespace cgpotts::rundir {
namespace {

TEST(ParamsLine, IsCheckedByTheProgramsOwnChecks) {
  const struct {
    std::string line, why;
  } cases[] = {
      {"8 2 2 50 2 1 4", ""},
      {"1 2 2 50 2 1 4", "L >= 2 ?"},
      {"8 5 2 50 2 1 4", "1 <= q <= Mxq ?"},
      {"8 2.5 2 50 2 1 4", "q is an integer ?"},
      {"8 2 2 50 2 1 300", "NBlck>200 is supposed for extensive simulation. NBlck=MxBlk is suggested"},
      {"8 2 2 0 2 1 4", "Nsamp >= 1 ?"},
      {"8 2 2 2000 2 1 1024", "Nsamp*NBlck <= MxSamp ?"},
      {"8 2 2 50 2 1 4 9", "more than the seven values"},
      {"8 2 2 50 2 1", "NBlck is missing"},
  };
  for (const auto& c : cases) {
    Params p;
    std::string why;
    EXPECT_EQ(check_line(c.line, &p, &why), c.why.empty()) << c.line;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.line << ": " << why;
  }
}

}  // namespace
}  // namespace cgpotts::rundir
