#include "validate/validate_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "text/output_file.h"
#include "validate/validation.h"

namespace cgpotts {

int validate_command(const std::vector<std::string>& args) {
  cli::CommandLine cmd("cgpotts validate", kValidateArguments,
                       "simulations of a fixed set of sizes and q compared with their exact values");
  bool quick = false;
  cmd.app().add_flag("--quick", quick, "run 7 of the 15 cases, in about 5 s (the whole set takes about a minute)");
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;
  const ValidationReport r = validate(validation_set(quick));
  if (!write_stdout(report_text(r)))
    return cmd.refuse(std::string("cannot write to standard output: ") + std::strerror(errno), 3);
  return r.passed() ? 0 : 1;
}

}  // namespace cgpotts
