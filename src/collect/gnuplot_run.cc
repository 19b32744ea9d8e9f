#include "collect/gnuplot_run.h"

#include <cstring>

#include "process/child_process.h"

namespace cgpotts::collect {

bool run_gnuplot(const std::filesystem::path& dir, const std::string& script, std::string* err) {
  ChildSpec spec;
  spec.argv = {"gnuplot", script};
  spec.dir = dir.string();
  spec.null_stdin = true;
  spec.null_stdout = true;
  std::string output;
  spec.capture_stderr = &output;
  const ChildResult r = run_child(spec);
  if (r.exec_failed) {
    *err = "gnuplot " + script + ": cannot run gnuplot: " + std::strerror(r.exec_errno);
    return false;
  }
  if (r.status < 0) {
    *err = "gnuplot " + script + ": " + r.start_error;
    return false;
  }
  if (r.status == 0) return true;
  // The first line that says what went wrong.
  std::string first;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.find_first_not_of(" ^\t") != std::string::npos && first.empty()) first = line;
    if (line.find("rror") != std::string::npos || line.find("cannot") != std::string::npos) {
      first = line;
      break;
    }
    start = end + 1;
  }
  *err = "gnuplot " + script + ": " +
         (r.signal == 0 ? "exit status " + std::to_string(r.status) : "killed by signal " + std::to_string(r.signal)) +
         (first.empty() ? "" : ": " + first);
  return false;
}

}  // namespace cgpotts::collect
