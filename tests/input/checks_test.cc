// The parameter checks, in their order, and the banner.
#include "input/checks.h"

#include <gtest/gtest.h>

#include "common/params_from_line.h"

namespace cgpotts {
namespace {

using testing_support::params_from_line;

// Runs parameter lines through the checks and compares the banner text. Each line is parsed by
// params_from_line, and the resulting Params go to tst_and_prt, which returns an empty text when
// they pass and otherwise the message of the first check that fails. Rows with several bad values
// pin the order: "-5000 7 1 10 1 1 1" must complain about L, not about q or NBlck. The banner part
// also checks the sweep products that the printed figures rest on.
TEST(Checks, FirstFailingTestGivesItsMessage) {
  const std::string big = "NBlck>200 is supposed for extensive simulation. NBlck=MxBlk is suggested";
  // The capacities of this build (the documented ones by default).
  const std::string l_cap = std::to_string(MxL), l_above = std::to_string(MxL + 1);
  const std::string samp_1024 = std::to_string(MxSamp / 1024), samp_1024_above = std::to_string(MxSamp / 1024 + 1);
  // The integer division rounds down, so this quotient times 200 still fits and one more does not.
  // The row with Nsamp 2147483647 needs a wide product: in 32 bits, 2147483647 * 200 would wrap to
  // -200 and pass.
  const std::string samp_200 = std::to_string(MxSamp / 200), samp_200_above = std::to_string(MxSamp / 200 + 1);
  struct Case {
    std::string line;  // L, q, Ntoss, Nsamp, nw, Seed, NBlck
    std::string message;
  } cases[] = {
      {"1024 2 1 10 1 1 100", ""},
      {l_cap + " 2 1 10 1 1 100", ""},  // the build's capacity
      {l_above + " 2 1 10 1 1 100", "L <= MxL ?"},
      {"10000 2 1 10 1 1 1", "L <= MxL ?"},  // only the first message, though NBlck is refused too
      {"1 2 1 10 1 1 100", "L >= 2 ?"},
      {"0 2 1 10 1 1 100", "L >= 2 ?"},
      {"-5000 7 1 10 1 1 1", "L >= 2 ?"},
      {"2 2 1 10 1 1 100", ""},
      {"16 1 1 10 1 1 2", ""},
      {"16 3 1 10 1 1 2", ""},
      {"16 4 1 10 1 1 2", ""},
      {"16 1.9999995 1 10 1 1 2", ""},
      {"16 2.0000005 1 10 1 1 2", ""},
      {"16 2.5 1 10 1 1 2", "q is an integer ?"},
      {"16 5 1 10 1 1 2", "1 <= q <= Mxq ?"},
      {"16 0.5 1 10 1 1 2", "1 <= q <= Mxq ?"},
      {"16 0.999999 1 10 1 1 2", "q is an integer ?"},
      {"16 4.000001 1 10 1 1 2", "q is an integer ?"},
      {"16 nan 1 10 1 1 2", "1 <= q <= Mxq ?"},
      {"16 inf 1 10 1 1 2", "1 <= q <= Mxq ?"},
      {"16 -inf 1 10 1 1 2", "1 <= q <= Mxq ?"},
      {"16 2 1 10 1 1 1", "MnBlck <= NBlck <=MxBlck?"},
      {"16 2 1 10 1 1 1025", "MnBlck <= NBlck <=MxBlck?"},
      {"16 2 1 10 1 1 -3", "MnBlck <= NBlck <=MxBlck?"},
      {"16 2 1 10 1 1 200", ""},
      {"16 2 1 1000 1 1 1024", ""},
      {"16 2 1 10 1 1 201", big},
      {"16 2 1 10 1 1 1023", big},
      {"16 2 1 0 1 1 2", "Nsamp >= 1 ?"},
      {"16 2 1 -1 1 1 2", "Nsamp >= 1 ?"},
      {"16 2 1 " + samp_1024 + " 1 1 1024", ""},
      {"16 2 1 " + samp_1024_above + " 1 1 1024", "Nsamp*NBlck <= MxSamp ?"},
      {"16 2 1 " + samp_200 + " 1 1 200", ""},  // exactly the capacity
      {"16 2 1 " + samp_200_above + " 1 1 200", "Nsamp*NBlck <= MxSamp ?"},
      {"16 2 1 2147483647 1 1 200", "Nsamp*NBlck <= MxSamp ?"},
  };
  // For q, a distance of 0.0000005 from an integer passes and 0.000001 does not. 0.999999 gets the
  // integer message, whereas 0.5 already fails the range check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tst_and_prt(params_from_line(c.line)), c.message);
  }
}

TEST(Banner, LinesAndWideProducts) {
  EXPECT_EQ(banner_text(params_from_line("64 2 10 1000 1 12345 100")),
            " AT on  64  X  64   complete graph\n"
            " Will simulate          100000   sweeps\n"
            " #Blocks                   100\n"
            " Throw away               1000   sweeps\n");
  // Products that leave 32 bits are formed in full; too wide for the field: asterisks.
  Params p = params_from_line("1024 2 2147483647 1000 2147483647 1 1024");
  EXPECT_EQ(toss_sweeps(p), INT64_MAX);  // 2^72-ish, clamped
  // This is 2199023254528000, sixteen digits, so the ten-place field in the banner can only show
  // asterisks.
  EXPECT_EQ(simulation_sweeps(p), 1000LL * 1024 * 2147483647);
  EXPECT_EQ(banner_text(p),
            " AT on1024  X1024   complete graph\n"
            " Will simulate      **********   sweeps\n"
            " #Blocks                  1024\n"
            " Throw away         **********   sweeps\n");
  p = params_from_line("8 2 3 1000 1000 1 200");
  EXPECT_EQ(simulation_sweeps(p), 200000000);
  // Signs are kept in the product of Ntoss, nw and NBlck: -1 * -1 * 2 is 2, and below -1 * 1 * 2
  // is -2.
  EXPECT_EQ(toss_sweeps(params_from_line("8 2 -1 1 -1 1 2")), 2);
  EXPECT_EQ(toss_sweeps(params_from_line("8 2 -1 1 1 1 2")), -2);
}

}  // namespace
}  // namespace cgpotts
