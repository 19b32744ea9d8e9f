// The child-process helper with real programs: input and output through
// pipes (larger than a pipe holds), exit statuses and signals, the folder,
// programs that cannot start, forwarded signals and no pipe leaked.
#include <signal.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace cgpotts
