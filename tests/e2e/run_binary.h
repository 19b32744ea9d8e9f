// Running the real cgpotts binary in a temporary directory, for the
// end-to-end tests: stdin from a text, stdout and stderr captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace cgpotts::e2e {

inline std::string binary() {
  const char* bin = std::getenv("CGPOTTS_BIN");
#ifdef CGPOTTS_DEFAULT_BIN
  return bin ? bin : CGPOTTS_DEFAULT_BIN;
#else
  return bin ? bin : "cgpotts";
#endif
}

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the binary in dir with the given standard input and arguments.
inline RunResult run_cgpotts(const std::filesystem::path& dir, const std::string& input,
                             const std::vector<std::string>& args = {}) {
  static int counter = 0;
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
  auto tmp = std::filesystem::temp_directory_path();
  auto in = tmp / ("cgpotts-in-" + tag), out = tmp / ("cgpotts-out-" + tag), err = tmp / ("cgpotts-err-" + tag);
  write_file(in, input);
  std::string cmd = "cd " + shell_quote(dir.string()) + " && exec " + shell_quote(binary());
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " <" + shell_quote(in.string()) + " >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
  int raw = std::system(cmd.c_str());
  RunResult r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) r.status = 128 + WTERMSIG(raw);
  r.out = read_file(out);
  r.err = read_file(err);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// In a forked child whose standard streams are set: runs the binary in dir
// with the given arguments, or exits with status 127.
[[noreturn]] inline void exec_cgpotts(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::vector<char*> argv;
  const std::string bin = binary();
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

// Starts the binary in dir without waiting: standard input from `in`,
// standard output to `out` (appended to with append_out, else truncated),
// standard error to `err` (truncated).
inline pid_t start_cgpotts(const std::filesystem::path& dir, const std::filesystem::path& in,
                           const std::filesystem::path& out, const std::filesystem::path& err,
                           const std::vector<std::string>& args, bool append_out = false) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int i = open(in.c_str(), O_RDONLY);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | (append_out ? O_APPEND : O_TRUNC), 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
  exec_cgpotts(dir, args);
}

// The exit status of a started run, or 128 + signal; -1 if it cannot be
// waited for.
inline int wait_for(pid_t pid) {
  int raw = 0;
  if (waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Standard output with the digits of its time lines masked (the only bytes
// that differ between two runs of the same parameters).
inline std::string mask_times(const std::string& out) {
  static const std::regex time_line(
      R"(^(        set up time:|thermalization time:|  equilibrate time:|  simulation  time:|  measure     time:|  total CPU   time:).*$)");
  std::string masked;
  for (std::string l : lines_of(out)) {
    if (std::regex_match(l, time_line))
      for (std::size_t i = 20; i < l.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(l[i])) || l[i] == '-') l[i] = '#';
    masked += l + "\n";
  }
  return masked;
}

}  // namespace cgpotts::e2e
