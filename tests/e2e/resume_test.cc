// Runs stopped part-way (by the test option, a time limit or a real SIGTERM)
// and continued from their checkpoint: every file byte for byte and the
// concatenated standard output, time digits masked, equal those of the
// uninterrupted run; refused checkpoints and parameter lines leave the
// checkpoint as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

// 16 thermalisation sweeps, then 4 blocks of 50 samples 2 sweeps apart (400 sweeps).
const std::string kParams = "16 2 2 50 2 12345 4\n";
const std::string kStopped =
    "cgpotts: stopped after signal SIGTERM; state saved to 'run.ckpt'; run again with the same --checkpoint to "
    "continue\n";

// The line a continued run starts with on standard error.
std::string continuing(long long sweep, long long total = 416) {
  return "cgpotts: continuing the run saved in 'run.ckpt' at sweep " + std::to_string(sweep) + " of " +
         std::to_string(total) + "\n";
}

// Every file of the directory but the checkpoint (which a complete run
// leaves as its completion record).
std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : dir.files())
    if (name != "run.ckpt") out[name] = read_file(dir / name);
  return out;
}

// The seven values of a parameter line, one blank apart.
std::string params_of(std::string line) {
  std::replace(line.begin(), line.end(), ',', ' ');
  std::istringstream in(line);
  std::string v, out;
  while (in >> v) out += (out.empty() ? "" : " ") + (v == "2.0" ? std::string("2") : v);
  return out;
}

// The checkpoint is a completion record: a rerun says so, writes nothing
// and exits 0.
void expect_completion_record(const TempDir& dir, const std::string& input) {
  const std::string params = params_of(kParams);
  ASSERT_TRUE(std::filesystem::exists(dir / "run.ckpt"));
  const auto before = contents(dir);
  RunResult again = run_cgpotts(dir.path(), input, {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "cgpotts: the run in 'run.ckpt' (parameters " + params +
                           ") is already complete; nothing was done (remove 'run.ckpt' to run it afresh)\n");
  EXPECT_TRUE(contents(dir) == before);
}

struct Outcome {
  std::string out;  // standard output, time digits masked
  std::map<std::string, std::string> files;
};

// The uninterrupted run of `params`, made once per parameter line.
const Outcome& reference(const std::string& params) {
  static std::map<std::string, Outcome> made;
  auto it = made.find(params);
  if (it != made.end()) return it->second;
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), params);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return made[params] = Outcome{mask_times(r.out), contents(dir)};
}

void expect_same_as_reference(const std::string& params, const std::string& out, const TempDir& dir) {
  const Outcome& ref = reference(params);
  EXPECT_EQ(mask_times(out), ref.out);
  const auto files = contents(dir);
  ASSERT_EQ(files.size(), ref.files.size());  // no lock or temporary file is left
  for (const auto& [name, text] : ref.files) {
    auto it = files.find(name);
    ASSERT_NE(it, files.end()) << name;
    EXPECT_TRUE(it->second == text) << name << " differs";
  }
}

TEST(Resume, StoppedAnywhereAndContinued) {
  struct Case {
    const char* where;
    std::vector<std::string> stops;  // sweeps of each stopped piece
    std::string resume_input;        // standard input of the pieces after the first
  };
  const Case cases[] = {
      {"inside thermalisation", {"5"}, kParams},
      {"after the last thermalisation sweep", {"16"}, ""},
      {"inside a block", {"37"}, "16, 2.0, 2, 50, 2, 12345, 4"},
      {"before the last sample of a block", {"116"}, kParams},
      {"after the first sweep of a block", {"117"}, ""},
      {"after the last sweep of the run", {"416"}, kParams},
      {"twice", {"10", "150"}, kParams},
      {"three times, one sweep each", {"1", "1", "1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    std::string out;
    long long at = 0;  // sweeps done so far
    for (const std::string& stop : c.stops) {
      RunResult r = run_cgpotts(dir.path(), at == 0 ? kParams : c.resume_input,
                                {"--checkpoint", "run.ckpt", "--stop-after-sweeps", stop});
      EXPECT_EQ(r.status, 75);
      EXPECT_EQ(r.err, (at == 0 ? "" : continuing(at)) + kStopped);
      ASSERT_TRUE(std::filesystem::exists(dir / "run.ckpt"));
      out += r.out;
      at += std::stoll(stop);
    }
    RunResult last = run_cgpotts(dir.path(), c.resume_input, {"--checkpoint", "run.ckpt"});
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.err, continuing(at));
    EXPECT_EQ(last.out.rfind(" L, q", 0), std::string::npos);  // no second prompt
    expect_same_as_reference(kParams, out + last.out, dir);
    expect_completion_record(dir, c.resume_input);
  }
}

TEST(Resume, WithoutACheckpointTheSignalTakesItsCourse) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), kParams, {"--stop-after-sweeps", "37"});
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("set up time:"), std::string::npos);
  EXPECT_EQ(r.out.find("Obs"), std::string::npos);
  EXPECT_TRUE(dir.files().empty());  // no file is opened before the analysis
}

