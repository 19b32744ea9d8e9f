// Starting a child process and waiting for it, the one way the program
// does it (the campaign's engines, run-one's program, gnuplot): the
// arguments as they are, no shell; standard input from a text or a
// descriptor; standard output and error captured, sent to a descriptor, or
// left as they are; a folder to change to; stop signals forwarded to the
// child while it runs; a process group of its own; a signal for the child
// when the caller dies; a call back while it runs; pipes closed on exec; a
// wait that survives signals.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cgpotts {

struct ChildSpec {
  // argv[0] is the program: found on PATH when it holds no '/'.
  std::vector<std::string> argv;
  // Standard input: the text (through a pipe), else the descriptor, else
  // /dev/null (null_stdin) or the caller's own.
  std::optional<std::string> stdin_text;
  int stdin_fd = -1;
  bool null_stdin = false;
  // Standard output and error: captured into the string, else sent to the
  // descriptor, else /dev/null (null_stdout) or the caller's own.
  std::string* capture_stdout = nullptr;
  std::string* capture_stderr = nullptr;
  int stdout_fd = -1, stderr_fd = -1;
  bool null_stdout = false;
  // The folder the child runs in ("" : the caller's).
  std::string dir;
  // Signals that, while the child runs, are passed on to it: as
  // forward_as when that is not 0, else as themselves but SIGHUP as SIGTERM
  // when hup_as_term. A caller's own handler of a forwarded signal (a
  // function, not SIG_DFL or SIG_IGN, nor an SA_SIGINFO one) still runs
  // after each is passed on, and is its handler again afterwards: a caller
  // that counts its stop signals counts them all.
  std::vector<int> forward;
  int forward_as = 0;
  bool hup_as_term = false;
  // Once the child has ended, the forwarded signals stay blocked in the
  // caller (pending, not lost) instead of taking their old actions again:
  // for a caller that must still record how the child ended, which a
  // repeated stop signal would otherwise cut short.
  bool hold_forwarded_after = false;
  // The child gets this signal when the caller ends, even by SIGKILL (0:
  // none); if the caller is gone before that is set, the child exits at
  // once with orphan_status.
  int parent_death_signal = 0;
  int orphan_status = 1;
  // The child leads a process group of its own: a signal to the caller's
  // group (a Ctrl-C at the terminal) reaches neither it nor the children it
  // starts; they get only what the caller passes on.
  bool own_group = false;
  // Called in the caller when the child has started, then every every_ms
  // while it runs and at once after a signal came (never after the child
  // has been waited for), with its process id: for a caller that watches
  // what the child starts. Standard input is fed and outputs drained in
  // between; the child's end is seen as it comes, not a period later.
  std::function<void(pid_t child)> while_running;
  int every_ms = 50;
};

struct ChildResult {
  // The child's exit status, 128 + signal when a signal ended it, -1 when it
  // did not run (start_error says why).
  int status = -1;
  int signal = 0;  // the signal that ended it, else 0
  // Why it did not run: it could not be started, its folder or descriptors
  // could not be set up (set_up_failed), or the program could not be run
  // (exec_failed, with exec_errno). One line naming what.
  std::string start_error;
  bool set_up_failed = false, exec_failed = false;
  int exec_errno = 0;
};

// Runs the child to its end.
ChildResult run_child(const ChildSpec& spec);

// The program's own path (/proc/self/exe), "" when it cannot be read.
std::string self_path();

}  // namespace cgpotts
