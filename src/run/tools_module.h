// The tools module (cgpotts-tools.so): the code that uses GSL, FFTW and
// toml++ (the subcommands campaign and validate, with collect, and the
// writers of --summary and --series), opened only by a command that needs
// it, so that a plain run loads none of those libraries. The module is
// built with the program from the same sources; it is refused when its
// table is of another layout.
#pragma once

#include <string>
#include <vector>

#include "summary/run_summary.h"

namespace cgpotts {

// Raised whenever the table below changes.
inline constexpr int kToolsModuleAbi = 1;

struct ToolsModule {
  int abi;  // kToolsModuleAbi
  int (*campaign_command)(const std::vector<std::string>& args);
  int (*validate_command)(const std::vector<std::string>& args);
  bool (*write_run_summary)(const FinishedRun& run, const std::string& path, std::string* err);
  bool (*write_series_file)(const FinishedRun& run, const std::string& path, std::string* err);
  bool (*series_writer_loads)(std::string* err);
};

// The module's one symbol: a function returning its table.
using ToolsModuleEntry = const ToolsModule* (*)();
inline constexpr const char* kToolsModuleSymbol = "cgpotts_tools_module";

// The table of the module, opened at the first call and kept open: null
// with one line naming the module in *err.
const ToolsModule* tools_module(std::string* err);

}  // namespace cgpotts
