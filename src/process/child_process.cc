#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace cgpotts {
namespace {

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_hup_as_term = 0;
volatile sig_atomic_t g_forward_as = 0;
// The caller's own handler of each forwarded signal, run after it is passed on.
void (*volatile g_chained[NSIG])(int) = {};

void forward(int sig) {
  const int saved_errno = errno;
  const pid_t child = g_child;
  if (child > 0) ::kill(child, g_forward_as != 0 ? g_forward_as : sig == SIGHUP && g_hup_as_term ? SIGTERM : sig);
  if (sig > 0 && sig < NSIG) {
    if (void (*const own)(int) = g_chained[sig]) own(sig);
  }
  errno = saved_errno;
}

// What the child reports on its error pipe before it exits: the stage that
// failed and the errno.
struct ChildError {
  int stage;  // 1 set-up, 2 exec
  int err;
};

[[noreturn]] void child_fails(int pipe_fd, int stage) {
  const ChildError e{stage, errno};
  (void)!::write(pipe_fd, &e, sizeof e);
  _exit(stage == 2 ? 127 : 126);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildResult run_child(const ChildSpec& spec) {
  ChildResult result;
  if (spec.argv.empty()) return result.start_error = "no program to start", result;
  std::vector<std::string> words = spec.argv;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const bool on_path = spec.argv[0].find('/') == std::string::npos;

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, report[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe, report}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if ((spec.stdin_text && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (spec.capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (spec.capture_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0) || ::pipe2(report, O_CLOEXEC) != 0) {
    result.start_error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close_all();
    return result;
  }
  const int null_fd = spec.null_stdin || spec.null_stdout ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  // clang-format off
  const int child_in = spec.stdin_text ? in_pipe[0] : spec.stdin_fd >= 0 ? spec.stdin_fd : spec.null_stdin ? null_fd : -1;
  const int child_out =
      spec.capture_stdout ? out_pipe[1] : spec.stdout_fd >= 0 ? spec.stdout_fd : spec.null_stdout ? null_fd : -1;
  // clang-format on
  const int child_err = spec.capture_stderr ? err_pipe[1] : spec.stderr_fd;
  const char* dir = spec.dir.empty() ? nullptr : spec.dir.c_str();

  // The forwarded signals wait while the child starts, then go to it.
  sigset_t stops, old_mask;
  sigemptyset(&stops);
  for (int sig : spec.forward) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &old_mask);
  g_hup_as_term = spec.hup_as_term ? 1 : 0;
  g_forward_as = spec.forward_as;
  std::vector<struct sigaction> old_actions(spec.forward.size());
  struct sigaction sa {};
  sa.sa_handler = forward;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < spec.forward.size(); ++i) {
    const int sig = spec.forward[i];
    sigaction(sig, nullptr, &old_actions[i]);
    const struct sigaction& own = old_actions[i];
    const bool chained = (own.sa_flags & SA_SIGINFO) == 0 && own.sa_handler != SIG_DFL && own.sa_handler != SIG_IGN &&
                         own.sa_handler != forward;
    if (sig > 0 && sig < NSIG) g_chained[sig] = chained ? own.sa_handler : nullptr;
    sigaction(sig, &sa, nullptr);
  }
  // A child that ends before it has read its input must not end us.
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  auto restore_signals = [&] {
    sigset_t after = old_mask;
    if (spec.hold_forwarded_after) {
      // Blocked before the old actions return, so none of them can act.
      sigprocmask(SIG_BLOCK, &stops, nullptr);
      for (int sig : spec.forward) sigaddset(&after, sig);
    }
    for (std::size_t i = 0; i < spec.forward.size(); ++i) {
      sigaction(spec.forward[i], &old_actions[i], nullptr);
      if (spec.forward[i] > 0 && spec.forward[i] < NSIG) g_chained[spec.forward[i]] = nullptr;
    }
    sigaction(SIGPIPE, &old_pipe, nullptr);
    sigprocmask(SIG_SETMASK, &after, nullptr);
  };

  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.start_error = std::string("cannot start '") + spec.argv[0] + "': " + std::strerror(errno);
    restore_signals();
    close_all();
    if (null_fd >= 0) ::close(null_fd);
    return result;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : spec.forward) sigaction(sig, &dfl, nullptr);
    sigaction(SIGPIPE, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (spec.own_group) ::setpgid(0, 0);
    if (spec.parent_death_signal != 0) {
      ::prctl(PR_SET_PDEATHSIG, spec.parent_death_signal);
      if (::getppid() != parent) _exit(spec.orphan_status);
    }
    if ((dir != nullptr && ::chdir(dir) != 0) || (child_in >= 0 && ::dup2(child_in, 0) < 0) ||
        (child_out >= 0 && ::dup2(child_out, 1) < 0) || (child_err >= 0 && ::dup2(child_err, 2) < 0))
      child_fails(report[1], 1);
    if (on_path) ::execvp(argv[0], argv.data());
    else ::execv(argv[0], argv.data());
    child_fails(report[1], 2);
  }
  // Set on both sides, so that the group is there whichever runs first.
  if (spec.own_group) ::setpgid(pid, pid);
  g_child = pid;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  // The parent keeps only its ends.
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(report[1]);
  if (null_fd >= 0) ::close(null_fd);

  int raw = 0;
  pid_t waited = 0;  // the child's id once waited for, -1 when the wait failed
  int wait_errno = 0;
  auto wait_child = [&](int flags) {
    pid_t w;
    while ((w = ::waitpid(pid, &raw, flags)) < 0 && errno == EINTR) {
    }
    if (w == 0) return;
    waited = w;
    wait_errno = errno;
    g_child = 0;
  };
  // Feed standard input and drain the captured outputs together, so that
  // neither side waits on a full pipe; call the caller back on time while
  // the child runs.
  const bool watch = static_cast<bool>(spec.while_running);
  const std::chrono::milliseconds period(std::max(1, spec.every_ms));
  auto next_call = std::chrono::steady_clock::now();
  // Readable once the child has ended, which is then seen at once rather
  // than a period later (-1 where the system has none: a period later).
  int ended_fd = watch ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
  std::size_t fed = 0;
  const std::string empty;
  const std::string& text = spec.stdin_text ? *spec.stdin_text : empty;
  if (in_pipe[1] >= 0 && text.empty()) close_fd(in_pipe[1]);
  // Never wait in a write: what does not fit now goes after the next poll.
  if (in_pipe[1] >= 0) ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  while (in_pipe[1] >= 0 || out_pipe[0] >= 0 || err_pipe[0] >= 0 || (watch && waited == 0)) {
    int timeout = -1;
    if (watch && waited == 0) {
      if (std::chrono::steady_clock::now() >= next_call) {
        wait_child(WNOHANG);
        if (waited == 0) spec.while_running(pid);
        next_call = std::chrono::steady_clock::now() + period;
      }
      if (waited != 0) {
        close_fd(in_pipe[1]);  // nobody is left to read it
        close_fd(ended_fd);
        continue;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_call - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    pollfd fds[4];
    int n = 0;
    if (ended_fd >= 0 && waited == 0) fds[n++] = {ended_fd, POLLIN, 0};
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    if (out_pipe[0] >= 0) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_pipe[0] >= 0) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), timeout) < 0) {
      // A signal: the caller is called back at once (it may be one to act on).
      if (errno == EINTR) {
        next_call = std::chrono::steady_clock::now();
        continue;
      }
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == ended_fd) {
        next_call = std::chrono::steady_clock::now();
        continue;
      }
      if (fds[i].fd == in_pipe[1]) {
        const ssize_t k = ::write(in_pipe[1], text.data() + fed, text.size() - fed);
        if (k > 0) fed += static_cast<std::size_t>(k);
        if ((k < 0 && errno != EINTR && errno != EAGAIN) || fed == text.size()) close_fd(in_pipe[1]);
        continue;
      }
      int& fd = fds[i].fd == out_pipe[0] ? out_pipe[0] : err_pipe[0];
      std::string* into = &fd == &out_pipe[0] ? spec.capture_stdout : spec.capture_stderr;
      char buf[4096];
      const ssize_t k = ::read(fd, buf, sizeof buf);
      if (k > 0) into->append(buf, static_cast<std::size_t>(k));
      else if (k == 0 || errno != EINTR) close_fd(fd);
    }
  }

  close_fd(ended_fd);
  if (waited == 0) wait_child(0);
  restore_signals();
  ChildError e{0, 0};
  ssize_t got;
  while ((got = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close_fd(report[0]);
  if (waited < 0) {
    result.start_error = std::string("cannot wait for '") + spec.argv[0] + "': " + std::strerror(wait_errno);
    return result;
  }
  if (got == static_cast<ssize_t>(sizeof e)) {
    if (e.stage == 1) {
      result.set_up_failed = true;
      result.start_error = std::string("cannot set up '") + spec.argv[0] + "'" +
                           (dir != nullptr ? " in '" + spec.dir + "'" : std::string()) + ": " + std::strerror(e.err);
    } else {
      result.exec_failed = true;
      result.exec_errno = e.err;
      result.start_error = std::string("cannot start '") + spec.argv[0] + "': " + std::strerror(e.err);
    }
    return result;
  }
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    result.signal = WTERMSIG(raw);
    result.status = 128 + result.signal;
  }
  return result;
}

std::string self_path() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace cgpotts
