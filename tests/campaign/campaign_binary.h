// The real program's campaign verbs, run in a temporary directory.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_binary.h"

namespace cgpotts::campaign {

using e2e::RunResult;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

inline RunResult campaign(const std::filesystem::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), "campaign");
  return e2e::run_cgpotts(cwd, "", args);
}

// Every file below `dir` (path relative to it) with its contents.
inline std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path());
  return files;
}

}  // namespace cgpotts::campaign
