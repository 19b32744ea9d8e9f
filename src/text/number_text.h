// Numbers as text, the two ways the program writes them outside the
// fixed-field results: in full (every digit a double needs to read back to
// itself: tables, plot data, summaries, command lines) and short (a few
// significant digits, for people: warnings, labels, the report).
#pragma once

#include <string>

namespace cgpotts {

// "%.17g": reads back to the same double.
std::string full_number_text(double x);

// "%.*g" with `digits` significant digits.
std::string short_number_text(double x, int digits = 4);

// The shortest text that reads back to the same double ("2", "2.5"), for
// names made of values (a campaign's run folders).
std::string shortest_number_text(double x);

}  // namespace cgpotts
