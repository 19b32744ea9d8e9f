// The binary under faults: output files it cannot write (a directory in the
// way, a full disk, no permission, a lock held by another process), hostile
// standard input (closed, ended early, a megabyte line, NUL bytes, binary
// garbage) and a stop by a signal during the sweeps. Each fault ends the run
// with one clear line on stderr and a non-zero status, never with a crash or a
// partial addition, and leaves what earlier runs wrote intact.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/unprivileged.h"
#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPrompt = " L, q, Ntoss, Nsamp, nw, Seed, NBlck\n";
const std::string kSmallRun = "8 2 5 100 1 11 4\n";  // a complete run of a fraction of a second

// A diagnostic as the program writes it: exactly one printable line that
// starts with the program's name.
::testing::AssertionResult one_line_message(const std::string& err) {
  if (err.empty() || err.back() != '\n' || err.find('\n') != err.size() - 1)
    return ::testing::AssertionFailure() << "not exactly one line: '" << err << "'";
  if (err.rfind("cgpotts: ", 0) != 0) return ::testing::AssertionFailure() << "no program name: '" << err << "'";
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(err[i]);
    if (c < 0x20 || c >= 0x7f) return ::testing::AssertionFailure() << "control character in '" << err << "'";
  }
  if (err.size() > 300) return ::testing::AssertionFailure() << "an overlong diagnostic: " << err.size() << " bytes";
  return ::testing::AssertionSuccess();
}

std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> all;
  for (const std::string& name : dir.files())
    if (fs::is_regular_file(fs::symlink_status(dir / name))) all[name] = read_file(dir / name);
  return all;
}

// The names a complete run of kSmallRun writes: [0] the results file,
// [1..4] the autocorrelation files of columns 1 to 4.
std::vector<std::string> file_names_of_small_run() {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), kSmallRun);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names(5);
  for (const std::string& name : dir.files()) {
    if (name.rfind("nor_cor.datSW_", 0) != 0) {
      names[0] = name;
      continue;
    }
    int column = name[14] - '0';
    if (column >= 1 && column <= 4) names[column] = name;
  }
  for (const std::string& n : names) EXPECT_FALSE(n.empty());
  return names;
}

// A run started by fork and exec, for the cases that need more than a text on
// standard input: a closed or odd standard input, a signal, a lock.
struct Child {
  pid_t pid = -1;
  fs::path out, err;
};

