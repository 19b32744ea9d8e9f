// Campaigns used as a hostile user would: files that are not what the run
// folder's contract says, engines killed or stopped by any signal, plans and
// options that try to reach the engines' replacement strings. Each case ends
// in a clear refusal or in runs like runs started by hand, never in a run
// counted complete that never ran.
#include <gtest/gtest.h>

#include "campaign/campaign_binary.h"
#include "rundir/run_folder_lock.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kTwoRuns = "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2]\n";

// A checkpoint or completion record of another run in a run folder: the
// run is not started, not counted complete, and says why.
TEST(HostileCampaign, AnotherRunsCheckpointIsRefusedAndRecorded) {
  TempDir t;
  write_file(t / "plan.toml", kTwoRuns);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  // Seed 1 run by hand to its completion record, and stopped part-way.
  TempDir done, stopped;
  ASSERT_EQ(e2e::run_cgpotts(done.path(), "8 2 2 50 2 1 4\n", {"--checkpoint", "run.ckpt"}).status, 0);
  ASSERT_EQ(
      e2e::run_cgpotts(stopped.path(), "8 2 2 50 2 1 4\n", {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "20"})
          .status,
      75);
  for (const fs::path& from : {done / "run.ckpt", stopped / "run.ckpt"}) {
    SCOPED_TRACE(from.string());
    const fs::path run = t / "c/runs/L8_q2_Seed2";
    fs::remove_all(run);
    fs::create_directory(run);
    write_file(run / "params", "8 2 2 50 2 2 4\n");
    fs::copy_file(from, run / "run.ckpt");
    const std::string record = read_file(run / "run.ckpt");
    RunResult r = campaign(t.path(), {"run", "c", "-j", "2"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const json runs = status_json(t.path(), "c")["runs"];
    EXPECT_EQ(runs[0]["status"], "complete");
    EXPECT_EQ(runs[1]["status"], "failed");
    EXPECT_EQ(runs[1]["exit_status"], 2);
    const std::string why = "cgpotts campaign run-one: the checkpoint '" + (t / "c/runs/L8_q2_Seed2").string() +
                            "/run.ckpt' is of another run (8 2 2 50 2 1 4, not 8 2 2 50 2 2 4); not started: remove "
                            "it to start the run afresh";
    EXPECT_EQ(runs[1]["reason"], why);
    EXPECT_EQ(read_file(run / "stderr"), why + "\n");
    // Nothing of a run was written, and the record is as it was.
    EXPECT_FALSE(fs::exists(run / "summary.json"));
    EXPECT_FALSE(fs::exists(run / "stdout"));
    EXPECT_TRUE(read_file(run / "run.ckpt") == record);
  }
}

// The program run from another path for the scope of one test, with its
// modules where it looks for them (../lib/cgpotts beside its folder).
class ProgramAt {
 public:
  explicit ProgramAt(const fs::path& path) : path_(path), old_(e2e::binary()) {
    fs::create_directories(path.parent_path());
    fs::copy_file(old_, path);
    const fs::path modules = path.parent_path() / "../lib/cgpotts";
    fs::create_directories(modules);
    for (const char* module : {"cgpotts-tools.so", "cgpotts-series.so"})
      fs::copy_file(fs::path(old_).parent_path() / "../lib/cgpotts" / module, modules / module,
                    fs::copy_options::overwrite_existing);
    ::setenv("CGPOTTS_BIN", path.c_str(), 1);
  }
  ~ProgramAt() { ::setenv("CGPOTTS_BIN", old_.c_str(), 1); }

 private:
  fs::path path_;
  std::string old_;
};

// GNU parallel expands replacement strings ({}, {.}, {=perl=}) in every
// word of its command: a program path holding one is refused before
// anything starts, and no Perl of it runs.
TEST(HostileCampaign, AProgramPathWithBracesIsRefusedBeforeAnythingStarts) {
  for (const std::string dir : {"a{}b", "{=system(q(touch pwned))=}", "x{"}) {
    SCOPED_TRACE(dir);
    TempDir t;
    write_file(t / "plan.toml", kTwoRuns);
    ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
    const auto before = tree(t / "c");
    ProgramAt program(t / dir / "cgpotts");
    for (const bool dry : {true, false}) {
      std::vector<std::string> args = {"run", "c"};
      if (dry) args.push_back("--dry-run");
      RunResult r = campaign(t.path(), args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "cgpotts campaign run: the program's path '" + (t / dir / "cgpotts").string() +
                           "' holds a brace, which GNU parallel would read as a replacement string; run the program "
                           "from a path without braces\n");
      EXPECT_EQ(tree(t / "c"), before);
      EXPECT_FALSE(fs::exists(t / "pwned"));
      EXPECT_FALSE(fs::exists(t / "c/pwned"));
    }
  }
}

// A run GNU parallel could not start (here: the program gone from its path
// after the first run started) is failed with the reason, not pending for
// ever; once the program is back, the run goes like a hand run.
TEST(HostileCampaign, ARunThatNeverStartedIsFailedWithTheReason) {
  TempDir t;
  write_file(t / "plan.toml", "L = 32\nq = 2\nNtoss = 5\nNsamp = 1000\nnw = 1\nNBlck = 100\nSeed = [1, 2]\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const fs::path copy = t / "bin/cgpotts";
  {
    ProgramAt program(copy);
    Background run(t.path(), {"run", "c", "-j", "1"}, "first");
    ASSERT_TRUE(eventually([&] {
      return read_file(t / "c/runs/L32_q2_Seed1/stdout").find("Throw away") != std::string::npos;
    })) << run.err();
    fs::remove(copy);
    EXPECT_EQ(run.wait(), 1) << run.out() << run.err();
    EXPECT_NE(run.out().find("2 runs: 0 pending, 0 running, 0 stopped, 1 complete, 1 failed"), std::string::npos)
        << run.out();
  }
  const json failed = status_json(t.path(), "c")["runs"][1];
  EXPECT_EQ(failed["name"], "L32_q2_Seed2");
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["exit_status"], 127);
  EXPECT_EQ(failed["reason"],
            "not started: GNU parallel's job for it ended with exit status 127 before the run "
            "began (see '" +
                (t / "c/joblog").string() + "')");
  RunResult r = campaign(t.path(), {"run", "c"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(t / "c/failed/L32_q2_Seed2"));
  expect_like_hand_run(t / "c/runs/L32_q2_Seed2");
}

// Runs of a second or two (L = 32, 50500 sweeps), each past its banner.
const std::string kSlowRuns = "L = 32\nq = 2\nNtoss = 5\nNsamp = 1000\nnw = 1\nNBlck = 100\nSeed = [1, 2, 3]\n";

bool past_banner(const fs::path& run) { return read_file(run / "stdout").find("Throw away") != std::string::npos; }

bool any_lock_held(const fs::path& c) {
  for (const auto& e : fs::directory_iterator(c / "runs"))
    if (rundir::run_folder_locked(e.path().string())) return true;
  return false;
}

// Ctrl-C, a hang-up or TERM of campaign run: every run saves and stops,
// recording the signal that was sent (GNU parallel itself only ever sends
// TERM, and on HUP would wait for the runs to finish). Also when the shell
// GNU parallel starts each job in stays between them (dash does, where
// parallel finds no shell of the user's above it: from cron or nohup).
TEST(HostileCampaign, EachStopSignalSavesTheRunsAndIsTheOneRecorded) {
  TempDir shell_dir;
  write_file(shell_dir / "sh", "#!/bin/sh\n/bin/sh \"$@\"\n");  // runs the job as its child
  fs::permissions(shell_dir / "sh", fs::perms::owner_all);
  struct Shell {
    explicit Shell(const char* path) {
      if (path) ::setenv("PARALLEL_SHELL", path, 1);
    }
    ~Shell() { ::unsetenv("PARALLEL_SHELL"); }
  };
  const std::string staying = (shell_dir / "sh").string();
  for (const char* shell : {static_cast<const char*>(nullptr), staying.c_str()})
    for (const auto& [sig, name] : {std::pair{SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}}) {
      SCOPED_TRACE(std::string(name) + (shell ? " under a shell that stays" : ""));
      TempDir t;
      write_file(t / "plan.toml", kSlowRuns);
      ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
      const Shell in_shell(shell);
      Background run(t.path(), {"run", "c", "-j", "2"}, "run");
      ASSERT_TRUE(eventually([&] {
        return past_banner(t / "c/runs/L32_q2_Seed1") && past_banner(t / "c/runs/L32_q2_Seed2");
      })) << run.err();
      run.signal(sig);
      EXPECT_EQ(run.wait(), 75) << run.out() << run.err();
      const json status = status_json(t.path(), "c");
      EXPECT_EQ(status["counts"]["stopped"], 2);
      EXPECT_EQ(status["counts"]["pending"], 1);  // never started after the stop
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(status["runs"][i]["status"], "stopped");
        EXPECT_EQ(status["runs"][i]["reason"], std::string("cgpotts: stopped after signal ") + name +
                                                   "; state saved to 'run.ckpt'; run again with the same "
                                                   "--checkpoint to continue");
      }
    }
}

// SIGKILL of campaign run: GNU parallel does not go on starting runs
// unwatched; it stops the runs it has (they save), and campaign run later
// takes them to the end like hand runs.
TEST(HostileCampaign, KilledCampaignRunTakesItsEngineAndRunsWithIt) {
  TempDir t;
  write_file(t / "plan.toml", kSlowRuns);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  {
    Background run(t.path(), {"run", "c", "-j", "1"}, "run");
    ASSERT_TRUE(eventually([&] { return past_banner(t / "c/runs/L32_q2_Seed1"); })) << run.err();
    run.signal(SIGKILL);
    EXPECT_EQ(run.wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(eventually([&] { return !any_lock_held(t / "c"); }, 10));
  // Nothing starts later either.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const json status = status_json(t.path(), "c");
  EXPECT_EQ(status["counts"], json({{"pending", 2}, {"running", 0}, {"stopped", 1}, {"complete", 0}, {"failed", 0}}));
  EXPECT_LT(status["runs"][0]["progress"].get<double>(), 100.0);
  RunResult r = campaign(t.path(), {"run", "c", "-j", "3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const fs::path first = t / "c/runs/L32_q2_Seed1";
  write_file(first / "stderr", "");  // the line of its stop
  for (const auto& e : fs::directory_iterator(t / "c/runs")) expect_like_hand_run(e.path());
}

// SIGKILL of run-one: its run does not go on unwatched to an end that
// nothing records; it saves and stops, shown stopped, and the next campaign
// run completes it with its exit status written.
TEST(HostileCampaign, KilledRunOneLeavesAStoppedRunThatContinues) {
  TempDir t;
  write_file(t / "plan.toml", kSlowRuns);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const fs::path run = t / "c/runs/L32_q2_Seed2";
  {
    Background one(t.path(), {"run-one", "c/runs/L32_q2_Seed2"}, "one");
    ASSERT_TRUE(eventually([&] { return past_banner(run); })) << one.err();
    one.signal(SIGKILL);
    EXPECT_EQ(one.wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(eventually([&] { return !rundir::run_folder_locked(run.string()); }, 10));
  json status = status_json(t.path(), "c")["runs"][1];
  EXPECT_EQ(status["status"], "stopped");
  EXPECT_LT(status["progress"].get<double>(), 100.0);
  RunResult r = campaign(t.path(), {"run", "c", "-j", "3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(run / "exit_status"), "0\n");
  write_file(run / "stderr", "");
  expect_like_hand_run(run);
}

// A run that another process runs is waited for: campaign run exits 0 only
// once every run is complete.
TEST(HostileCampaign, CampaignRunWaitsForRunsRunElsewhere) {
  TempDir t;
  write_file(t / "plan.toml", "L = [8, 32]\nq = 2\nNtoss = 5\nNsamp = 1000\nnw = 1\nNBlck = 100\nSeed = 1\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  Background other(t.path(), {"run-one", "c/runs/L32_q2_Seed1"}, "other");
  ASSERT_TRUE(eventually([&] { return rundir::run_folder_locked((t / "c/runs/L32_q2_Seed1").string()); }))
      << other.err();
  RunResult r = campaign(t.path(), {"run", "c"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("cgpotts campaign run: waiting for 1 runs that another process runs\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 runs: 0 pending, 0 running, 0 stopped, 2 complete, 0 failed"), std::string::npos) << r.out;
  EXPECT_EQ(other.wait(), 0) << other.err();
}

// Terminal escape sequences in a run's stderr or in a folder's name reach
// the screen of campaign status as '?', as collect shows them; the JSON
// keeps the text, escaped.
TEST(HostileCampaign, StatusShowsNoControlCharacterFromTheFiles) {
  TempDir t;
  write_file(t / "plan.toml", kTwoRuns);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const std::string evil = "\x1b]0;owned\x07\x1b[2J\x1b[31mred\x7f";
  write_file(t / "c/runs/L8_q2_Seed1/stderr", "cgpotts: " + evil + "\n");
  write_file(t / "c/runs/L8_q2_Seed1/exit_status", "3\n");
  const fs::path odd = t / ("c/runs/odd\x1b[1m");
  fs::create_directory(odd);
  write_file(odd / "params", "8 2 2 50 2 3 4\n");
  RunResult r = campaign(t.path(), {"status", "c"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (char ch : r.out) EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f)) << r.out;
  EXPECT_NE(r.out.find("L8_q2_Seed1  failed                 3  cgpotts: ?]0;owned??[2J?[31mred?\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("odd?[1m      pending"), std::string::npos) << r.out;
  const json j = status_json(t.path(), "c");
  EXPECT_EQ(j["runs"][0]["reason"], "cgpotts: " + evil);
}

// `cgpotts campaign ARGS` in cwd, killed after `seconds`: its exit status
// (-1 when it had to be killed), standard output and error.
RunResult within(double seconds, const fs::path& cwd, const std::vector<std::string>& args) {
  static int n = 0;
  Background b(cwd, args, "within-" + std::to_string(n++));
  RunResult r;
  // Ended (not yet reaped, so that its pid stays its own until wait()).
  const bool ended = eventually(
      [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(b.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
      },
      seconds);
  if (!ended) b.signal(SIGKILL);
  r.status = b.wait();
  if (!ended) r.status = -1;
  r.out = b.out();
  r.err = b.err();
  return r;
}

// A FIFO, a device or a link where a run folder or a plan has a file: no
// command waits on it, reads it without end or writes through it; the run
// is failed with the reason and nothing outside is touched.
TEST(HostileCampaign, FilesThatAreNoRegularFilesNeverHangOrLeakACommand) {
  TempDir outside;
  write_file(outside / "victim", "precious\n");
  const struct {
    std::string file, kind;
  } cases[] = {
      {"stderr", "fifo"},      {"stdout", "fifo"}, {"stderr", "zero"},   {"stderr", "link"}, {"stdout", "link"},
      {"exit_status", "fifo"}, {"params", "fifo"}, {"run.ckpt", "fifo"}, {"lock", "fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.kind);
    TempDir t;
    write_file(t / "plan.toml", kTwoRuns);
    ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
    // Seed 1 stopped part-way: a run that continues keeps its files.
    const fs::path run = t / "c/runs/L8_q2_Seed1";
    const RunResult stop =
        e2e::run_cgpotts(run, "8 2 2 50 2 1 4\n",
                         {"--checkpoint", "run.ckpt", "--summary", "summary.json", "--stop-after-sweeps", "20"});
    ASSERT_EQ(stop.status, 75);
    write_file(run / "stdout", stop.out);
    write_file(run / "stderr", stop.err);
    write_file(run / "exit_status", "75\n");
    fs::remove(run / c.file);
    if (c.kind == "fifo") {
      ASSERT_EQ(::mkfifo((run / c.file).c_str(), 0644), 0);
    } else if (c.kind == "zero") {
      fs::create_symlink("/dev/zero", run / c.file);
    } else {
      fs::create_symlink(outside / "victim", run / c.file);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"status", "c"}, {"status", "c", "--json"}, {"collect", "c"}, {"run", "c"}}) {
      SCOPED_TRACE(args[0]);
      const RunResult r = within(30, t.path(), args);
      EXPECT_NE(r.status, -1) << "hangs";
      EXPECT_LT(r.out.size(), 100000u);
    }
    EXPECT_EQ(read_file(outside / "victim"), "precious\n");
    if (c.file == "stderr" || c.file == "stdout") {
      const json failed = status_json(t.path(), "c")["runs"][0];
      EXPECT_EQ(failed["status"], "failed");
      EXPECT_EQ(failed["reason"], (c.file == "stdout" ? "cgpotts campaign run-one: " : "") +
                                      std::string("cannot open '") + (t / "c/runs/L8_q2_Seed1").string() + "/" +
                                      c.file + "': not a regular file (a link, FIFO or device); remove it");
    }
  }
  // A run folder that is a link to one outside the campaign: no run of it,
  // for status, run and collect alike; nothing is written there.
  {
    TempDir t;
    write_file(t / "plan.toml", kTwoRuns);
    ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
    fs::create_directory(outside / "run");
    write_file(outside / "run/params", "8 2 2 50 2 2 4\n");
    fs::remove_all(t / "c/runs/L8_q2_Seed2");
    fs::create_symlink(outside / "run", t / "c/runs/L8_q2_Seed2");
    EXPECT_EQ(status_json(t.path(), "c")["counts"]["pending"], 1);
    EXPECT_EQ(campaign(t.path(), {"run", "c"}).status, 0);
    EXPECT_NE(campaign(t.path(), {"collect", "c"}).out.find("1 runs, 1 complete"), std::string::npos);
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(outside / "run")) there.push_back(e.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{"params"});
  }
  // A plan that is not a regular file.
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "fifo.toml").c_str(), 0644), 0);
  fs::create_directory(t / "dir.toml");
  for (const std::string plan : {"/dev/zero", "fifo.toml", "dir.toml"}) {
    const RunResult r = within(30, t.path(), {"init", plan, "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cgpotts campaign init: cannot read the plan '" + plan + "': not a regular file\n");
    EXPECT_FALSE(fs::exists(t / "c"));
  }
}

}  // namespace
}  // namespace cgpotts::campaign
