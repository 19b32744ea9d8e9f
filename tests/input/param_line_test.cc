// Reading the parameter line, the derived constants and the stamped names.
#include "input/param_line.h"
#include "text/fixed_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace cgpotts {
namespace {

// Feeds a text byte by byte and remembers how much was consumed.
struct TextSource {
  // The function returned by source() holds a pointer to this object and advances pos in it, so
  // the object must stay alive and in place while the reader is using it.
  std::string text;
  std::size_t pos = 0;
  ByteSource source() {
    // The cast keeps bytes from 0x80 up positive. Where char is signed, byte 0xFF would otherwise
    // come out as -1 and look like the end of input. A NUL byte is delivered as 0, so it does not
    // end the text either.
    return [this] { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1; };
  }
};

// The source lives only for this call, which is enough because the reader has finished by then.
// Pass consumed to learn how many bytes were taken, whether or not the read succeeded.
bool read(const std::string& text, Params& p, std::string* err, std::size_t* consumed = nullptr) {
  TextSource src{text};
  bool ok = read_param_line(src.source(), p, err);
  if (consumed) *consumed = src.pos;
  return ok;
}

TEST(ParamLine, SameValuesFromBlanksCommasAndSeveralLines) {
  for (const char* text : {"64 2 10 1000 1 12345 100\n", "64,2.0,10,1000,1,12345,100\n", "64 2 10\n1000 1 12345 100\n",
                           "  64 , 2.0 ,10,  1000\t1\r\n12345, 100", "64\n\n2\n10\n1000\n1\n12345\n100\n",
                           "+64 0.2E1 10 1000 1 12345 100 999 junk"}) {
    SCOPED_TRACE(text);
    Params p;
    std::string err;
    ASSERT_TRUE(read(text, p, &err)) << err;
    EXPECT_EQ(p.l, 64);
    EXPECT_EQ(p.q, 2.0);
    EXPECT_EQ(p.ntoss, 10);
    EXPECT_EQ(p.nsamp, 1000);
    EXPECT_EQ(p.nw, 1);
    EXPECT_EQ(p.seed, 12345);
    EXPECT_EQ(p.nblck, 100);
    derive(p);
    EXPECT_EQ(p.v, 4096);
    EXPECT_EQ(p.m, 2);
    EXPECT_EQ(p.pb, 2.0 / 4096.0);
    EXPECT_EQ(p.totsamp, 100000);
  }
}

TEST(ParamLine, StopsRightAfterTheSeventhValue) {
  Params p;
  std::string err;
  std::size_t consumed = 0;
  const std::string text = "64 2 10 1000 1 12345 100 this is ignored\nnext line\n";
  ASSERT_TRUE(read(text, p, &err, &consumed));
  // The blank after 100 is consumed too: the reader has to take one byte past the digits to learn
  // that the value has ended.
  EXPECT_EQ(text.substr(0, consumed), "64 2 10 1000 1 12345 100 ");
  EXPECT_TRUE(read("1 2 3 4 5 6 7", p, &err)) << "the end of input may end the seventh value";
  EXPECT_EQ(p.nblck, 7);
}

TEST(ParamLine, QInEveryWrittenForm) {
  struct Case {
    const char* q;
    double value;
  } cases[] = {{"2", 2.0},     {"2.0", 2.0},       {"2.", 2.0},
               {".2e1", 2.0},  {"0.2E1", 2.0},     {"0.2d1", 2.0},
               {"20E-1", 2.0}, {"+3", 3.0},        {"2.0000005", 2.0000005},
               {"-1.5", -1.5}, {"1e999", INFINITY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    Params p;
    std::string err;
    ASSERT_TRUE(read(std::string("4 ") + c.q + " 0 1 1 1 2", p, &err)) << err;
    EXPECT_EQ(p.q, c.value);
  }
  for (const char* q : {"nan", "NaN", "NAN", "-nan"}) {
    Params p;
    std::string err;
    ASSERT_TRUE(read(std::string("4 ") + q + " 0 1 1 1 2", p, &err)) << q;
    EXPECT_TRUE(std::isnan(p.q)) << q;
  }
  for (const char* q : {"inf", "Inf", "INFINITY", "infinity", "-Inf"}) {
    Params p;
    std::string err;
    ASSERT_TRUE(read(std::string("4 ") + q + " 0 1 1 1 2", p, &err)) << q;
    EXPECT_TRUE(std::isinf(p.q)) << q;
  }
}

TEST(ParamLine, UnreadableInputNamesTheValueAndItsPosition) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"64 x 10 1000 1 12345 100", "value 2 (q) on line 1 is not a number: \"x\""},
      {"6a4 2 10 1000 1 12345 100", "value 1 (L) on line 1 is not an integer: \"6a4\""},
      {"64 2 10.0 1000 1 12345 100", "value 3 (Ntoss) on line 1 is not an integer: \"10.0\""},
      {"64 2 10 1000 1\n2147483648 100",
       "value 6 (Seed) on line 2 is outside the 32-bit integer range: \"2147483648\""},
      {"64 2 10 1000 1 -2147483649 100",
       "value 6 (Seed) on line 1 is outside the 32-bit integer range: \"-2147483649\""},
      {"64,2,,1000,1,12345,100", "value 3 (Ntoss) on line 1 is empty"},
      {"64 , , 2 10 1000 1 12345 100", "value 2 (q) on line 1 is empty"},
      {",64 2 10 1000 1 12345 100", "value 1 (L) on line 1 is empty"},
      {"64 2 10 1000", "input ended after 4 of the 7 values (nw is missing)"},
      {"", "input ended after 0 of the 7 values (L is missing)"},
      {"64 2e 10 1000 1 12345 100", "value 2 (q) on line 1 is not a number: \"2e\""},
      {"64 . 10 1000 1 12345 100", "value 2 (q) on line 1 is not a number: \".\""},
      {"64 2 10 - 1 12345 100", "value 4 (Nsamp) on line 1 is not an integer: \"-\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Params p;
    std::string err;
    EXPECT_FALSE(read(c.text, p, &err));
    EXPECT_EQ(err, std::string("cannot read the parameter line: ") + c.reason);
  }
}

