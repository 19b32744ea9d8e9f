// Many runs of the binary started at once in one directory: every file they
// share must hold whole additions only (a results summary: an empty line and
// 15 lines; an autocorrelation block of 5001 lines), each equal to what its
// run writes when it runs alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

constexpr std::size_t kSummaryLines = 16;  // an empty line, then the 15 of the summary: header and 14 rows
constexpr std::size_t kBlockLines = 5001;  // lags 0..5000

bool is_autocorr_file(const std::string& name) { return name.rfind("nor_cor.dat", 0) == 0; }

// The additions a file holds, in order; a file that is not made of whole
// additions gives a failure naming the first place where it breaks.
std::vector<std::string> additions(const std::string& name, const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  EXPECT_EQ(text.back(), '\n') << name << " ends inside a line";
  std::vector<std::string> lines = lines_of(text);
  const std::size_t n = is_autocorr_file(name) ? kBlockLines : kSummaryLines;
  EXPECT_EQ(lines.size() % n, 0u) << name << " holds " << lines.size() << " lines";
  for (std::size_t start = 0; start + n <= lines.size(); start += n) {
    std::string addition;
    for (std::size_t k = 0; k < n; ++k) {
      const std::string& line = lines[start + k];
      if (is_autocorr_file(name)) {
        // Every line of a block is 50 columns and starts with its own lag.
        std::string lag = std::to_string(k);
        bool ok = line.size() == 50 && line.substr(0, 10) == std::string(10 - lag.size(), ' ') + lag;
        EXPECT_TRUE(ok) << name << " line " << start + k + 1 << ": '" << line << "'";
        if (!ok) return out;
      } else {
        // An empty line opens the summary; the header (72 columns) and the
        // 14 rows (61 columns, numbered 1..14) follow.
        bool ok = k == 0   ? line.empty()
                  : k == 1 ? line.size() == 72 && line.compare(0, 10, "         q") == 0
                           : line.size() == 61 && std::stoi(line.substr(0, 5)) == static_cast<int>(k - 1);
        EXPECT_TRUE(ok) << name << " line " << start + k + 1 << ": '" << line << "'";
        if (!ok) return out;
      }
      addition += line + "\n";
    }
    out.push_back(addition);
  }
  return out;
}

// What each file of a directory holds, split into additions.
using Additions = std::map<std::string, std::multiset<std::string>>;

Additions additions_in(const TempDir& dir) {
  Additions all;
  for (const std::string& name : dir.files())
    for (std::string& a : additions(name, read_file(dir / name))) all[name].insert(std::move(a));
  return all;
}

// A run started with its standard input on a pipe, so that a whole group can
// be created first and then released together by writing their lines.
struct Started {
  pid_t pid = -1;
  int input = -1;
};

Started start_in(const std::filesystem::path& dir) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || dup2(fds[0], 0) < 0 || dup2(null, 1) < 0) _exit(127);
    const std::string bin = binary();
    execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  return {pid, fds[1]};
}

int wait_status(pid_t pid) {
  int raw = 0;
  if (waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(ConcurrentRuns, EveryFileHoldsWholeAdditionsEqualToTheSoloRuns) {
  // All with q = 2, so that every run appends to the same results files;
  // runs with the same L and Seed share their four autocorrelation files.
  const std::vector<std::string> inputs = {
      "8 2 5 100 1 1 4\n",  "8 2 5 100 1 1 4\n",  "8 2 5 100 1 2 4\n",  "12 2 5 100 1 1 4\n",
      "12 2 5 100 1 1 4\n", "12 2 5 100 1 1 4\n", "16 2 5 100 1 3 4\n", "16 2 5 100 1 3 4\n",
      "16 2 5 100 1 4 4\n", "10 2 5 100 1 7 4\n", "16 2 2 150 1 3 2\n", "8 2 5 100 1 1 4\n",
  };
  constexpr int kRounds = 3;  // each round starts every run at once, into the same directory

  // Each distinct run alone, in a directory of its own: one addition per file.
  std::map<std::string, Additions> solo;
  for (const std::string& in : inputs) {
    if (solo.count(in)) continue;
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), in);
    ASSERT_EQ(r.status, 0) << in << r.err;
    Additions a = additions_in(dir);
    ASSERT_EQ(a.size(), 5u) << in << "should write one results file and four autocorrelation files";
    for (const auto& [name, set] : a) ASSERT_EQ(set.size(), 1u) << in << name;
    solo[in] = a;
  }

  TempDir dir;
  signal(SIGPIPE, SIG_IGN);  // a run that dies early must fail the test, not kill it
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Started> runs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      runs.push_back(start_in(dir.path()));
      ASSERT_GT(runs.back().pid, 0);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(write(runs[i].input, inputs[i].data(), inputs[i].size()), static_cast<ssize_t>(inputs[i].size()));
      close(runs[i].input);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(wait_status(runs[i].pid), 0) << inputs[i];
  }
  signal(SIGPIPE, SIG_DFL);

  Additions expected;
  for (int round = 0; round < kRounds; ++round)
    for (const std::string& in : inputs)
      for (const auto& [name, set] : solo[in]) expected[name].insert(set.begin(), set.end());
  Additions found = additions_in(dir);
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [name, set] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(found.count(name), 1u);
    EXPECT_EQ(found[name].size(), set.size());
    EXPECT_TRUE(found[name] == set) << "the additions differ from those of the runs alone";
  }
}

}  // namespace
}  // namespace cgpotts::e2e