// Standard input is the file `in` (closed when `in` is empty); standard
// output and error go to files in `scratch`; `in_child` runs last, just
// before the binary is started.
Child start(const fs::path& dir, const std::string& in, const fs::path& scratch,
            const std::function<void()>& in_child = {}) {
  Child c{-1, scratch / "stdout", scratch / "stderr"};
  c.pid = fork();
  if (c.pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    close(out);
    close(err);
    if (in.empty()) {
      close(0);
    } else {
      int fd = open(in.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(127);
      close(fd);
    }
    if (in_child) in_child();
    const std::string bin = binary();
    execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

int wait_status(pid_t pid) {
  int raw = 0;
  if (waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Waits, without a deadline that any correct run could miss, until `done`
// holds; false after a minute, so that a broken program fails the test
// instead of hanging it.
template <class Pred>
bool eventually(Pred done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// --- output files ------------------------------------------------------------

enum class Obstacle { kDirectory, kFullDisk };

TEST(OutputFaults, FileThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
  const std::vector<std::string> names = file_names_of_small_run();
  struct Case {
    int target;  // 0: the results file; 1..4: that column's autocorrelation file
    Obstacle obstacle;
  } cases[] = {
      {0, Obstacle::kDirectory}, {1, Obstacle::kDirectory}, {3, Obstacle::kDirectory}, {4, Obstacle::kDirectory},
      {0, Obstacle::kFullDisk},  {1, Obstacle::kFullDisk},  {2, Obstacle::kFullDisk},  {4, Obstacle::kFullDisk},
  };
  for (const Case& c : cases) {
    const std::string& target = names[c.target];
    SCOPED_TRACE(target + (c.obstacle == Obstacle::kDirectory ? " is a directory" : " is on a full disk"));
    TempDir dir;
    ASSERT_EQ(run_cgpotts(dir.path(), kSmallRun).status, 0);
    const std::map<std::string, std::string> earlier = contents(dir);
    ASSERT_EQ(earlier.size(), 5u);
    fs::remove(dir / target);
    if (c.obstacle == Obstacle::kDirectory) fs::create_directory(dir / target);
    else fs::create_symlink("/dev/full", dir / target);

    RunResult r = run_cgpotts(dir.path(), kSmallRun);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(one_line_message(r.err));
    EXPECT_NE(r.err.find(target), std::string::npos) << "the diagnostic names the file: " << r.err;
    EXPECT_NE(r.out.find("Obs"), std::string::npos) << "the table is shown all the same";

    // A file that fails does not hold back the others: each of them holds a
    // second whole addition.
    const std::map<std::string, std::string> now = contents(dir);
    for (int k = 0; k <= 4; ++k) {
      if (k == c.target) continue;
      const std::string& name = names[k];
      ASSERT_EQ(now.count(name), 1u) << name;
      const std::string& before = earlier.at(name);
      EXPECT_TRUE(now.at(name) == before + before) << name;
    }
    if (c.obstacle == Obstacle::kDirectory) EXPECT_TRUE(fs::is_empty(dir / target));
    else EXPECT_TRUE(fs::is_symlink(dir / target));
    EXPECT_EQ(dir.files().size(), 5u);
  }
}

TEST(OutputFaults, DiskFullInTheMiddleOfAnAdditionLeavesNoPartOfIt) {
  // A file size limit just above what the results file holds makes the
  // addition's write stop part of the way, as a disk that fills up would.
  const std::vector<std::string> names = file_names_of_small_run();
  TempDir dir, scratch;
  ASSERT_EQ(run_cgpotts(dir.path(), kSmallRun).status, 0);
  const std::map<std::string, std::string> earlier = contents(dir);
  const rlim_t limit = earlier.at(names[0]).size() + 100;
  write_file(scratch / "in", kSmallRun);
  Child c = start(dir.path(), (scratch / "in").string(), scratch.path(), [limit] {
    signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing the run
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // standard output must not reach the limit first
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
  });
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(wait_status(c.pid), 3);
  // Every file is past the limit: one line for each, the results file first.
  const std::vector<std::string> lines = lines_of(read_file(c.err));
  ASSERT_EQ(lines.size(), 5u) << read_file(c.err);
  EXPECT_NE(lines[0].find(names[0]), std::string::npos) << lines[0];
  for (const std::string& l : lines) EXPECT_TRUE(one_line_message(l + "\n"));
  EXPECT_TRUE(contents(dir) == earlier) << "the results file must hold whole additions only:\n"
                                        << read_file(dir / names[0]).substr(earlier.at(names[0]).size());
}

// The runs that meet the modes run without root's privileges (see
// unprivileged.h): as root they are the user nobody, exit status 126 if
// that change fails.
TEST(OutputFaults, NoWritePermission) {
  const std::vector<std::string> names = file_names_of_small_run();
  TempDir scratch;
  write_file(scratch / "in", kSmallRun);
  const auto unprivileged = [] {
    if (!testing_support::without_root_privileges()) _exit(126);
  };
  const fs::perms read_and_search = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  {
    // A directory that cannot be written: the results file cannot be created.
    TempDir dir;
    fs::permissions(dir.path(), read_and_search);
    Child c = start(dir.path(), (scratch / "in").string(), scratch.path(), unprivileged);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(wait_status(c.pid), 3) << read_file(c.err);
    // One line for each file, the results file first.
    const std::vector<std::string> lines = lines_of(read_file(c.err));
    ASSERT_EQ(lines.size(), 5u) << read_file(c.err);
    for (const std::string& l : lines) {
      EXPECT_TRUE(one_line_message(l + "\n"));
      EXPECT_NE(l.find("Permission denied"), std::string::npos) << l;
    }
    EXPECT_NE(lines[0].find("results file"), std::string::npos) << lines[0];
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(dir.files().empty());
  }
  {
    // An earlier results file made read-only keeps its content; the other
    // files get their addition all the same.
    TempDir dir;
    ASSERT_EQ(run_cgpotts(dir.path(), kSmallRun).status, 0);
    const std::map<std::string, std::string> earlier = contents(dir);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / names[0], fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    for (int k = 1; k <= 4; ++k) fs::permissions(dir / names[k], read_write);  // for the run without privileges
    Child c = start(dir.path(), (scratch / "in").string(), scratch.path(), unprivileged);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(wait_status(c.pid), 3) << read_file(c.err);
    const std::string err = read_file(c.err);
    EXPECT_TRUE(one_line_message(err));
    EXPECT_NE(err.find(names[0]), std::string::npos) << err;
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    const std::map<std::string, std::string> now = contents(dir);
    ASSERT_EQ(now.size(), earlier.size());
    for (const auto& [name, text] : earlier)
      EXPECT_TRUE(now.at(name) == (name == names[0] ? text : text + text)) << name;
  }
}

TEST(OutputFaults, ALockHeldByAnotherProcessIsWaitedFor) {
  const std::vector<std::string> names = file_names_of_small_run();
  TempDir dir, scratch;
  ASSERT_EQ(run_cgpotts(dir.path(), kSmallRun).status, 0);
  const std::map<std::string, std::string> earlier = contents(dir);
  const fs::path results = dir / names[0];
  int held = open(results.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);  // the run must not inherit the lock
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  write_file(scratch / "in", kSmallRun);
  Child c = start(dir.path(), (scratch / "in").string(), scratch.path());
  ASSERT_GT(c.pid, 0);
  // Wait until the run has the results file open: it is then at its lock.
  auto has_results_open = [&] {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(c.pid) + "/fd", ec)) {
      std::error_code ec2;
      if (fs::read_symlink(fd.path(), ec2) == fs::canonical(results)) return true;
    }
    return false;
  };
  EXPECT_TRUE(eventually(has_results_open));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(waitpid(c.pid, nullptr, WNOHANG), 0) << "the run did not wait for the lock";
  EXPECT_TRUE(contents(dir) == earlier) << "nothing is added while another process holds the lock";

  close(held);
  EXPECT_EQ(wait_status(c.pid), 0) << read_file(c.err);
  const std::map<std::string, std::string> now = contents(dir);
  ASSERT_EQ(now.size(), 5u);
  for (const auto& [name, before] : earlier) EXPECT_TRUE(now.at(name) == before + before) << name;
}

// --- standard input ----------------------------------------------------------

// A deterministic stream of bytes of every value.
std::string garbage(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(InputFaults, UnreadableInputGivesOneLineAndStatusTwoWithoutFiles) {
  const std::size_t mib = 1 << 20;
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"ended inside the line", "64 2 10"},
      {"ended after six values", "64 2 10 1000 1 12345\n"},
      {"empty", ""},
      {"a megabyte value", "64 2 10 1000 1 12345 " + std::string(mib, '7') + "\n"},
      {"a megabyte of commas", std::string(mib, ',')},
      {"a megabyte of line ends", std::string(mib, '\n')},
      {"a megabyte of NUL bytes", std::string(mib, '\0')},
      // clang-format off
      {"NUL inside a value", std::string("64 2 10 10\0" "00 1 12345 100\n", 26)},
      {"NUL as a separator", std::string("64\0" "2 10 1000 1 12345 100\n", 24)},
      // clang-format on
      {"binary garbage 1", garbage(65536, 1)},
      {"binary garbage 2", garbage(65536, 0x9e3779b9u)},
      {"binary garbage 3", garbage(mib, 12345)},
      {"a binary header", std::string("\x7f"
                                      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                                      20)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_cgpotts(dir.path(), c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kPrompt);
    EXPECT_TRUE(one_line_message(r.err));
  }
  EXPECT_TRUE(dir.files().empty());
}

TEST(InputFaults, BulkAroundTheValuesIsReadThrough) {
  const std::size_t mib = 1 << 20;
  const std::string values = "8 2 0 10 1 1 2";
  const std::string cases[] = {
      std::string(mib, ' ') + values + "\n",        // a megabyte of blanks before the values
      values + " " + std::string(mib, 'x') + "\n",  // a megabyte line after the seventh value
      values + "\n" + garbage(mib, 7),              // binary garbage on the following lines
      values + " " + std::string(mib, '\0'),        // NUL bytes after the seventh value
  };
  for (const std::string& in : cases) {
    SCOPED_TRACE(in.substr(0, 20));
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.files().size(), 5u);
  }
}

TEST(InputFaults, StandardInputClosedOrNotAFile) {
  struct Case {
    const char* what;
    std::string in;  // empty: closed
    const char* reason;
  } cases[] = {{"closed", "", "standard input cannot be read: Bad file descriptor"},
               {"a directory", "/", "standard input cannot be read: Is a directory"},
               {"/dev/null", "/dev/null", "input ended after 0 of the 7 values (L is missing)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, scratch;
    Child child = start(dir.path(), c.in, scratch.path());
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_status(child.pid), 2);
    EXPECT_EQ(read_file(child.out), kPrompt);
    const std::string err = read_file(child.err);
    EXPECT_TRUE(one_line_message(err));
    // A directory or a closed descriptor is not an input that ended: reading
    // it fails, and that is what is said.
    EXPECT_EQ(err, std::string("cgpotts: cannot read the parameter line: ") + c.reason + "\n");
    EXPECT_TRUE(dir.files().empty());
  }
}

// --- signals -------------------------------------------------------------------

TEST(Signals, RunStoppedDuringTheSweepsLeavesNoFile) {
  struct Case {
    int sig;
    const char* input;     // long enough never to finish on its own
    const char* sweeping;  // the line written just before the phase starts
  } cases[] = {
      {SIGINT, "64 2 1000000 1000 1 5 100\n", "        set up time:"},  // thermalisation
      {SIGTERM, "64 2 1000000 1000 1 5 100\n", "        set up time:"},
      {SIGINT, "64 2 0 1000 1000 5 100\n", "thermalization time:"},  // production
      {SIGTERM, "64 2 0 1000 1000 5 100\n", "thermalization time:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " after '" + c.sweeping + "'");
    TempDir dir, scratch;
    write_file(scratch / "in", c.input);
    Child child = start(dir.path(), (scratch / "in").string(), scratch.path());
    ASSERT_GT(child.pid, 0);
    bool sweeping = eventually([&] { return read_file(child.out).find(c.sweeping) != std::string::npos; });
    EXPECT_TRUE(sweeping) << read_file(child.out) << read_file(child.err);
    kill(child.pid, sweeping ? c.sig : SIGKILL);
    EXPECT_EQ(wait_status(child.pid), 128 + c.sig);
    EXPECT_TRUE(dir.files().empty());
  }
}

}  // namespace
}  // namespace cgpotts::e2e
