// The append unit: whole additions to text files among concurrent runs, the
// one-line reasons of its failures, and the complete writes to stdout.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "common/unprivileged.h"

#include "text/output_file.h"

namespace cgpotts {
namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh directory per test, removed with everything in it afterwards.
class OutputFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  testing_support::TempDir tmp_;
  std::string dir_ = tmp_.path().string();
};

TEST_F(OutputFileTest, CreatesAMissingRegularFile) {
  const std::string file = path("q0002_Cluster.txt");
  std::string err;
  ASSERT_TRUE(append_to_file(file, "\n line one\n", &err)) << err;
  EXPECT_EQ(read_file(file), "\n line one\n");

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(OutputFileTest, AppendsAfterExistingContent) {
  const std::string file = path("results");
  { std::ofstream(file, std::ios::binary) << "kept\n"; }
  std::string err;
  ASSERT_TRUE(append_to_file(file, "first\n", &err)) << err;
  ASSERT_TRUE(append_to_file(file, "", &err)) << err;
  ASSERT_TRUE(append_to_file(file, "second\n", &err)) << err;
  EXPECT_EQ(read_file(file), "kept\nfirst\nsecond\n");
}

TEST_F(OutputFileTest, FollowsASymbolicLink) {
  const std::string target = path("kept_elsewhere");
  const std::string link = path("results");
  { std::ofstream(target, std::ios::binary) << "old\n"; }
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string err;
  ASSERT_TRUE(append_to_file(link, "new\n", &err)) << err;
  EXPECT_EQ(read_file(target), "old\nnew\n");
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(OutputFileTest, RefusesNamesThatAreNotFileNames) {
  std::string err;
  EXPECT_FALSE(append_to_file("", "x\n", &err));
  EXPECT_EQ(err, "cannot open '': empty file name");

  // The name must not be cut at the NUL and create "a" instead.
  const std::string with_nul = path("a") + std::string(1, '\0') + "b";
  err.clear();
  EXPECT_FALSE(append_to_file(with_nul, "x\n", &err));
  EXPECT_EQ(err, "cannot open '" + path("a") + "\\0b': file name contains a NUL character");
  EXPECT_FALSE(fs::exists(path("a")));
}

TEST_F(OutputFileTest, ReportsWhyTheFileCannotBeOpened) {
  ASSERT_EQ(::mkdir(path("taken").c_str(), 0755), 0);
  std::string err;
  EXPECT_FALSE(append_to_file(path("taken"), "x\n", &err));
  EXPECT_EQ(err, "cannot open '" + path("taken") + "': Is a directory");

  err.clear();
  EXPECT_FALSE(append_to_file(path("missing/results"), "x\n", &err));
  EXPECT_EQ(err, "cannot open '" + path("missing/results") + "': No such file or directory");

  // A null err is allowed: the failure is still reported by the result.
  EXPECT_FALSE(append_to_file(path("taken"), "x\n", nullptr));
}

// The append runs in a child process without root's privileges (see
// unprivileged.h), which sends back its result and reason through a pipe.
TEST_F(OutputFileTest, ReportsADirectoryWithoutWritePermission) {
  const std::string locked = path("locked");
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    if (!testing_support::without_root_privileges()) ::_exit(2);
    std::string err;
    const bool ok = append_to_file(locked + "/results", "x\n", &err);
    const std::string reply = (ok ? "written" : "refused: ") + err;
    const bool sent = ::write(fds[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
    ::_exit(sent ? 0 : 3);
  }
  ::close(fds[1]);
  std::string reply;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  ASSERT_NE(WEXITSTATUS(raw), 2) << "the test runs as root and could not become the user nobody";
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(reply, "refused: cannot open '" + locked + "/results': Permission denied");
  EXPECT_FALSE(std::filesystem::exists(locked + "/results"));
}

TEST_F(OutputFileTest, ReportsAFullDevice) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  const std::string link = path("results");
  ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
  std::string err;
  EXPECT_FALSE(append_to_file(link, "a line\n", &err));
  EXPECT_EQ(err, "cannot write '" + link + "': No space left on device");
}

TEST_F(OutputFileTest, WaitsForTheLockOfAnotherAddition) {
  const std::string file = path("results");
  const int holder = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  std::atomic<bool> done{false};
  bool ok = false;
  std::string err;
  std::thread writer([&] {
    ok = append_to_file(file, "after the lock\n", &err);
    done = true;
  });
  // However long the writer has had, nothing may appear while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(read_file(file), "");
  ASSERT_EQ(::flock(holder, LOCK_UN), 0);
  writer.join();
  ::close(holder);
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(read_file(file), "after the lock\n");
}

// Addition k of writer w: a header line, then a body of one letter whose
// length varies up to 64 KiB, so most additions exceed a pipe's atomic size.
std::string addition(int w, int k) {
  const int length = (k * 7919 + w * 104729) % 65536 + 1;
  std::string text =
      "writer " + std::to_string(w) + " addition " + std::to_string(k) + " length " + std::to_string(length) + "\n";
  text.append(static_cast<std::size_t>(length), static_cast<char>('a' + w));
  text += '\n';
  return text;
}

constexpr int kProcesses = 2;
constexpr int kThreadsPerProcess = 2;
constexpr int kAdditions = 150;

// Runs kThreadsPerProcess writers, each making kAdditions additions; the
// number of failed additions.
int run_writers(const std::string& file, int first_writer) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadsPerProcess; ++t) {
    threads.emplace_back([&, w = first_writer + t] {
      for (int k = 0; k < kAdditions; ++k) {
        std::string err;
        if (!append_to_file(file, addition(w, k), &err)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return failures;
}

TEST_F(OutputFileTest, ConcurrentAdditionsStayWhole) {
  const std::string file = path("results");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(run_writers(file, p * kThreadsPerProcess) == 0 ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }

  // The file must be a sequence of whole additions, each writer's in order.
  const std::string text = read_file(file);
  std::map<int, int> next;  // writer -> its next addition
  std::size_t pos = 0;
  int total = 0;
  while (pos < text.size()) {
    int w = -1, k = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + pos, "writer %d addition %d", &w, &k), 2)
        << "no addition starts at byte " << pos;
    ASSERT_GE(w, 0);
    ASSERT_LT(w, kProcesses * kThreadsPerProcess);
    ASSERT_EQ(k, next[w]) << "writer " << w << " out of order at byte " << pos;
    const std::string expected = addition(w, k);
    ASSERT_EQ(text.compare(pos, expected.size(), expected), 0)
        << "addition " << k << " of writer " << w << " is broken at byte " << pos;
    pos += expected.size();
    ++next[w];
    ++total;
  }
  EXPECT_EQ(total, kProcesses * kThreadsPerProcess * kAdditions);
}

std::atomic<int> g_alarms{0};
void count_alarm(int) { ++g_alarms; }

TEST_F(OutputFileTest, CompletesWritesCutShortBySignals) {
  // A pipe drained slowly while a timer interrupts the writer: each write
  // returns early (a part written, or EINTR) and the rest must follow.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[1]);
  if (::access(pipe_path.c_str(), W_OK) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    GTEST_SKIP() << "no /proc/self/fd";
  }
  std::string text;
  for (int k = 0; text.size() < (4u << 20); ++k) text += "line " + std::to_string(k) + "\n";

  // Only this thread takes the alarms: the reader starts with them blocked.
  sigset_t alarm_set, old_set;
  sigemptyset(&alarm_set);
  sigaddset(&alarm_set, SIGALRM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm_set, &old_set), 0);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &old_set, nullptr), 0);

  struct sigaction action {
  }, old_action{};
  action.sa_handler = count_alarm;
  action.sa_flags = 0;  // no SA_RESTART: interrupted writes return early
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old_action), 0);
  g_alarms = 0;
  itimerval timer{{0, 200}, {0, 200}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);

  std::string err;
  const bool ok = append_to_file(pipe_path, text, &err);

  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old_action, nullptr);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  EXPECT_TRUE(ok) << err;
  EXPECT_GT(g_alarms.load(), 0) << "the writer was never interrupted";
  EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
}