TEST(ParamLine, EmbeddedNulAndVeryLongValuesAreRefusedNotRead) {
  Params p;
  std::string err;
  // The length 18 is needed because a string built from the bare literal would stop at the NUL and
  // hold just "64 2 1". Change it together with the text.
  EXPECT_FALSE(read(std::string("64 2 1\0 1000 1 1 2", 18), p, &err));
  EXPECT_EQ(err, "cannot read the parameter line: value 3 (Ntoss) on line 1 is not an integer: \"1\\x00\"");
  std::string huge(1 << 20, '7');
  EXPECT_FALSE(read(huge + " 2 1 1 1 1 2", p, &err));
  EXPECT_NE(err.find("value 1 (L) on line 1 is too long"), std::string::npos) << err;
  // The message must stay short although the refused value has 1048576 digits, so the value cannot
  // be echoed whole.
  EXPECT_LT(err.size(), 200u);
  // A megabyte of blanks before the values is only a long separator.
  EXPECT_TRUE(read(std::string(1 << 20, ' ') + "64 2 10 1000 1 12345 100", p, &err)) << err;
}

TEST(Derive, NumberOfStatesAndCouplingFollowQAsRead) {
  struct Case {
    double q;
    int m;
    double k;
    // clang-format off
  } cases[] = {{1.0, 1, 1.0}, {2.0, 2, 2.0}, {2.0000005, 2, 2.0000005}, {1.9999995, 2, 1.9999995},
               {3.0, 3, (std::log(2.0) * 4.0) / 1.0}, {4.0, 4, (std::log(3.0) * 6.0) / 2.0},
               {0.999999, 1, 0.999999}, {-0.5, -1, -0.5}, {2.5, 2, (std::log(1.5) * 3.0) / 0.5}};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    Params p;
    p.l = 16;
    p.q = c.q;
    derive(p);
    EXPECT_EQ(p.m, c.m);
    // The comparison is exact, so the products and quotients in the table must be formed in the
    // same order as in derive. 256 is 16 * 16.
    EXPECT_EQ(p.pb, c.k / 256.0);
    EXPECT_EQ(p.fpb, 1.0 / std::log(1.0 - p.pb));
  }
}

TEST(Derive, SizeZeroAndHugeSizesDoNotStopTheDerivation) {
  Params p;
  p.l = 0;
  p.q = 2;
  derive(p);
  EXPECT_EQ(p.v, 0);
  EXPECT_TRUE(std::isinf(p.pb));
  p.l = 2000000000;
  p.q = std::nan("");
  p.nsamp = 2000000000;
  p.nblck = 2000000000;
  derive(p);
  // 2000000000 squared is 4 * 10^18, which still fits a signed 64-bit integer (about 9.22 * 10^18)
  // but is far beyond 32 bits.
  EXPECT_EQ(p.v, 4000000000000000000);
  EXPECT_EQ(p.totsamp, 4000000000000000000);
  // Converting NaN to an integer is undefined in C++, so derive has to settle on a value itself,
  // and that value is 0.
  EXPECT_EQ(p.m, 0);
}

