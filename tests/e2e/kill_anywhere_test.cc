// A run with a checkpoint killed by SIGKILL at random instants (during the
// sweeps, inside the analysis, between two file additions, before and after
// its completion record) and continued each time, while other runs append
// to its results file: in the end every file holds exactly one copy of each
// of its additions, byte for byte those of the uninterrupted run, standard
// output (a file the pieces append to) holds each line once, and no lock or
// temporary file is left.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

namespace fs = std::filesystem;

// About a third of a second: the sweeps of 100000 samples on a small graph,
// then an analysis of the same order (the autocorrelation of four series of
// 100000 values).
const std::string kParams = "8 2 2 1000 1 11 100\n";
// Short runs that share the results file with it (another seed, the same
// number of blocks).
std::string other_params(int seed) { return "8 2 2 10 1 " + std::to_string(seed) + " 100\n"; }

// The additions of a results file: each starts with its empty line.
std::vector<std::string> additions_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = text.find("\n\n", at + 1);
    next = next == std::string::npos ? text.size() : next + 1;
    out.push_back(text.substr(at, next - at));
    at = next;
  }
  return out;
}

// Where a killed run stood, read from its checkpoint as docs/checkpoint-format.md
// lays it out: -1 no checkpoint yet, 0 or 1 the sweeps, 2 the outputs,
// 3 a completion record.
int saved_phase(const fs::path& ckpt) {
  const std::string b = read_file(ckpt);
  if (b.size() < 200) return b.empty() ? -1 : (b.size() > 56 && b[56] == 1 ? 3 : -1);
  if (b[56] == 1) return 3;
  std::size_t at = 57 + 32 + 8 + 4 + 8 + 8 + 8;  // the kind, the seven values, the derived ones
  for (int t = 0; t < 4; ++t) {
    std::uint32_t n = 0;
    std::memcpy(&n, b.data() + at, 4);
    at += 4 + n;
  }
  at += 32 + 24 + 8 + 32 + 1;  // the timer, the totals, the standard output's flag
  std::int32_t phase = 0;
  std::memcpy(&phase, b.data() + at, 4);
  return phase;
}

