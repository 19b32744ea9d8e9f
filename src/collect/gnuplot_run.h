// Drawing a gnuplot script: gnuplot is started with the script's file name
// as its only argument (no shell), in the script's folder, and its exit
// status checked.
#pragma once

#include <filesystem>
#include <string>

namespace cgpotts::collect {

// False with a one-line reason (gnuplot's first error line, or why it
// could not start) when gnuplot does not exit with status 0.
bool run_gnuplot(const std::filesystem::path& dir, const std::string& script, std::string* err);

}  // namespace cgpotts::collect
