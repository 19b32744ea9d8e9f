// Reading results files back: every field form the program writes (exponent
// form, a three-digit exponent without its letter, NaN, Infinity, a field
// of asterisks) and the damage that makes a file unreadable, each with the
// line it is on.
#include <gtest/gtest.h>

#include <cmath>

#include "collect/results_text.h"

namespace cgpotts::collect {
namespace {

// The header is 72 characters long, the length the short-header case below relies on, so an edit
// here must keep every column's width.
const std::string kHeader = "         q2.00_00     8    0.312500000000E-01      10000       1      16";

// A table row from its three fields, each given as written.
std::string row(int i, const std::string& ave, const std::string& dev, const std::string& cor) {
  // Pads on the left to width w. A field longer than w would make the unsigned subtraction wrap
  // around, so callers must keep within 5, 22, 22 and 12 characters; the 22 asterisks just fit and
  // leave no space after the row number.
  auto right = [](const std::string& s, std::size_t w) { return std::string(w - s.size(), ' ') + s; };
  return right(std::to_string(i), 5) + right(ave, 22) + right(dev, 22) + right(cor, 12) + "\n";
}

// Builds one whole addition of 16 lines: an empty line, the header and 14 rows, so row i stands on
// line i + 2. Only row 3's average can be chosen.
std::string addition(const std::string& row3_ave = "0.150000000000E+01") {
  std::string text = "\n" + kHeader + "\n";
  for (int i = 1; i <= kRows; ++i)
    text += row(i, i == 3 ? row3_ave : "0.250000000000E+00", "0.100000000000E-01", "0.05000");
  return text;
}

TEST(ResultsReader, FieldForms) {
  struct Case {
    std::string field;
    std::optional<double> value;  // nothing: asterisks
    // NaN compares unequal even to itself, so it needs a flag instead of an expected value.
    bool nan = false;
  };
  const std::vector<Case> cases = {
      {"0.150000000000E+01", 1.5},
      {"-0.150000000000E+01", -1.5},
      {"0.000000000000E+00", 0.0},
      {"0.123456789012-100", 0.123456789012e-100},
      {"0.123456789012+123", 0.123456789012e123},
      {"NaN", std::nullopt, true},
      {"Infinity", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
      {"**********************", std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<ResultsAddition> adds;
    std::string err;
    ASSERT_TRUE(parse_results_text(addition(c.field), &adds, &err)) << c.field << ": " << err;
    ASSERT_EQ(adds.size(), 1u);
    // Rows are indexed from 1, so this is the row whose average was replaced.
    const auto& v = adds[0].ave[3];
    if (c.nan) {
      ASSERT_TRUE(v && std::isnan(*v)) << c.field;
    } else if (!c.value) {
      EXPECT_FALSE(v) << c.field;
    } else {
      ASSERT_TRUE(v) << c.field;
      EXPECT_EQ(*v, *c.value) << c.field;
    }
    EXPECT_EQ(adds[0].header, kHeader);
    EXPECT_EQ(adds[0].label, "q2.00_00");
    EXPECT_EQ(adds[0].l, 8);
    EXPECT_EQ(adds[0].totsamp, 10000);
    EXPECT_EQ(adds[0].seed, 16);
  }
}

TEST(ResultsReader, DamageIsNamedWithItsLine) {
  const std::string good = addition();
  struct Case {
    std::string what, text, err;
  };
  std::string no_feed = good;
  no_feed.pop_back();
  std::string bad_row = good;
  bad_row.replace(bad_row.find("    3"), 5, "    4");
  std::string short_header = good;
  // Dropping two of the spaces before the seed takes the header from 72 to 70 characters.
  short_header.erase(short_header.find("      16"), 2);
  const std::vector<Case> cases = {
      {"cut in a line", no_feed, "line 16: the last line is cut off"},
      {"cut after a row", good.substr(0, good.find("    9")), "line 10: the addition ends after 8 of its 14 rows"},
      {"no opening empty line", good.substr(1), "line 1: expected the empty line"},
      {"a row out of place", bad_row, "line 5: expected table row 3"},
      {"a short header", short_header, "line 2: a header line of 70 characters, not 72"},
      {"only an empty line", "\n", "line 1: an addition without its header line"},
      {"text instead of numbers", good.substr(0, good.find("    2")) + row(2, "lots", "0", "0") + "",
       "line 4: expected table row 2"},
  };
  for (const Case& c : cases) {
    std::vector<ResultsAddition> adds;
    std::string err;
    EXPECT_FALSE(parse_results_text(c.text, &adds, &err)) << c.what;
    // Only the start of the message is compared, so the reader may add detail after it.
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.what << ": " << err;
  }
  std::vector<ResultsAddition> adds;
  std::string err;
  ASSERT_TRUE(parse_results_text(good + good, &adds, &err)) << err;
  EXPECT_EQ(adds.size(), 2u);
  // The vector still holds two additions from the call before, so this also checks that parsing
  // replaces old contents.
  ASSERT_TRUE(parse_results_text("", &adds, &err));
  EXPECT_TRUE(adds.empty());
}

}  // namespace
}  // namespace cgpotts::collect