TEST(StampNames, LabelsAndNamesWithTheirAsteriskCases) {
  struct Case {
    int l;
    double q;
    // The tag is L * 1000000 + Seed, so a negative seed borrows from L: 64000000 - 5 gives
    // 0063999995.
    int seed;
    const char* ident;
    const char* datafile;
    const char* seedtag;
  } cases[] = {
      {64, 2, 12345, "q2.00_0064.txt", "q2.00_Cluster.txt", "0064012345"},
      {1024, 4, 0, "q4.00_1024.txt", "q4.00_Cluster.txt", "1024000000"},
      {64, 2, -5, "q2.00_0064.txt", "q2.00_Cluster.txt", "0063999995"},
      {64, 2, 1000000, "q2.00_0064.txt", "q2.00_Cluster.txt", "0065000000"},
      {1024, 1, 2147483647, "q1.00_1024.txt", "q1.00_Cluster.txt", "3171483647"},
      // Digits that do not fit ten places are written in full, not as asterisks.
      {2, 3, -2147483647 - 1, "q3.00_0002.txt", "q3.00_Cluster.txt", "-2145483648"},
      {10000, 0.5, 0, "q0.50_****.txt", "q0.50_Cluster.txt", "10000000000"},
      {-3, 9.996, 0, "q****_****.txt", "q****_Cluster.txt", "-0003000000"},
      {5, 9.995, 0, "q9.99_0005.txt", "q9.99_Cluster.txt", "0005000000"},
      {7, -0.994, 0, "q-.99_0007.txt", "q-.99_Cluster.txt", "0007000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    Params p;
    p.l = c.l;
    p.q = c.q;
    p.seed = c.seed;
    stamp_names(p);
    // The names are padded with blanks to fixed widths: 14 + 16 makes 30 here, and 17 + 13 and 11
    // + 19 do the same below. Asterisks fill the same places as the digits they replace, so the
    // padding is constant. The tag's padding is computed, since its digits may number ten or
    // eleven.
    EXPECT_EQ(p.ident, std::string(c.ident) + std::string(16, ' '));
    EXPECT_EQ(p.datafile, std::string(c.datafile) + std::string(13, ' '));
    EXPECT_EQ(p.seedtag, std::string(c.seedtag) + std::string(20 - std::strlen(c.seedtag), ' '));
    EXPECT_EQ(p.datafile1, "dat.big_cor" + std::string(19, ' '));
    EXPECT_EQ(trimmed(p.datafile), c.datafile);
  }
}

// The run tag's digits for the graphs of every build (L up to 8192) and the
// warning for the seeds whose names other (L, Seed) pairs share. The
// documented ten digits stay wherever they fit; beyond them the number is
// written in full.
TEST(StampNames, RunTagDigitsAndSharedNameWarnings) {
  struct Case {
    int l, seed;
    const char* digits;
    // A warning is due exactly when Seed is outside 0 to 999999. For a tag number of zero or more,
    // the pair is its split at a million: 65000000 is L 65 with Seed 0. For -1, L 65 with Seed
    // -65000001 gives the same sum.
    const char* other;  // the pair the warning names, or nullptr for no warning
  } cases[] = {
      {64, 12345, "0064012345", nullptr},
      {64, 0, "0064000000", nullptr},
      {64, 999999, "0064999999", nullptr},
      {8192, 999999, "8192999999", nullptr},
      {2147, 999999, "2147999999", nullptr},  // past the 32-bit range already
      {2148, 0, "2148000000", nullptr},
      {64, 1000000, "0065000000", "L 65 with Seed 0 among them"},
      {64, -5, "0063999995", "L 63 with Seed 999995 among them"},
      {1024, 2147483647, "3171483647", "L 3171 with Seed 483647 among them"},
      {8192, 1807483647, "9999483647", "L 9999 with Seed 483647 among them"},
      {8192, 1808000000, "10000000000", "L 10000 with Seed 0 among them"},
      {8192, 2147483647, "10339483647", "L 10339 with Seed 483647 among them"},
      {64, -64000000, "0000000000", "L 0 with Seed 0 among them"},
      {64, -64000001, "-0000000001", "L 65 with Seed -65000001 among them"},
      {2, -2147483647 - 1, "-2145483648", "L 1 with Seed -2146483648 among them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.l << " Seed " << c.seed);
    Params p;
    p.l = c.l;
    p.q = 2;
    p.seed = c.seed;
    stamp_names(p);
    EXPECT_EQ(p.seedtag.size(), 20u);
    EXPECT_EQ(trimmed(p.seedtag), c.digits);
    const std::string warning = shared_name_warning(p);
    if (!c.other) {
      EXPECT_EQ(warning, "");
      continue;
    }
    EXPECT_EQ(warning, "warning: with Seed " + std::to_string(c.seed) +
                           " (outside 0 to 999999) the autocorrelation files' names, nor_cor.datSW_<column>_q2.00_" +
                           c.digits + ", are also those of other (L, Seed) pairs, " + c.other);
    // The pair named gives the same digits.
    int l2 = 0;
    long long s2 = 0;
    ASSERT_EQ(std::sscanf(c.other, "L %d with Seed %lld", &l2, &s2), 2);
    // The 64-bit cast matters: 10339 * 1000000 does not fit in 32 bits.
    EXPECT_EQ(seedtag_digits(static_cast<std::int64_t>(l2) * 1000000 + s2), c.digits);
  }
}

}  // namespace
}  // namespace cgpotts
