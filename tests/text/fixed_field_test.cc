// The fixed-field formatter beyond the reference table: the worked lines of
// the program's output, the text and blank descriptors, and the narrow and
// unusual fields where a formatter tends to go wrong.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "text/fixed_field.h"

namespace cgpotts {
namespace {

// clang-format off
std::string f(double v, int w, int d) { std::string s; put_f(s, v, w, d); return s; }
std::string e(double v, int w, int d) { std::string s; put_e(s, v, w, d); return s; }
std::string i(std::int64_t v, int w) { std::string s; put_i(s, v, w); return s; }
std::string im(std::int64_t v, int w, int m) { std::string s; put_i(s, v, w, m); return s; }
std::string a(std::string_view t, int w) { std::string s; put_a(s, t, w); return s; }
// clang-format on

TEST(FixedFieldLines, WorkedExamples) {
  EXPECT_EQ(e(1.5, 22, 12), "    0.150000000000E+01");
  EXPECT_EQ(f(0.5, 16, 7), "       0.5000000");

  // A results table row, (i5,2e22.12,f12.5).
  std::string row;
  put_i(row, 1, 5);
  put_e(row, 1.5, 22, 12);
  put_e(row, 0.02, 22, 12);
  put_f(row, 0.05, 12, 5);
  EXPECT_EQ(row, "    1    0.150000000000E+01    0.200000000000E-01     0.05000");
  EXPECT_EQ(row.size(), 5u + 22u + 22u + 12u);

  // A timing line for 180 s: ('  equilibrate time:',f14.7,2x,'m. or ',f12.7,'  h.').
  const double minutes = 180.0 / 60.0;
  std::string timing = "  equilibrate time:";
  put_f(timing, minutes, 14, 7);
  put_x(timing, 2);
  timing += "m. or ";
  put_f(timing, minutes / 60.0, 12, 7);
  timing += "  h.";
  EXPECT_EQ(timing, "  equilibrate time:     3.0000000  m. or    0.0500000  h.");

  // A banner line, (' AT on',i4,2x,'X',i4,2x,' complete graph').
  std::string banner = " AT on";
  put_i(banner, 64, 4);
  put_x(banner, 2);
  banner += 'X';
  put_i(banner, 64, 4);
  put_x(banner, 2);
  banner += " complete graph";
  EXPECT_EQ(banner, " AT on  64  X  64   complete graph");
  EXPECT_EQ(banner.size(), 34u);
}

TEST(FixedFieldText, RightAlignsAndCutsToWidth) {
  EXPECT_EQ(a("Obs", 6), "   Obs");
  EXPECT_EQ(a("q2L64   ", 17), "         q2L64   ");  // trailing blanks are part of the text
  EXPECT_EQ(a("abcdefghij", 8), "abcdefgh");          // too long: its first w characters
  EXPECT_EQ(a("abc", 3), "abc");
  EXPECT_EQ(a("", 4), "    ");
  std::string s = "x";
  put_x(s, 2);
  put_x(s, 0);
  EXPECT_EQ(s, "x  ");
}

TEST(FixedFieldInteger, ExtremesAndMinimumDigits) {
  EXPECT_EQ(i(std::numeric_limits<std::int64_t>::min(), 20), "-9223372036854775808");
  EXPECT_EQ(i(std::numeric_limits<std::int64_t>::min(), 19), "*******************");
  EXPECT_EQ(i(std::numeric_limits<std::int64_t>::max(), 19), "9223372036854775807");
  EXPECT_EQ(im(-5, 6, 4), " -0005");
  EXPECT_EQ(im(1234567, 10, 4), "   1234567");  // the minimum never cuts digits
  EXPECT_EQ(im(0, 3, 0), "   ");                // .0 and zero: no digit at all
  EXPECT_EQ(im(7, 3, 0), "  7");
}

TEST(FixedFieldReal, RoundsTheExactBinaryValue) {
  // 2.675 is stored as 2.67499999999999982236431605997495353221893310546875.
  EXPECT_EQ(f(2.675, 6, 2), "  2.67");
  // 0.125 and 0.375 are exact ties: to even.
  EXPECT_EQ(f(0.125, 6, 2), "  0.12");
  EXPECT_EQ(f(0.375, 6, 2), "  0.38");
  EXPECT_EQ(f(-0.125, 6, 2), " -0.12");
  // The double nearest 0.1234567890125 lies just below the tie at twelve
  // digits, the next one up lies above it.
  EXPECT_EQ(e(0.1234567890125, 22, 12), "    0.123456789012E+00");
  EXPECT_EQ(e(0.12345678901250001, 22, 12), "    0.123456789013E+00");
}

TEST(FixedFieldReal, CarryMovesTheExponentAndTheWidth) {
  EXPECT_EQ(e(0.99999999999995, 22, 12), "    0.100000000000E+01");
  EXPECT_EQ(e(-9.9999999999999e99, 22, 12), "   -0.100000000000+101");
  EXPECT_EQ(e(9.99999999999995e-101, 22, 12), "    0.100000000000E-99");
  EXPECT_EQ(f(9.996, 4, 2), "****");   // rounds up to 10.00, one column too many
  EXPECT_EQ(f(-0.996, 4, 2), "****");  // rounds to -1.00: no zero left to drop
  EXPECT_EQ(f(-0.994, 4, 2), "-.99");
  EXPECT_EQ(f(999999.999996, 12, 5), "************");  // 1000000.00000
  EXPECT_EQ(f(999999.999994, 12, 5), "999999.99999");
}

TEST(FixedFieldReal, SmallestAndLargestDoubles) {
  const double denormal_min = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(e(denormal_min, 22, 12), "    0.494065645841-323");
  EXPECT_EQ(e(-denormal_min, 22, 12), "   -0.494065645841-323");
  EXPECT_EQ(f(-denormal_min, 12, 5), "    -0.00000");
  EXPECT_EQ(e(std::numeric_limits<double>::min(), 22, 12), "    0.222507385851-307");
  EXPECT_EQ(f(std::numeric_limits<double>::max(), 20, 12), std::string(20, '*'));
  // A field as wide as the largest double's digits still works.
  const std::string wide = f(-std::numeric_limits<double>::max(), 330, 12);
  ASSERT_EQ(wide.size(), 330u);
  // clang-format off
  EXPECT_EQ(wide.substr(330 - 323), "-179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000000000");
  // clang-format on
}

TEST(FixedFieldReal, NarrowFields) {
  // The leading zero goes first, then the whole field turns to asterisks.
  EXPECT_EQ(f(0.5, 3, 2), ".50");
  EXPECT_EQ(f(0.5, 2, 2), "**");
  EXPECT_EQ(f(-0.0, 3, 2), "***");
  EXPECT_EQ(e(0.5, 9, 3), "0.500E+00");
  EXPECT_EQ(e(0.5, 8, 3), ".500E+00");
  EXPECT_EQ(e(-0.5, 9, 3), "-.500E+00");
  EXPECT_EQ(e(-0.5, 8, 3), "********");
  EXPECT_EQ(e(1e100, 8, 3), ".100+101");
  // With no decimals the point still ends the number.
  EXPECT_EQ(f(2.5, 4, 0), "  2.");
  EXPECT_EQ(f(3.5, 4, 0), "  4.");
  EXPECT_EQ(f(-0.4, 4, 0), " -0.");
  EXPECT_EQ(f(0.0, 1, 0), "*");
}

TEST(FixedFieldReal, NotANumberAndInfinities) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(f(nan, 3, 1), "NaN");
  EXPECT_EQ(f(-nan, 5, 1), "  NaN");  // a NaN has no sign to show
  EXPECT_EQ(e(nan, 2, 1), "**");
  EXPECT_EQ(f(inf, 8, 2), "Infinity");
  EXPECT_EQ(f(inf, 7, 2), "    Inf");
  EXPECT_EQ(f(-inf, 9, 2), "-Infinity");
  EXPECT_EQ(f(-inf, 8, 2), "    -Inf");
  EXPECT_EQ(e(inf, 3, 1), "Inf");
  EXPECT_EQ(e(inf, 2, 1), "**");
  EXPECT_EQ(e(-inf, 3, 1), "***");
}

}  // namespace
}  // namespace cgpotts
