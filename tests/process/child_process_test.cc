// The child-process helper with real programs: input and output through
// pipes (larger than a pipe holds), exit statuses and signals, the folder,
// programs that cannot start, forwarded signals and no pipe leaked, a group
// of its own, the child's end with its parent, the call back while it runs.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "process/child_process.h"

namespace cgpotts {
namespace {

ChildResult sh(const std::string& script, std::string* out = nullptr, std::string* err = nullptr) {
  ChildSpec spec;
  spec.argv = {"sh", "-c", script};
  spec.capture_stdout = out;
  spec.capture_stderr = err;
  return run_child(spec);
}

TEST(ChildProcess, InputAndOutputThroughPipesBothWaysAtOnce) {
  ChildSpec spec;
  spec.argv = {"cat"};
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = '\n';
  spec.stdin_text = big;
  std::string out;
  spec.capture_stdout = &out;
  const ChildResult r = run_child(spec);
  EXPECT_EQ(r.status, 0) << r.start_error;
  EXPECT_TRUE(out == big);
  std::string o, e;
  EXPECT_EQ(sh("echo out; echo err >&2; exit 3", &o, &e).status, 3);
  EXPECT_EQ(o, "out\n");
  EXPECT_EQ(e, "err\n");
}

TEST(ChildProcess, StatusesSignalsAndFailuresToStart) {
  ChildResult r = sh("kill -KILL $$");
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_EQ(r.signal, SIGKILL);
  ChildSpec spec;
  spec.argv = {"no-such-program-of-cgpotts"};
  r = run_child(spec);
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.exec_failed);
  EXPECT_EQ(r.start_error, "cannot start 'no-such-program-of-cgpotts': No such file or directory");
  spec.argv = {"pwd"};
  spec.dir = "/no/such/folder";
  r = run_child(spec);
  EXPECT_TRUE(r.set_up_failed);
  EXPECT_EQ(r.start_error, "cannot set up 'pwd' in '/no/such/folder': No such file or directory");
  testing_support::TempDir t;
  spec.dir = t.path().string();
  std::string out;
  spec.capture_stdout = &out;
  EXPECT_EQ(run_child(spec).status, 0);
  EXPECT_EQ(std::filesystem::canonical(out.substr(0, out.size() - 1)), std::filesystem::canonical(t.path()));
}

TEST(ChildProcess, StopSignalsAreForwardedHangUpAsTerm) {
  ChildSpec spec;
  spec.argv = {"sh", "-c", "kill -USR1 $PPID; exec sleep 20"};
  spec.forward = {SIGUSR1, SIGHUP};
  EXPECT_EQ(run_child(spec).status, 128 + SIGUSR1);
  spec.argv = {"sh", "-c", "kill -HUP $PPID; exec sleep 20"};
  spec.hup_as_term = true;
  EXPECT_EQ(run_child(spec).status, 128 + SIGTERM);
  // Afterwards the signals are this process's own again.
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A caller that still has to record how its child ended (run-one writing
// the exit status) keeps the stop signals pending until it is done: one
// that comes after the child has ended must not end the caller.
TEST(ChildProcess, SignalsAfterTheChildWaitWhenHeld) {
  ChildSpec spec;
  spec.argv = {"sh", "-c", "exit 3"};
  spec.forward = {SIGUSR1, SIGHUP};
  spec.hold_forwarded_after = true;
  EXPECT_EQ(run_child(spec).status, 3);
  ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);  // SIG_DFL: it would end this test
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGUSR1);
  sigaddset(&held, SIGHUP);
  const timespec no_wait{0, 0};
  EXPECT_EQ(sigtimedwait(&held, nullptr, &no_wait), SIGUSR1);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

TEST(ChildProcess, ThePipesAreNotLeftOpenInTheChild) {
  const std::string list = "ls /proc/self/fd";
  std::string alone, with_pipes, err;
  ASSERT_EQ(sh(list, &alone).status, 0);
  ChildSpec spec;
  spec.argv = {"sh", "-c", list};
  spec.stdin_text = "input";
  spec.capture_stdout = &with_pipes;
  spec.capture_stderr = &err;
  ASSERT_EQ(run_child(spec).status, 0) << err;
  EXPECT_EQ(with_pipes, alone);
  EXPECT_NE(self_path().find("test_process"), std::string::npos) << self_path();
}

// The group of the process `pid` (field 5 of /proc/PID/stat), -1 when unknown.
long group_of(const std::string& stat_line) {
  const std::size_t close = stat_line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat_line.substr(close + 1));
  std::string state;
  long ppid = 0, pgrp = -1;
  rest >> state >> ppid >> pgrp;
  return pgrp;
}

TEST(ChildProcess, AGroupOfItsOwnWhenAsked) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own group" : "the caller's group");
    ChildSpec spec;
    // The shell's id, then its stat line; its children are in its group.
    spec.argv = {"sh", "-c", "echo $$; cat /proc/$$/stat; sh -c 'cat /proc/$$/stat'"};
    spec.own_group = own;
    std::string out;
    spec.capture_stdout = &out;
    ASSERT_EQ(run_child(spec).status, 0);
    std::istringstream lines(out);
    std::string id, shell, grandchild;
    ASSERT_TRUE(std::getline(lines, id) && std::getline(lines, shell) && std::getline(lines, grandchild)) << out;
    const long expected = own ? std::stol(id) : static_cast<long>(::getpgrp());
    EXPECT_EQ(group_of(shell), expected) << shell;
    EXPECT_EQ(group_of(grandchild), expected) << grandchild;
  }
}

