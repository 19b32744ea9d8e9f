// The real program's campaign verbs, run in a temporary directory.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "e2e/run_binary.h"

extern char** environ;

namespace cgpotts::campaign {

using e2e::RunResult;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

inline RunResult campaign(const std::filesystem::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), "campaign");
  return e2e::run_cgpotts(cwd, "", args);
}

// Every file below `dir` (path relative to it) with its contents.
inline std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path());
  return files;
}

// `cgpotts campaign ARGS` started in the background in cwd, its standard
// output and error going to files there (named after `tag`).
class Background {
 public:
  Background(const std::filesystem::path& cwd, const std::vector<std::string>& args, const std::string& tag)
      : out_(cwd / (tag + ".out")), err_(cwd / (tag + ".err")) {
    std::vector<std::string> words = {e2e::binary(), "campaign"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string dir = cwd.string();
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(cwd);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    std::filesystem::current_path(old);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  pid_t pid() const { return pid_; }
  void signal(int sig) const { ::kill(pid_, sig); }
  // Waits for the end; the exit status, 128 + signal, or -1.
  int wait() {
    int raw = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &raw, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
};

// Polls `what` every 20 ms for at most `seconds`; whether it became true.
inline bool eventually(const std::function<bool()>& what, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (what()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return what();
}

inline nlohmann::json status_json(const std::filesystem::path& cwd, const std::string& dir) {
  RunResult r = campaign(cwd, {"status", dir, "--json"});
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// Standard output with the digits of its time values masked.
inline std::string mask_times(const std::string& out) {
  static const std::regex time_line(
      R"(^(        set up time:|thermalization time:|  equilibrate time:|  simulation  time:|  measure     time:|  total CPU   time:).*$)");
  std::string masked;
  for (std::string l : e2e::lines_of(out)) {
    if (std::regex_match(l, time_line))
      for (std::size_t i = 20; i < l.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(l[i])) || l[i] == '-') l[i] = '#';
    masked += l + "\n";
  }
  return masked;
}

// Compares a run directory with a run of the program started by hand in an
// empty directory with the same parameter line and the same summary option
// (and the further options the plan asks for): every file of the program's
// byte for byte, standard output but for its time values, standard error
// starting with the hand run's.
inline void expect_like_hand_run(const std::filesystem::path& run_dir, const std::vector<std::string>& options = {}) {
  SCOPED_TRACE(run_dir.string());
  TempDir hand;
  std::vector<std::string> args = {"--summary", "summary.json"};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = e2e::run_cgpotts(hand.path(), read_file(run_dir / "params"), args);
  ASSERT_EQ(r.status, 0) << r.err;
  auto files = tree(run_dir);
  EXPECT_EQ(mask_times(files["stdout"]), mask_times(r.out));
  EXPECT_EQ(files["stderr"].substr(0, r.err.size()), r.err);
  EXPECT_EQ(files["exit_status"], "0\n");
  // The campaign's own files, and the run's checkpoint and its lock (the hand
  // run has none).
  for (const char* own :
       {"params", "stdout", "stderr", "exit_status", "lock", "run.ckpt", "run.ckpt.lock", "progress.json"})
    files.erase(own);
  std::erase_if(files, [](const auto& f) { return f.first.rfind("attempt-", 0) == 0; });
  EXPECT_EQ(files, tree(hand.path()));
}

}  // namespace cgpotts::campaign
