#include "process/process_status.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace cgpotts {

std::optional<ProcessStatus> process_status(long pid) {
  if (pid <= 0 || pid > 0x7fffffff) return std::nullopt;
  // "PID (COMM) STATE PPID ...": COMM may hold ')' or spaces, so the
  // fields are read after the last ')'.
  char buf[512];
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return std::nullopt;
  const std::string text(buf, static_cast<std::size_t>(n));
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close_paren + 1));
  std::string state;
  long ppid = 0;
  if (!(rest >> state >> ppid) || state.size() != 1) return std::nullopt;
  return ProcessStatus{state[0], ppid};
}

bool process_alive(long pid) {
  if (pid <= 0 || pid > 0x7fffffff) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  const std::optional<ProcessStatus> s = process_status(pid);
  if (!s) return true;  // no /proc (or just reaped): kill's answer stands
  return s->state != 'Z' && s->state != 'X' && s->state != 'x';
}

}  // namespace cgpotts
