// The checkpoint belongs to one run: a second run on the same file is
// refused while the first holds it, and deletes nothing; the path is checked
// before any sweep (a missing folder, a directory, a FIFO, a device, one of
// the run's own output files); the holder removes the temporary files that
// killed runs left, and only those of processes that are gone.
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

// A few seconds of sweeps: long enough for a second run to meet the first.
const std::string kLongRun = "32 2 10 2000 4 4242 10\n";
const std::string kSmallRun = "8 2 5 100 1 11 4\n";

// The binary in dir with standard input from `in`, output and error to files
// in `scratch`.
pid_t start(const fs::path& dir, const fs::path& in, const fs::path& scratch, const std::vector<std::string>& args) {
  return start_cgpotts(dir, in, scratch / "out", scratch / "err", args);
}

// Waits at most `seconds` for the process; a run that hangs is killed and
// reported as -1.
int wait_at_most(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int raw = 0;
    const pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(CheckpointOwnership, ASecondRunOnTheSameFileIsRefusedAndDeletesNothing) {
  TempDir dir, first, second;
  write_file(first / "in", kLongRun);
  write_file(second / "in", kLongRun);
  const pid_t a = start(dir.path(), first / "in", first.path(), {"--checkpoint", "run.ckpt"});
  ASSERT_GT(a, 0);
  // Past its thermalisation line it saves again only after 600 s.
  bool saved = false;
  for (int i = 0; i < 4000 && !saved; ++i) {
    saved = read_file(first / "out").find("thermalization time:") != std::string::npos;
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(saved);
  const std::string before = read_file(dir / "run.ckpt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--checkpoint", "run.ckpt"}, std::vector<std::string>{"--checkpoint", "./run.ckpt"}}) {
    const pid_t b = start(dir.path(), second / "in", second.path(), args);
    EXPECT_EQ(wait_at_most(b, 30), 2);
    const std::string err = read_file(second / "err");
    EXPECT_EQ(err.rfind("cgpotts: the checkpoint '" + args[1] + "' is in use by another run (process " +
                            std::to_string(a) + " on ",
                        0),
              0u)
        << err;
    EXPECT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_EQ(read_file(second / "out"), "");
  }
  EXPECT_TRUE(read_file(dir / "run.ckpt") == before) << "the refused run touched the checkpoint";
  // The first run is undisturbed: stopped, it has its state saved, and it
  // continues to the end.
  kill(a, SIGTERM);
  EXPECT_EQ(wait_at_most(a, 60), 75) << read_file(first / "err");
  ASSERT_TRUE(fs::exists(dir / "run.ckpt"));
  const RunResult rest = run_cgpotts(dir.path(), "", {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_NE(rest.out.find("Obs"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "run.ckpt.lock"));
}

TEST(CheckpointOwnership, UnusablePathsAreRefusedBeforeAnySweep) {
  TempDir names_dir;
  ASSERT_EQ(run_cgpotts(names_dir.path(), kSmallRun).status, 0);
  std::string autocorr;
  for (const std::string& n : names_dir.files())
    if (n.rfind("nor_cor.", 0) == 0) autocorr = n;
  struct Case {
    const char* what;
    std::string path;
    std::function<void(const fs::path& dir)> make;
    std::string says;  // a part of the one-line message
  };
  const Case cases[] = {
      {"a missing folder", "no/such/folder/run.ckpt", [](const fs::path&) {},
       "cannot use the checkpoint 'no/such/folder/run.ckpt': cannot create its lock file "
       "'no/such/folder/run.ckpt.lock': No such file or directory"},
      {"a directory", "sub", [](const fs::path& d) { fs::create_directory(d / "sub"); },
       "the checkpoint 'sub' is a directory"},
      {"a FIFO", "fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0); },
       "the checkpoint 'fifo' is a FIFO"},
      {"a device", "/dev/null", [](const fs::path&) {}, "the checkpoint '/dev/null' is a character device"},
      {"another file where its lock goes (a checkpoint named run.ckpt.lock)", "run.ckpt",
       [](const fs::path& d) { write_file(d / "run.ckpt.lock", "CGPOTTS-CKPT, another run's state"); },
       "cannot use the checkpoint 'run.ckpt': 'run.ckpt.lock', where its lock goes, is a file that is not a "
       "checkpoint's lock; nothing was done"},
      {"an autocorrelation file of the run", autocorr, [](const fs::path&) {},
       "the checkpoint '" + autocorr + "' is the run's own output file"},
      {"the results file of the run, there already", "q2.00_Cluster.txt",
       [](const fs::path& d) { write_file(d / "q2.00_Cluster.txt", "earlier results\n"); },
       "the checkpoint 'q2.00_Cluster.txt' is refused: not a cgpotts checkpoint"},
      {"the results file of the run, not there yet", "q2.00_Cluster.txt", [](const fs::path&) {},
       "the checkpoint 'q2.00_Cluster.txt' is the run's own output file"},
      {"the other results file, through another path", "./sub2/../dat.big_cor",
       [](const fs::path& d) { fs::create_directory(d / "sub2"); },
       "the checkpoint './sub2/../dat.big_cor' is the run's own output file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, scratch;
    c.make(dir.path());
    const std::vector<std::string> made = dir.files();
    std::map<std::string, std::string> kept;
    for (const std::string& n : made)
      if (fs::is_regular_file(dir / n)) kept[n] = read_file(dir / n);
    write_file(scratch / "in", kSmallRun);
    const pid_t pid = start(dir.path(), scratch / "in", scratch.path(), {"--checkpoint", c.path});
    EXPECT_EQ(wait_at_most(pid, 30), 2);  // a FIFO is not waited on
    const std::string err = read_file(scratch / "err");
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_EQ(read_file(scratch / "out"), "") << "nothing was run";
    EXPECT_EQ(dir.files(), made) << "nothing was created or removed";
    for (const auto& [n, text] : kept) EXPECT_EQ(read_file(dir / n), text) << n;
  }
}

TEST(CheckpointOwnership, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
  TempDir dir;
  // A process that is gone, and one that is alive (this test).
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = "run.ckpt.tmp." + std::to_string(gone), alive = "run.ckpt.tmp." + std::to_string(getpid());
  write_file(dir / dead, std::string(1000, 'x'));
  write_file(dir / alive, "live");
  write_file(dir / "run.ckpt.tmp.notapid", "other");
  write_file(dir / "other.ckpt.tmp.1", "other");
  const RunResult r = run_cgpotts(dir.path(), kSmallRun, {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / dead));
  EXPECT_TRUE(fs::exists(dir / alive));
  EXPECT_TRUE(fs::exists(dir / "run.ckpt.tmp.notapid"));
  EXPECT_TRUE(fs::exists(dir / "other.ckpt.tmp.1"));
}

// The state letter of a process of this host ('?' when it cannot be read).
char process_state(pid_t pid) {
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

// A SIGKILL during a save leaves FILE.tmp.PID; when the next run starts at
// once, the killed process may still be a zombie (its parent, or the first
// process for an orphan, has not yet waited for it), or still ending. Its
// temporary must go all the same: nothing starts on a complete run again.
TEST(CheckpointOwnership, TemporariesOfZombiesAndOfProcessesEndedDuringTheRunAreRemoved) {
  TempDir dir, scratch;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const pid_t zombie = fork();  // ended, not waited for until the end
  if (zombie == 0) _exit(0);
  const pid_t ending = fork();  // alive at the run's start, gone before its end
  if (ending == 0) {
    pause();
    _exit(0);
  }
  for (int i = 0; i < 2000 && process_state(zombie) != 'Z'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(process_state(zombie), 'Z');
  auto tmp = [](pid_t pid) { return "run.ckpt.tmp." + std::to_string(pid); };
  for (const pid_t p : {gone, zombie, ending, getpid()}) write_file(dir / tmp(p), std::string(1000, 'x'));
  write_file(dir / ("other.ckpt.tmp." + std::to_string(gone)), "another checkpoint's");

  // Standard input a FIFO written only once the run has passed its start.
  const fs::path in = scratch / "in";
  ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  const pid_t run = start(dir.path(), in, scratch.path(), {"--checkpoint", "run.ckpt"});
  ASSERT_GT(run, 0);
  const int w = open(in.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  // The start's removal is over once the reaped process's temporary is gone
  // and the run sleeps (reading its parameter line).
  for (int i = 0; i < 2000 && (fs::exists(dir / tmp(gone)) || process_state(run) != 'S'); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(fs::exists(dir / tmp(gone)));
  EXPECT_TRUE(fs::exists(dir / tmp(ending))) << "alive at the start";
  kill(ending, SIGKILL);
  waitpid(ending, nullptr, 0);
  ASSERT_EQ(write(w, kSmallRun.data(), kSmallRun.size()), static_cast<ssize_t>(kSmallRun.size()));
  close(w);
  EXPECT_EQ(wait_at_most(run, 60), 0) << read_file(scratch / "err");
  EXPECT_FALSE(fs::exists(dir / tmp(zombie))) << "a zombie is gone";
  EXPECT_FALSE(fs::exists(dir / tmp(ending))) << "gone by the completion record";
  EXPECT_TRUE(fs::exists(dir / tmp(getpid()))) << "a live process's is kept";
  EXPECT_TRUE(fs::exists(dir / ("other.ckpt.tmp." + std::to_string(gone))));
  waitpid(zombie, nullptr, 0);
}

// A run killed while replacing its summary or progress file leaves
// FILE.tmp.PID as it does for the checkpoint: the holder of the lock removes
// those of processes gone, and no one else's.
TEST(CheckpointOwnership, TemporariesOfTheRunsOtherFilesAreRemoved) {
  TempDir dir, scratch;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::vector<std::string> own = {"summary.json", "progress.json"};
  auto tmp = [](const std::string& f, pid_t pid) { return f + ".tmp." + std::to_string(pid); };
  for (const std::string& f : own) {
    write_file(dir / tmp(f, gone), "left by a killed run");
    write_file(dir / tmp(f, getpid()), "a live process's");
  }
  write_file(dir / tmp("notes.json", gone), "not a file of the run");
  write_file(scratch / "in", kSmallRun);
  const pid_t run =
      start(dir.path(), scratch / "in", scratch.path(),
            {"--checkpoint", "run.ckpt", "--summary", "summary.json", "--progress-file", "progress.json"});
  ASSERT_GT(run, 0);
  EXPECT_EQ(wait_at_most(run, 60), 0) << read_file(scratch / "err");
  for (const std::string& f : own) {
    EXPECT_FALSE(fs::exists(dir / tmp(f, gone))) << f;
    EXPECT_TRUE(fs::exists(dir / tmp(f, getpid()))) << f;
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
  EXPECT_TRUE(fs::exists(dir / tmp("notes.json", gone)));
}

}  // namespace
}  // namespace cgpotts::e2e