TEST(Resume, PeriodicSavesAndOtherOptionsLeaveTheRunAsItIs) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--checkpoint", "run.ckpt", "--checkpoint-every", "1e-9"},
        std::vector<std::string>{"--no-progress"},
        std::vector<std::string>{"--progress", "--checkpoint", "run.ckpt"}}) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), kParams, args);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same_as_reference(kParams, r.out, dir);
    if (args[0] == "--progress") {
      // Whatever the progress line drew, it ended erased and nothing else reached standard error.
      const std::string err = std::regex_replace(r.err, std::regex("\r[^\r]*\x1b\\[J\r?"), "");
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// With --progress and standard error a file (a batch log): plain lines,
// one every --progress-every seconds, without a carriage return or an
// escape code; the outputs are those of the run without options.
TEST(Resume, ProgressInALogIsPlainLines) {
  const std::string params = "32 2 10 500 4 4242 10\n";  // about half a second
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), params, {"--progress", "--progress-every", "0.01"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_same_as_reference(params, r.out, dir);
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_GE(lines.size(), 2u) << r.err;  // sweeps of about 0.15 s or more
  EXPECT_EQ(r.err.find_first_of("\r\x1b"), std::string::npos) << r.err;
  const std::regex plain(
      R"(cgpotts: (thermalisation|block \d+ of 10), sweep \d+ of 20400 \(\d+\.\d%\)(, [0-9.]+ sweeps/s, \S+ left)?|cgpotts: analysis)");
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, plain)) << l;
}

