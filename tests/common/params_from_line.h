// Parameters for a test or a benchmark, written as the parameter line a user
// types ("16 2 2 50 2 1 4": L, q, Ntoss, Nsamp, nw, Seed, NBlck) and read by
// the program's own reader, then derived and stamped as a run does. No check
// is applied, so refused parameters can be built as well. A line the reader
// refuses throws, naming the line and the reader's reason: the test that
// asked for it fails.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "input/param_line.h"
#include "input/params.h"

namespace cgpotts::testing_support {

inline Params params_from_line(std::string_view line) {
  Params p;
  std::string err;
  std::size_t at = 0;
  const ByteSource next = [&]() { return at < line.size() ? static_cast<unsigned char>(line[at++]) : -1; };
  if (!read_param_line(next, p, &err)) {
    throw std::invalid_argument("parameter line \"" + std::string(line) + "\": " + err);
  }
  if (at < line.size() && line.find_first_not_of(" \t\n", at) != std::string_view::npos) {
    throw std::invalid_argument("parameter line \"" + std::string(line) + "\": more than seven values");
  }
  derive(p);
  stamp_names(p);
  return p;
}

}  // namespace cgpotts::testing_support
