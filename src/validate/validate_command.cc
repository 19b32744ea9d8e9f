#include "validate/validate_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/output_file.h"
#include "validate/validation.h"

namespace cgpotts {

int validate_command(const std::vector<std::string>& args) {
  bool quick = false;
  for (const std::string& a : args) {
    if (a == "--quick") {
      quick = true;
    } else if (a == "--help" || a == "-h") {
      return write_stdout(
                 "usage: cgpotts validate [--quick]\n"
                 "  simulations of a fixed set of sizes and q compared with their exact values\n")
                 ? 0
                 : 3;
    } else {
      std::fprintf(stderr, "cgpotts validate: unknown argument '%s' (usage: cgpotts validate [--quick])\n", a.c_str());
      return 2;
    }
  }
  const ValidationReport r = validate(validation_set(quick));
  if (!write_stdout(report_text(r))) {
    std::fprintf(stderr, "cgpotts validate: cannot write to standard output: %s\n", std::strerror(errno));
    return 3;
  }
  return r.passed() ? 0 : 1;
}

}  // namespace cgpotts
