// Every descriptor the program prints, checked against the committed table of
// tricky values (zero, negative zero, ties, carries, three-digit exponents,
// denormals, NaN, infinities, values too wide for their field).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "text/fixed_field.h"

namespace cgpotts {
namespace {

struct FieldCase {
  char letter;           // 'i', 'f' or 'e'
  int w;                 // field width
  int d;                 // decimals / digits; for 'i' the minimum digits, -1 for none
  long long integer;     // the value of an 'i' case
  std::uint64_t bits;    // the double of an 'f' or 'e' case, as its bits
  const char* expected;  // the whole field
};

constexpr FieldCase kCases[] = {
#include "text/fixed_field_cases.inc"
};

// Appends the field of case c to out.
void put_case(std::string& out, const FieldCase& c) {
  const double value = std::bit_cast<double>(c.bits);
  switch (c.letter) {
    case 'i':
      if (c.d < 0) {
        put_i(out, c.integer, c.w);
      } else {
        put_i(out, c.integer, c.w, c.d);
      }
      break;
    case 'f': put_f(out, value, c.w, c.d); break;
    case 'e': put_e(out, value, c.w, c.d); break;
  }
}

std::string describe(const FieldCase& c) {
  std::string text = "(";
  text += c.letter;
  text += std::to_string(c.w);
  if (c.d >= 0) text += "." + std::to_string(c.d);
  text += ") of ";
  if (c.letter == 'i') {
    text += std::to_string(c.integer);
  } else {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(c.bits));
    text += hex;
  }
  return text;
}

TEST(FixedFieldTable, EveryCaseMatches) {
  int checked = 0;
  for (const FieldCase& c : kCases) {
    // Each call adds its field after what the line already holds.
    std::string out = "ab";
    put_case(out, c);
    EXPECT_EQ(out, std::string("ab") + c.expected) << describe(c);
    ++checked;
  }
  // The table covers every integer and real descriptor of the program.
  EXPECT_GT(checked, 800);
}

}  // namespace
}  // namespace cgpotts