TEST(KillAnywhere, EveryAdditionExactlyOnceWhateverTheInstant) {
  // The uninterrupted run, alone, and how long it takes with a checkpoint.
  TempDir ref_dir, ref_timed;
  const RunResult ref = run_cgpotts(ref_dir.path(), kParams);
  ASSERT_EQ(ref.status, 0) << ref.err;
  std::map<std::string, std::string> ref_files;
  for (const std::string& name : ref_dir.files()) ref_files[name] = read_file(ref_dir / name);
  ASSERT_EQ(ref_files.size(), 5u);
  std::string kResults;
  for (const auto& [name, text] : ref_files)
    if (name.rfind("nor_cor.", 0) != 0) kResults = name;
  const std::string ours = ref_files.at(kResults);
  ASSERT_EQ(additions_of(ours).size(), 1u);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run_cgpotts(ref_timed.path(), kParams, {"--checkpoint", "run.ckpt"}).status, 0);
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Other runs whose addition goes to the same results file (which file a
  // run writes to depends on its statistics), and what each adds.
  std::vector<std::string> other_inputs;
  std::map<std::string, std::string> other_addition;  // by input
  for (int seed = 1000; seed < 1100 && other_inputs.size() < 6; ++seed) {
    TempDir d;
    const std::string in = other_params(seed);
    ASSERT_EQ(run_cgpotts(d.path(), in).status, 0);
    if (!fs::exists(d / kResults)) continue;
    other_inputs.push_back(in);
    other_addition[in] = read_file(d / kResults);
  }
  ASSERT_EQ(other_inputs.size(), 6u);

  std::random_device seed_source;
  const unsigned seed = seed_source();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> instant(0.0, 1.1 * whole);
  // Every other run is killed only late in its pieces, where the analysis
  // and the file additions are: on a loaded machine uniform instants alone
  // may all fall into the sweeps.
  std::uniform_real_distribution<double> late(0.6 * whole, 1.1 * whole);

  // Kills by where the run stood, from its checkpoint and files.
  // clang-format off
  enum Where { kBeforeFirstSave, kSweeps, kBeforeFiles, kAnalysis, kBetweenFiles, kBeforeRecord, kAfterRecord, kWheres };
  // clang-format on
  const char* const names[kWheres] = {"before the first save",
                                      "during the sweeps",
                                      "after the sweeps, before the results file",
                                      "inside the autocorrelation analysis (after the results file)",
                                      "between two autocorrelation files",
                                      "after the last addition, before the completion record",
                                      "after the completion record"};
  int kills[kWheres] = {};
  int total_kills = 0, duplicates = 0, others_run = 0, temporaries_seen = 0;
  // 15 s of runs, longer (up to 120 s) until a kill has reached the end of
  // a run.
  const auto soft_budget = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  const auto hard_budget = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const auto end_kills = [&] {
    return kills[kBeforeFiles] + kills[kAnalysis] + kills[kBetweenFiles] + kills[kBeforeRecord];
  };
  int trial = 0;
  for (; trial < 40; ++trial) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= hard_budget || (now >= soft_budget && end_kills() > 0)) break;
    TempDir dir, scratch;
    write_file(scratch / "in", kParams);
    // Another run's addition is already there.
    std::map<std::string, int> expected;  // additions of the results file and how often each
    expected[ours] = 1;
    const std::string first_other = other_inputs[rng() % other_inputs.size()];
    ASSERT_EQ(run_cgpotts(dir.path(), first_other).status, 0);
    ++expected[other_addition[first_other]];
    int others = 1;
    std::string last_err;
    for (int piece = 0;; ++piece) {
      ASSERT_LT(piece, 40) << "the run never completes";
      // The same command each time, parameter line included (a continued
      // run checks it against its checkpoint).
      // Standard output appended to: the pieces together make one output.
      const pid_t pid = start_cgpotts(dir.path(), scratch / "in", scratch / "out", scratch / "err",
                                      {"--checkpoint", "run.ckpt"}, true);
      ASSERT_GT(pid, 0);
      // Now and then another run appends to the same results file at the same time.
      pid_t other = -1;
      if (rng() % 2 == 0) {
        const std::string in = other_inputs[rng() % other_inputs.size()];
        write_file(scratch / "other_in", in);
        ++expected[other_addition[in]];
        other = start_cgpotts(dir.path(), scratch / "other_in", scratch / "other_out", scratch / "other_err", {}, true);
      }
      const bool kill_it = piece < 30;
      if (kill_it) {
        std::this_thread::sleep_for(std::chrono::duration<double>(trial % 2 ? late(rng) : instant(rng)));
        kill(pid, SIGKILL);
      }
      const int status = wait_for(pid);
      if (other > 0) {
        ASSERT_EQ(wait_for(other), 0) << read_file(scratch / "other_err");
        ++others;
      }
      last_err = read_file(scratch / "err");
      if (status != 128 + SIGKILL) {
        ASSERT_EQ(status, 0) << last_err;
        break;
      }
      ++total_kills;
      for (const std::string& name : dir.files())
        if (name.rfind("run.ckpt.tmp.", 0) == 0) ++temporaries_seen;
      const int phase = saved_phase(dir / "run.ckpt");
      int ours_done = 0;
      for (const auto& [name, text] : ref_files) {
        const std::string now = read_file(dir / name);
        if (name == kResults) {
          for (const std::string& a : additions_of(now)) ours_done += a == ours ? 1 : 0;
        } else {
          ours_done += now.empty() ? 0 : 1;
        }
      }
      if (phase < 0) ++kills[kBeforeFirstSave];
      else if (phase < 2) ++kills[kSweeps];
      else if (phase == 3) ++kills[kAfterRecord];
      else if (ours_done == 0) ++kills[kBeforeFiles];
      else if (ours_done == 1) ++kills[kAnalysis];
      else if (ours_done < 5) ++kills[kBetweenFiles];
      else ++kills[kBeforeRecord];
    }
    others_run += others;

    // The results file: our addition once, every other run's once, each whole.
    std::map<std::string, int> found;
    for (const std::string& a : additions_of(read_file(dir / kResults))) ++found[a];
    if (found[ours] > 1) ++duplicates;
    EXPECT_EQ(found[ours], 1);
    EXPECT_TRUE(found == expected) << "the results file holds " << found.size() << " distinct additions, "
                                   << expected.size() << " expected";
    // The autocorrelation files (ours alone): byte for byte.
    for (const auto& [name, text] : ref_files) {
      if (name == kResults) continue;
      const std::string now = read_file(dir / name);
      if (now.size() > text.size()) ++duplicates;
      EXPECT_TRUE(now == text) << name << ": " << now.size() << " bytes, " << text.size() << " expected";
    }
    // Standard output, all pieces together: each line once.
    EXPECT_EQ(mask_times(read_file(scratch / "out")), mask_times(ref.out));
    // The lock and the temporary files of the killed pieces are gone.
    for (const std::string& name : dir.files())
      EXPECT_TRUE(name == "run.ckpt" || name.rfind("nor_cor.", 0) == 0 || name == kResults) << name;
    EXPECT_EQ(saved_phase(dir / "run.ckpt"), 3);
    if (::testing::Test::HasFailure()) break;
  }
  std::string figures =
      "kill-anywhere: " + std::to_string(trial) + " runs, " + std::to_string(total_kills) + " kills (";
  for (int w = 0; w < kWheres; ++w) figures += (w ? ", " : "") + std::to_string(kills[w]) + " " + names[w];
  figures += "), " + std::to_string(others_run) + " other runs appending, " + std::to_string(temporaries_seen) +
             " temporary files left by kills (all removed); duplicates found: " + std::to_string(duplicates);
  std::printf("%s\n", figures.c_str());
  RecordProperty("figures", figures);
  EXPECT_EQ(duplicates, 0);
  // The instants reached the end of the run, not only its sweeps.
  EXPECT_GT(total_kills, 0);
  EXPECT_GT(end_kills(), 0) << figures;
}

}  // namespace
}  // namespace cgpotts::e2e
