// The end of a run when an output fails: a standard output that cannot be
// written (a reader gone, a full device, in a fresh or a continued run), a
// results file that cannot be written (a directory in the way, a FIFO that
// nobody reads). Every other output is written whole, the failure is named
// in one line, the exit status is 3, and with a checkpoint a rerun, once the
// cause is gone, writes exactly what is missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kParams = "8 2 5 100 1 11 4\n";

std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) all[e.path().filename().string()] = read_file(e.path());
  return all;
}

struct Reference {
  std::string out;
  std::map<std::string, std::string> files;
  std::string results;  // the results file's name
};

const Reference& reference() {
  static const Reference ref = [] {
    TempDir dir;
    const RunResult r = run_cgpotts(dir.path(), kParams);
    EXPECT_EQ(r.status, 0) << r.err;
    Reference x{r.out, contents(dir.path()), ""};
    for (const auto& [name, text] : x.files)
      if (name.rfind("nor_cor.", 0) != 0) x.results = name;
    return x;
  }();
  return ref;
}

// Runs the binary in dir with standard output on `out_fd` (-1: closed) and
// standard error captured; waits at most 60 s (a hang is killed, -1).
RunResult run_with_stdout(const fs::path& dir, int out_fd, const std::vector<std::string>& args) {
  TempDir scratch;
  write_file(scratch / "in", kParams);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open((scratch / "in").c_str(), O_RDONLY);
    const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0) _exit(127);
    if (out_fd >= 0) {
      if (dup2(out_fd, 1) < 0) _exit(127);
    } else {
      close(1);
    }
    exec_cgpotts(dir, args);
  }
  RunResult r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.err = read_file(scratch / "err");
  return r;
}

TEST(StandardOutputFails, EveryFileIsWrittenAndTheFailureIsNamed) {
  const Reference& ref = reference();
  struct Case {
    const char* what;
    std::function<int()> open_out;  // the descriptor of standard output, -1: closed
    const char* reason;
  };
  const Case cases[] = {
      {"a pipe whose reader is gone",
       [] {
         int fds[2];
         if (pipe(fds) != 0) return -1;
         close(fds[0]);
         return fds[1];
       },
       "Broken pipe"},
      {"a full device", [] { return open("/dev/full", O_WRONLY); }, "No space left on device"},
      {"closed", [] { return -1; }, "Bad file descriptor"},
  };
  for (const Case& c : cases)
    for (const bool with_checkpoint : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (with_checkpoint ? ", with a checkpoint" : ""));
      TempDir dir;
      const int fd = c.open_out();
      std::vector<std::string> args;
      if (with_checkpoint) args = {"--checkpoint", "run.ckpt"};
      const RunResult r = run_with_stdout(dir.path(), fd, args);
      if (fd >= 0) close(fd);
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.err, std::string("cgpotts: cannot write to standard output: ") + c.reason + "\n");
      auto files = contents(dir.path());
      if (with_checkpoint) {
        // The run is complete: a rerun writes nothing.
        EXPECT_EQ(files.erase("run.ckpt"), 1u);
        const RunResult again = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"});
        EXPECT_EQ(again.status, 0);
        EXPECT_NE(again.err.find("already complete"), std::string::npos) << again.err;
      }
      EXPECT_TRUE(files == ref.files) << "every file whole, once";
    }
}

TEST(StandardOutputFails, InAContinuedRun) {
  const Reference& ref = reference();
  TempDir dir;
  const RunResult first = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "50"});
  ASSERT_EQ(first.status, 75) << first.err;
  const int full = open("/dev/full", O_WRONLY);
  const RunResult rest = run_with_stdout(dir.path(), full, {"--checkpoint", "run.ckpt"});
  close(full);
  EXPECT_EQ(rest.status, 3);
  EXPECT_EQ(rest.err,
            "cgpotts: continuing the run saved in 'run.ckpt' at sweep 50 of 420\n"
            "cgpotts: cannot write to standard output: No space left on device\n");
  auto files = contents(dir.path());
  EXPECT_EQ(files.erase("run.ckpt"), 1u);
  EXPECT_TRUE(files == ref.files);
}

TEST(ResultsFileFails, TheRestIsWrittenAndARerunCompletesIt) {
  const Reference& ref = reference();
  struct Case {
    const char* what;
    std::function<void(const fs::path& path)> block;
    const char* says;
  };
  const Case cases[] = {
      {"a directory in the way", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"a FIFO that nobody reads", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "a FIFO that nobody reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path results = dir / ref.results;
    c.block(results);
    const RunResult r = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"});
    EXPECT_EQ(r.status, 3);
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "cgpotts: cannot open results file '" + ref.results + "': " + c.says);
    EXPECT_EQ(lines[1],
              "cgpotts: the checkpoint 'run.ckpt' keeps what is missing: run again with the same "
              "--checkpoint to write it");
    EXPECT_EQ(mask_times(r.out), mask_times(ref.out)) << "the table is printed all the same";
    for (const auto& [name, text] : ref.files)
      if (name != ref.results) {
        EXPECT_TRUE(read_file(dir / name) == text) << name;
      }
    // The folder is put right; the same command writes the results file, and
    // nothing else.
    fs::remove(results);
    const RunResult rest = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"});
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.err, "cgpotts: continuing the run saved in 'run.ckpt' after its 420 sweeps, at its outputs\n");
    EXPECT_EQ(rest.out, "");
    auto files = contents(dir.path());
    EXPECT_EQ(files.erase("run.ckpt"), 1u);
    EXPECT_TRUE(files == ref.files);
  }
}

}  // namespace
}  // namespace cgpotts::e2e
