// Reading a results file: every addition a run appended (an empty line, the
// run header line, the 14 table rows), with its fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/params.h"
#include "meas/observable_rows.h"

namespace cgpotts::collect {

struct ResultsAddition {
  std::string header;  // the header line as written
  std::string label;   // its first field, e.g. q2.00_00
  // The fields of the header; absent where the field is filled with asterisks.
  std::optional<std::int64_t> l, totsamp, nw, seed;
  std::optional<double> pb;
  std::array<std::optional<double>, kRows + 1> ave{}, dev{}, cor{};  // rows 1..14
};

// All additions in file order. False with a one-line reason ("line N: ...")
// when the text is not a sequence of complete additions.
bool parse_results_text(const std::string& text, std::vector<ResultsAddition>* out, std::string* err);

// The header line a run with these parameters writes (without its line feed).
std::string expected_header(const Params& p);

}  // namespace cgpotts::collect