// A continued run whose standard input is a pipe still open says which
// checkpoint it continues, and where, before it waits for the input.
TEST(Resume, SaysWhereItContinuesBeforeReadingItsInput) {
  TempDir dir;
  RunResult first = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "37"});
  ASSERT_EQ(first.status, 75);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(in[1]);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(in[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
      _exit(121);
    const std::string bin = binary();
    execl(bin.c_str(), bin.c_str(), "--checkpoint", "run.ckpt", static_cast<char*>(nullptr));
    _exit(122);
  }
  close(in[0]);
  bool said = false;
  for (int i = 0; i < 6000 && !said; ++i) {
    said = read_file(dir / "err") == continuing(37);
    if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(said) << read_file(dir / "err");
  EXPECT_EQ(read_file(dir / "out"), "") << "nothing else happens while the input is open";
  close(in[1]);  // the end of the input: no parameter line, the saved one holds
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << read_file(dir / "err");
  const std::string rest_out = read_file(dir / "out");
  for (const char* name : {"out", "err"}) std::filesystem::remove(dir / name);
  expect_same_as_reference(kParams, first.out + rest_out, dir);
}

// Standard output a pipe, which cannot be read back: a run killed by
// SIGKILL in its production phase, after its thermalisation line went into
// the pipe, does not print that line again when it is continued.
TEST(Resume, KilledWithStandardOutputAPipe) {
  const std::string params = "32 2 10 500 4 4242 10\n";  // about half a second
  TempDir dir;
  write_file(dir / "in", params);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(out[0]);
    const int in = open((dir / "in").c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || chdir(dir.path().c_str()) != 0) _exit(121);
    const std::string bin = binary();
    execl(bin.c_str(), bin.c_str(), "--checkpoint", "run.ckpt", "--no-progress", static_cast<char*>(nullptr));
    _exit(122);
  }
  close(out[1]);
  std::string first;
  char buf[4096];
  while (first.find("thermalization time:") == std::string::npos) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    ASSERT_GT(n, 0) << "the run ended before its thermalisation line";
    first.append(buf, static_cast<std::size_t>(n));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGKILL);
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) first.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(raw)) << "the run was over before the kill";
  std::filesystem::remove(dir / "in");
  RunResult rest = run_cgpotts(dir.path(), params, {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(rest.status, 0) << rest.err;
  expect_same_as_reference(params, first + rest.out, dir);
}

TEST(Resume, ThreadCountsLeaveTheRunAsItIs) {
  // One thread (no helper for the steps) and several give the same bytes;
  // the second line draws hundreds of buffers of steps per run, and on the
  // third graph the helper joins bonds.
  for (const std::string& params : {kParams, std::string("64 4 2 20 3 77 2\n"), std::string("200 4 10 20 1 9 5\n")})
    for (const char* threads : {"1", "2", "5"}) {
      SCOPED_TRACE(params + " --threads " + threads);
      TempDir dir;
      RunResult r = run_cgpotts(dir.path(), params, {"--threads", threads});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      expect_same_as_reference(params, r.out, dir);
    }
}

TEST(Resume, ThreadCountsLeaveALargeRunAsItIs) {
  // A graph past the size from which the helper joins bonds, and in builds
  // for L past 1448 one from which the sweep is shared by a team of threads
  // (when at least 4 may be used and processors are idle): the same bytes
  // from one thread, two and three (the helper), 8 and the default; and a
  // run stopped on 8 threads and continued on one, or the other way.
  const std::string params = CGPOTTS_MAX_L >= 2048 ? "2048 2 0 3 1 9 2\n"  // 6 sweeps of 4194304 vertices
                                                   : "600 4 1 4 2 9 2\n";  // 24 sweeps of 360000
  const char* stop_at = CGPOTTS_MAX_L >= 2048 ? "4" : "11";
  TempDir one_dir;
  const RunResult one = run_cgpotts(one_dir.path(), params, {"--threads", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const auto one_files = contents(one_dir);
  auto expect_same_as_one = [&](const std::string& out, const TempDir& dir) {
    EXPECT_EQ(mask_times(out), mask_times(one.out));
    EXPECT_TRUE(contents(dir) == one_files);
  };
  for (const char* threads : {"2", "3", "8", ""}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    TempDir dir;
    RunResult r = *threads ? run_cgpotts(dir.path(), params, {"--threads", threads}) : run_cgpotts(dir.path(), params);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_same_as_one(r.out, dir);
  }
  for (const auto& [first, then] : {std::pair{"8", "1"}, std::pair{"1", "8"}}) {
    SCOPED_TRACE(std::string("stopped on ") + first + ", continued on " + then);
    TempDir dir;
    RunResult a = run_cgpotts(dir.path(), params,
                              {"--checkpoint", "run.ckpt", "--stop-after-sweeps", stop_at, "--threads", first});
    ASSERT_EQ(a.status, 75) << a.err;
    RunResult b = run_cgpotts(dir.path(), "", {"--checkpoint", "run.ckpt", "--threads", then});
    EXPECT_EQ(b.status, 0) << b.err;
    std::filesystem::remove(dir / "run.ckpt");
    expect_same_as_one(a.out + b.out, dir);
  }
}

TEST(Resume, TimeLimit) {
  const std::string params = "32 2 1 100 2 4242 10\n";
  TempDir dir;
  RunResult first = run_cgpotts(dir.path(), params, {"--checkpoint", "run.ckpt", "--max-time", "1e-9"});
  EXPECT_EQ(first.status, 75);
  EXPECT_EQ(first.err,
            "cgpotts: stopped at the time limit of 1e-09 s; state saved to 'run.ckpt'; run again with the same "
            "--checkpoint to continue\n");
  RunResult rest = run_cgpotts(dir.path(), "", {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(rest.status, 0) << rest.err;
  expect_same_as_reference(params, first.out + rest.out, dir);
}

TEST(Resume, RefusedParameterLinesAndCheckpointsLeaveTheCheckpoint) {
  TempDir dir;
  RunResult first = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "37"});
  ASSERT_EQ(first.status, 75);
  const std::string saved = read_file(dir / "run.ckpt");
  struct Case {
    std::string input;
    std::string err;
  };
  const Case lines[] = {
      {"16 2 2 50 2 54321 4\n",
       "cgpotts: the parameter line does not match the run saved in 'run.ckpt' (Seed is 12345 there, 54321 in the "
       "line); give the same parameters or none, or remove the checkpoint to start a new run\n"},
      {"16 2.0000001 2 50 2 12345 4\n",
       "cgpotts: the parameter line does not match the run saved in 'run.ckpt' (q is 2 there, 2.0000000999999998 in "
       "the line); give the same parameters or none, or remove the checkpoint to start a new run\n"},
      {"16 2 2\n", "cgpotts: cannot read the parameter line: input ended after 3 of the 7 values (Nsamp is missing)\n"},
  };
  for (const Case& c : lines) {
    RunResult r = run_cgpotts(dir.path(), c.input, {"--checkpoint", "run.ckpt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, continuing(37) + c.err);
    EXPECT_TRUE(read_file(dir / "run.ckpt") == saved);
  }
  // A damaged checkpoint is refused and kept; once repaired, the run continues.
  std::string damaged = saved;
  damaged[damaged.size() / 3] ^= 0x40;
  write_file(dir / "run.ckpt", damaged);
  RunResult r = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "cgpotts: the checkpoint 'run.ckpt' is refused: corrupt (its checksum does not match its contents); it is "
            "left as it is (remove it to start the run afresh)\n");
  EXPECT_TRUE(read_file(dir / "run.ckpt") == damaged);
  write_file(dir / "run.ckpt", saved.substr(0, saved.size() - 100));
  r = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
  write_file(dir / "run.ckpt", saved);
  RunResult rest = run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"});
  EXPECT_EQ(rest.status, 0) << rest.err;
  expect_same_as_reference(kParams, first.out + rest.out, dir);
}

// A completion record stands for its own run only: the line of another
// (a script looping over seeds with one checkpoint name, say) is refused as
// a stopped run's checkpoint refuses it, and nothing is written.
TEST(Resume, ACompletionRecordIsRefusedForAnotherRun) {
  TempDir dir;
  ASSERT_EQ(run_cgpotts(dir.path(), kParams, {"--checkpoint", "run.ckpt"}).status, 0);
  const auto before = contents(dir);
  const std::string record = read_file(dir / "run.ckpt");
  const std::pair<std::string, std::string> lines[] = {
      {"16 2 2 50 2 12346 4\n", "Seed is 12345 there, 12346 in the line"},
      {"16 2 2 50 2 -12345 4\n", "Seed is 12345 there, -12345 in the line"},
      {"16 2.0000001 2 50 2 12345 4\n", "q is 2 there, 2.0000000999999998 in the line"},
      {"32 2 2 50 2 12345 4\n", "L is 16 there, 32 in the line"},
      {"16 2 2 50 2 12345 5\n", "NBlck is 4 there, 5 in the line"},
  };
  for (const auto& [line, why] : lines) {
    SCOPED_TRACE(line);
    RunResult r = run_cgpotts(dir.path(), line, {"--checkpoint", "run.ckpt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cgpotts: the parameter line does not match the run saved in 'run.ckpt' (" + why +
                         "); give the same parameters or none, or remove the checkpoint to start a new run\n");
    EXPECT_TRUE(contents(dir) == before);
    EXPECT_TRUE(read_file(dir / "run.ckpt") == record);
  }
  // Its own line, or none, still finds it complete.
  expect_completion_record(dir, kParams);
  expect_completion_record(dir, "");
}

TEST(Resume, BadOptionsChangeNothing) {
  TempDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{"--checkpoint"}, std::vector<std::string>{"-x"},
                                        std::vector<std::string>{"--max-time", "10"}}) {
    RunResult r = run_cgpotts(dir.path(), kParams, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  }
  EXPECT_TRUE(dir.files().empty());
}

// A real signal to a running process: SIGTERM, SIGHUP (a closed terminal)
// and SIGUSR1 (a batch system's warning) each save and stop with status 75;
// signals that follow one another while the state is being saved stop it
// once; the continued run ends as the uninterrupted one.
TEST(Resume, StopSignalsToARunningProcess) {
  // About half a second of sweeps, so that the signal surely comes while it sweeps.
  const std::string params = "32 2 10 500 4 4242 10\n";
  struct Case {
    std::vector<int> signals;  // sent 1 ms apart
    const char* name;          // in the message
  };
  const Case cases[] = {{{SIGTERM}, "SIGTERM"},
                        {{SIGHUP}, "SIGHUP"},
                        {{SIGUSR1}, "SIGUSR1"},
                        {{SIGTERM, SIGTERM, SIGTERM, SIGTERM}, "SIGTERM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(c.signals.size()));
    TempDir dir;
    write_file(dir / "in", params);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      const int in = open("in", O_RDONLY);
      const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(121);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      const std::string bin = binary();
      execl(bin.c_str(), bin.c_str(), "--checkpoint", "run.ckpt", static_cast<char*>(nullptr));
      _exit(122);
    }
    // The set-up line is written just before the first sweep.
    bool sweeping = false;
    for (int i = 0; i < 6000 && !sweeping; ++i) {
      sweeping = read_file(dir / "out").find("set up time:") != std::string::npos;
      if (!sweeping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(sweeping);
    for (int sig : c.signals) {
      kill(pid, sig);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 75);
    EXPECT_EQ(read_file(dir / "err"), std::string("cgpotts: stopped after signal ") + c.name +
                                          "; state saved to 'run.ckpt'; run again with the same --checkpoint to "
                                          "continue\n");
    const std::string first_out = read_file(dir / "out");
    for (const char* name : {"in", "out", "err"}) std::filesystem::remove(dir / name);
    RunResult rest = run_cgpotts(dir.path(), params, {"--checkpoint", "run.ckpt"});
    EXPECT_EQ(rest.status, 0) << rest.err;
    expect_same_as_reference(params, first_out + rest.out, dir);
  }
}

}  // namespace
}  // namespace cgpotts::e2e
