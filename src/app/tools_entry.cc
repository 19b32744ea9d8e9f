// The entry of the tools module (cgpotts-tools.so, see run/tools_module.h):
// its table of the subcommands and writers that use GSL, FFTW and toml++.
// Built into the module only, never into the program.
#include "campaign/campaign_command.h"
#include "run/tools_module.h"
#include "summary/run_summary.h"
#include "summary/series_file.h"
#include "validate/validate_command.h"

extern "C" __attribute__((visibility("default"))) const cgpotts::ToolsModule* cgpotts_tools_module() {
  static const cgpotts::ToolsModule table = {
      cgpotts::kToolsModuleAbi,   cgpotts::campaign::campaign_command, cgpotts::validate_command,
      cgpotts::write_run_summary, cgpotts::write_series_file,          cgpotts::series_writer_loads,
  };
  return &table;
}