// A caller killed by SIGKILL takes its child with it: the child gets the
// parent-death signal. This test process adopts the orphan (a subreaper),
// so that it can see how the child ended.
TEST(ChildProcess, TheChildGetsTheParentDeathSignalWhenTheCallerIsKilled) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int ids[2];
  ASSERT_EQ(::pipe(ids), 0);
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    ::close(ids[0]);
    ChildSpec spec;
    spec.argv = {"sh", "-c", "echo $$; exec sleep 60"};
    spec.stdout_fd = ids[1];
    spec.parent_death_signal = SIGUSR2;
    run_child(spec);
    _exit(0);
  }
  ::close(ids[1]);
  std::string line;
  char c;
  while (::read(ids[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(ids[0]);
  ASSERT_FALSE(line.empty());
  const pid_t child = static_cast<pid_t>(std::stol(line));
  ASSERT_EQ(::kill(caller, SIGKILL), 0);
  int raw = 0;
  ASSERT_EQ(::waitpid(caller, &raw, 0), caller);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
  // The orphan is this process's now; without the signal it would sleep on.
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGUSR2) << raw;
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The caller is called back with the child's id while the child runs, here
// until all of the child's output has come and it has been called three
// times; the child's input and output go on meanwhile.
TEST(ChildProcess, TheCallerIsCalledBackWhileTheChildRuns) {
  ChildSpec spec;
  spec.argv = {"sh", "-c", "echo $$; cat; exec sleep 60"};
  const std::size_t size = 1 << 20;
  spec.stdin_text = std::string(size, 'x');
  std::string out;
  spec.capture_stdout = &out;
  spec.every_ms = 5;
  std::vector<pid_t> seen;
  spec.while_running = [&](pid_t child) {
    // Never called once the child is waited for: its id is still taken.
    EXPECT_EQ(::kill(child, 0), 0);
    seen.push_back(child);
    const std::size_t line = out.find('\n');
    if (seen.size() >= 3 && line != std::string::npos && out.size() == line + 1 + size) ::kill(child, SIGUSR1);
  };
  const ChildResult r = run_child(spec);
  EXPECT_EQ(r.status, 128 + SIGUSR1);
  ASSERT_GE(seen.size(), 3u);
  const std::string id = out.substr(0, out.find('\n'));
  for (const pid_t p : seen) EXPECT_EQ(std::to_string(p), id);
  EXPECT_EQ(out.size(), id.size() + 1 + size);
}

// Signals counted in g_noted by this test's own handler while it lives.
volatile sig_atomic_t g_noted = 0;
void note(int) { g_noted = g_noted + 1; }
class Noting {
 public:
  explicit Noting(int sig) : sig_(sig) {
    struct sigaction own {};
    own.sa_handler = note;
    sigemptyset(&own.sa_mask);
    sigaction(sig, &own, &before_);
    g_noted = 0;
  }
  ~Noting() { sigaction(sig_, &before_, nullptr); }

 private:
  int sig_;
  struct sigaction before_ {};
};

// A signal that comes while the helper waits calls the caller back at once,
// not a period later: here the period is ten minutes, and the child would
// end by itself (status 0) long before that.
TEST(ChildProcess, ASignalCallsTheCallerBackAtOnce) {
  const Noting noting(SIGUSR1);
  ChildSpec spec;
  spec.argv = {"sh", "-c", "for i in $(seq 200); do kill -USR1 $PPID; sleep 0.05; done"};
  spec.every_ms = 600000;
  spec.while_running = [](pid_t child) {
    if (g_noted > 0) ::kill(child, SIGKILL);
  };
  EXPECT_EQ(run_child(spec).status, 128 + SIGKILL);
}

// Every forwarded signal reaches the child as the one asked for; the
// caller's own handler sees each of them and is its handler afterwards.
TEST(ChildProcess, ForwardedAsOneSignalWhileTheCallersHandlerStillCounts) {
  const Noting noting(SIGUSR2);
  ChildSpec spec;
  spec.argv = {"sh", "-c", "kill -USR2 $PPID; exec sleep 20"};
  spec.forward = {SIGUSR2};
  spec.forward_as = SIGTERM;
  EXPECT_EQ(run_child(spec).status, 128 + SIGTERM);
  EXPECT_EQ(g_noted, 1);
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, note);
  ASSERT_EQ(::kill(::getpid(), SIGUSR2), 0);
  EXPECT_EQ(g_noted, 2);
}

}  // namespace
}  // namespace cgpotts
