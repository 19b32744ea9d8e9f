// A warning about an estimate with its short code (lowercase words joined
// by '-'; the manual page lists them), which scripts match instead of the
// text. The code is given where the warning is made, never read from the
// text. An empty code makes a remark on one estimate: the series' own list
// has it, the run's checks do not.
#pragma once

#include <string>
#include <utility>

namespace cgpotts {

struct Warning {
  std::string code, text;
  bool is_remark() const { return code.empty(); }
};

// A remark: no code.
inline Warning remark(std::string text) { return {"", std::move(text)}; }

}  // namespace cgpotts
