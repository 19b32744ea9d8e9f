#include "collect/gnuplot_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cgpotts::collect {

bool run_gnuplot(const std::filesystem::path& dir, const std::string& script, std::string* err) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) {
    *err = std::string("gnuplot: cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string where = dir.string();
  const pid_t pid = fork();
  if (pid < 0) {
    *err = std::string("gnuplot: cannot start: ") + std::strerror(errno);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    return false;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
    }
    dup2(pipe_fd[1], STDERR_FILENO);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    if (chdir(where.c_str()) != 0) _exit(126);
    char* const argv[] = {const_cast<char*>("gnuplot"), const_cast<char*>(script.c_str()), nullptr};
    execvp("gnuplot", argv);
    const char msg[] = "cannot run gnuplot: not found or not executable\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
    _exit(127);
  }
  close(pipe_fd[1]);
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(pipe_fd[0], buf, sizeof buf);
    if (n > 0) output.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(pipe_fd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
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
         (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "killed by signal " + std::to_string(WTERMSIG(status))) +
         (first.empty() ? "" : ": " + first);
  return false;
}

}  // namespace cgpotts::collect