// Runs body with standard output sent to `target`, then restores it.
template <typename Body>
void with_stdout(int target, Body body) {
  std::cout.flush();
  std::fflush(stdout);
  const int saved = ::dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(target, 1), 1);
  body();
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
}

TEST_F(OutputFileTest, WritesAllOfStdoutAfterBufferedText) {
  const std::string file = path("stdout");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string big(1 << 20, 'x');
  bool ok_small = false, ok_big = false;
  with_stdout(fd, [&] {
    std::cout << " Prompt";  // still in the stream's buffer
    ok_small = write_stdout("\n table\n");
    ok_big = write_stdout(big);
  });
  ::close(fd);
  EXPECT_TRUE(ok_small);
  EXPECT_TRUE(ok_big);
  EXPECT_EQ(read_file(file), " Prompt\n table\n" + big);
}

TEST_F(OutputFileTest, ReportsAFailedStdout) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  bool ok = true;
  with_stdout(full, [&] { ok = write_stdout("lost\n"); });
  ::close(full);
  EXPECT_FALSE(ok);
}

// An addition given its place: the file is made long enough for all of it
// before its bytes go there, so another writer appending after a cut-short
// write appends after the place, which is filled in later.
TEST(OutputFilePlace, TheAdditionsPlaceIsMadeFirstAndFilledInLater) {
  testing_support::TempDir dir;
  const std::string path = (dir / "f").string();
  testing_support::write_file(path, "earlier\n");
  const std::string text = "our addition\n";
  // A fresh addition at the end.
  std::int64_t seen_size = -1;
  std::string err;
  ASSERT_TRUE(append_to_file(
      path, text,
      [&](const LockedFile& f, std::int64_t* place, std::string*) {
        seen_size = f.size;
        *place = f.size;
        return std::int64_t{0};
      },
      &err))
      << err;
  EXPECT_EQ(seen_size, 8);
  EXPECT_EQ(read_file(path), "earlier\n" + text);
  // A place made by a writer killed after its first 4 bytes, another
  // writer's addition after it: the rest goes into the place.
  testing_support::write_file(path, "earlier\n" + text.substr(0, 4) + std::string(text.size() - 4, '\0') + "theirs\n");
  ASSERT_TRUE(append_to_file(
      path, text,
      [&](const LockedFile&, std::int64_t* place, std::string*) {
        *place = 8;
        return std::int64_t{4};
      },
      &err))
      << err;
  EXPECT_EQ(read_file(path), "earlier\n" + text + "theirs\n");
  // A place beyond the file's end is refused, and nothing is written.
  EXPECT_FALSE(append_to_file(
      // clang-format off
      path, text, [&](const LockedFile& f, std::int64_t* place, std::string*) { *place = f.size + 1; return std::int64_t{0}; },
      // clang-format on
      &err));
  EXPECT_EQ(read_file(path), "earlier\n" + text + "theirs\n");
}

}  // namespace
}  // namespace cgpotts
