// The checkpoint file on states filled by hand: every field survives a save
// and a load; a file that is corrupt, truncated, of another format version,
// from a build with other capacities or describing an impossible state is
// refused and left as it is; a save that fails leaves the previous file.
#include "run/checkpoint.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "common/params_from_line.h"
#include "common/temp_dir.h"
#include "input/checks.h"

namespace cgpotts {
namespace {

namespace fs = std::filesystem;

// Sizes the state the way the driver does, without the sweep's own scratch.
void prepare_by_hand(RunState& rs) {
  const Params& p = rs.par;
  rs.sw.v = static_cast<std::int32_t>(p.v);
  rs.sw.m = p.m;
  rs.sw.fpb = p.fpb;
  rs.sw.st.assign(static_cast<std::size_t>(p.v), 0);
  rs.sw.bond_ends.clear();
  rs.stats.nblck_cap = p.nblck;
  rs.stats.obs_store.assign(static_cast<std::size_t>(14 * p.nblck), 0.0);
  rs.series.allocate(p.totsamp);
}

// Where a filled state stands.
struct Position {
  const char* name;
  std::int32_t phase;
  std::int64_t toss_done;
  std::int32_t block, sample, sweep;
};

// A state with a distinct value in every field (L = 8, q = 3, Ntoss = 2,
// Nsamp = 5, nw = 3, Seed = -77, NBlck = 4).
std::unique_ptr<RunState> filled_state(const Position& at) {
  auto rs = std::make_unique<RunState>();
  rs->par = testing_support::params_from_line("8 3.0000004 2 5 3 -77 4");
  const Params& p = rs->par;
  prepare_by_hand(*rs);
  for (int i = 0; i < 8; ++i) rs->timer.tval[i] = 2000 + i;
  rs->timer.t_curr = 1.25;
  rs->timer.t_prev = 2.5;
  rs->timer.t_elap = 3.75;
  rs->timer.h_curr = 13;
  rs->timer.h_prev = 12;
  rs->t_init = 0.125;
  rs->t_toss = at.phase == Progress::kThermalisation ? 0.0 : 7.5;
  rs->t_simu = 11.0 / 3.0;
  rs->t_meas = -0.0;
  rs->pos = {at.phase, at.toss_done, at.block, at.sample, at.sweep};
  rs->out.done = 0b011;
  rs->out.pending = kResultsFile;
  rs->out.mark = {0x1122334455667788ull, 0x99aabbccddeeff00ull, 4097};
  rs->out.prompt_first = true;

  Rng& g = rs->rng;
  for (int i = 0; i < Rng::kLong; ++i) g.ir1[i] = static_cast<std::int32_t>(0x9e3779b9u * (i + 1));
  for (int i = 0; i < Rng::kShort; ++i) g.ir2[i] = -i * 7919;
  for (int i = 0; i < Rng::kBuffer; ++i) g.irn[i] = static_cast<std::int32_t>(0x85ebca6bu * (i + 3));
  g.ipnt1 = 5;
  g.ipnf1 = 476;
  g.ipnt2 = 100;
  g.ipnf2 = 3;
  g.nrannr = 4321;
  g.nrefill = 0x123456789ull;

  SweepState& s = rs->sw;
  for (std::int32_t i = 0; i < s.v; ++i) s.st[i] = static_cast<std::int8_t>((i * 5 + 1) % 3);
  s.nbonds = 9;
  s.bond_ends.resize(2 * 9 + 6, -5);  // entries past 2*nbonds are scratch
  for (int b = 0; b < 9; ++b) {
    s.bond_ends[2 * b] = b + 1;
    s.bond_ends[2 * b + 1] = 64 - b;
  }
  s.m1[1] = 0.1;
  s.m1[2] = -0.2;
  s.m1[3] = 0.3;
  s.szcl[1] = 0.4;
  s.szcl[2] = 0.05;
  s.occbndcl = 17;
  s.lnksp = 2016;
  s.altspsz = 0;

  Stats& st = rs->stats;
  for (int i = 0; i < 13; ++i) st.quan[i] = i * 1.5 - 4;
  for (std::size_t i = 0; i < st.obs_store.size(); ++i) st.obs_store[i] = 1.0 / (i + 1.0);
  for (int i = 0; i < 15; ++i) {
    st.ave[i] = i + 0.25;
    st.dev[i] = -i - 0.5;
    st.cor[i] = i * 0.01;
  }
  st.prt = true;

  const std::int64_t done = at.phase == Progress::kProduction ? (at.block - 1) * std::int64_t{p.nsamp} + at.sample
                            : at.phase == Progress::kAnalysis ? p.totsamp
                                                              : 0;
  rs->series.posit = done + 1;
  for (int c = 1; c <= 4; ++c)
    for (std::int64_t n = 0; n < done; ++n) rs->series.column(c)[n] = c * 1000.0 + n + 0.5;
  return rs;
}

const Position kPositions[] = {
    {"start of thermalisation", Progress::kThermalisation, 1, 1, 0, 0},
    {"end of thermalisation", Progress::kThermalisation, 24, 1, 0, 0},
    {"inside a block", Progress::kProduction, 24, 2, 3, 1},
    {"last sweep of a block", Progress::kProduction, 24, 3, 4, 3},
    {"last sweep of the run", Progress::kProduction, 24, 4, 4, 3},
    {"after the sweeps, writing the outputs", Progress::kAnalysis, 24, 5, 0, 0},
};

std::uint64_t fnv1a(const std::string& bytes, std::size_t n) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(bytes[i]);
    h *= 1099511628211ull;
  }
  return h;
}

// Rewrites the checksum after a deliberate change, so that only the change is seen.
void reseal(std::string& bytes) {
  std::uint64_t h = fnv1a(bytes, bytes.size() - 8);
  std::memcpy(bytes.data() + bytes.size() - 8, &h, 8);
}

bool decode(const std::string& bytes, RunState& rs, CheckpointExtras* x, std::string* err) {
  return read_checkpoint(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), rs, x, prepare_by_hand,
                         err);
}

std::string refusal(const std::string& bytes) {
  auto rs = std::make_unique<RunState>();
  CheckpointExtras x;
  std::string err;
  if (decode(bytes, *rs, &x, &err)) return "<accepted>";
  return err;
}

bool bits_equal(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

void expect_same_state(const RunState& a, const RunState& b) {
  EXPECT_EQ(a.par.l, b.par.l);
  EXPECT_TRUE(bits_equal(a.par.q, b.par.q));
  EXPECT_EQ(a.par.ntoss, b.par.ntoss);
  EXPECT_EQ(a.par.nsamp, b.par.nsamp);
  EXPECT_EQ(a.par.nw, b.par.nw);
  EXPECT_EQ(a.par.seed, b.par.seed);
  EXPECT_EQ(a.par.nblck, b.par.nblck);
  EXPECT_EQ(a.par.v, b.par.v);
  EXPECT_EQ(a.par.m, b.par.m);
  EXPECT_TRUE(bits_equal(a.par.pb, b.par.pb));
  EXPECT_TRUE(bits_equal(a.par.fpb, b.par.fpb));
  EXPECT_EQ(a.par.totsamp, b.par.totsamp);
  EXPECT_EQ(a.par.ident, b.par.ident);
  EXPECT_EQ(a.par.datafile, b.par.datafile);
  EXPECT_EQ(a.par.datafile1, b.par.datafile1);
  EXPECT_EQ(a.par.seedtag, b.par.seedtag);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.timer.tval[i], b.timer.tval[i]);
  EXPECT_TRUE(bits_equal(a.timer.t_curr, b.timer.t_curr));
  EXPECT_TRUE(bits_equal(a.timer.t_prev, b.timer.t_prev));
  EXPECT_TRUE(bits_equal(a.timer.t_elap, b.timer.t_elap));
  EXPECT_EQ(a.timer.h_curr, b.timer.h_curr);
  EXPECT_EQ(a.timer.h_prev, b.timer.h_prev);
  EXPECT_TRUE(bits_equal(a.t_init, b.t_init));
  EXPECT_TRUE(bits_equal(a.t_toss, b.t_toss));
  EXPECT_TRUE(bits_equal(a.t_simu, b.t_simu));
  EXPECT_TRUE(bits_equal(a.t_meas, b.t_meas));
  EXPECT_EQ(a.stdout_failed, b.stdout_failed);
  EXPECT_EQ(a.pos.phase, b.pos.phase);
  EXPECT_EQ(a.pos.toss_done, b.pos.toss_done);
  EXPECT_EQ(a.pos.block, b.pos.block);
  EXPECT_EQ(a.pos.sample, b.pos.sample);
  EXPECT_EQ(a.pos.sweep, b.pos.sweep);
  EXPECT_EQ(a.out.done, b.out.done);
  EXPECT_EQ(a.out.pending, b.out.pending);
  EXPECT_EQ(a.out.mark.dev, b.out.mark.dev);
  EXPECT_EQ(a.out.mark.ino, b.out.mark.ino);
  EXPECT_EQ(a.out.mark.offset, b.out.mark.offset);
  EXPECT_EQ(a.out.prompt_first, b.out.prompt_first);
  EXPECT_EQ(0, std::memcmp(a.rng.ir1, b.rng.ir1, sizeof a.rng.ir1));
  EXPECT_EQ(0, std::memcmp(a.rng.ir2, b.rng.ir2, sizeof a.rng.ir2));
  EXPECT_EQ(0, std::memcmp(a.rng.irn, b.rng.irn, sizeof a.rng.irn));
  EXPECT_EQ(a.rng.ipnt1, b.rng.ipnt1);
  EXPECT_EQ(a.rng.ipnf1, b.rng.ipnf1);
  EXPECT_EQ(a.rng.ipnt2, b.rng.ipnt2);
  EXPECT_EQ(a.rng.ipnf2, b.rng.ipnf2);
  EXPECT_EQ(a.rng.nrannr, b.rng.nrannr);
  EXPECT_EQ(a.rng.nrefill, b.rng.nrefill);
  EXPECT_EQ(a.sw.v, b.sw.v);
  EXPECT_EQ(a.sw.m, b.sw.m);
  EXPECT_TRUE(bits_equal(a.sw.fpb, b.sw.fpb));
  EXPECT_EQ(a.sw.st, b.sw.st);
  ASSERT_EQ(a.sw.nbonds, b.sw.nbonds);
  for (std::int64_t i = 0; i < 2 * a.sw.nbonds; ++i) EXPECT_EQ(a.sw.bond_ends[i], b.sw.bond_ends[i]) << i;
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(bits_equal(a.sw.m1[k], b.sw.m1[k]));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(bits_equal(a.sw.szcl[k], b.sw.szcl[k]));
  EXPECT_EQ(a.sw.occbndcl, b.sw.occbndcl);
  EXPECT_EQ(a.sw.lnksp, b.sw.lnksp);
  EXPECT_EQ(a.sw.altspsz, b.sw.altspsz);
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(bits_equal(a.stats.quan[i], b.stats.quan[i]));
  EXPECT_EQ(a.stats.nblck_cap, b.stats.nblck_cap);
  EXPECT_EQ(a.stats.obs_store, b.stats.obs_store);
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(bits_equal(a.stats.ave[i], b.stats.ave[i]));
    EXPECT_TRUE(bits_equal(a.stats.dev[i], b.stats.dev[i]));
    EXPECT_TRUE(bits_equal(a.stats.cor[i], b.stats.cor[i]));
  }
  EXPECT_EQ(a.stats.prt, b.stats.prt);
  EXPECT_EQ(a.series.totsamp, b.series.totsamp);
  EXPECT_EQ(a.series.posit, b.series.posit);
  for (int c = 1; c <= 4; ++c)
    for (std::int64_t n = 0; n < a.series.posit - 1; ++n)
      EXPECT_TRUE(bits_equal(a.series.column(c)[n], b.series.column(c)[n])) << c << " " << n;
}

TEST(CheckpointRoundTrip, EveryFieldAtEveryKindOfPosition) {
  for (const Position& at : kPositions) {
    SCOPED_TRACE(at.name);
    auto rs = filled_state(at);
    rs->stdout_failed = true;
    CheckpointExtras x;
    const std::string bytes = checkpoint_bytes(*rs, x);
    EXPECT_EQ(bytes.size(), checkpoint_size(*rs));
    EXPECT_EQ(0, std::memcmp(bytes.data(), "CGPOTTS-CKPT", 12));
    auto back = std::make_unique<RunState>();
    CheckpointExtras y;
    std::string err;
    ASSERT_TRUE(decode(bytes, *back, &y, &err)) << err;
    expect_same_state(*rs, *back);
    EXPECT_TRUE(back->stdout_failed);
    // Nothing is lost or added: the loaded state writes the same file.
    EXPECT_EQ(checkpoint_bytes(*back, y), bytes);
  }
}

// A run saved before its first sweep (the save before the first line of
// standard output): its stream is just seeded, past the end of its buffer,
// and the checkpoint is taken back as it is.
TEST(CheckpointRoundTrip, StreamJustSeeded) {
  auto rs = filled_state(kPositions[0]);
  set_rng(rs->rng, rs->par.seed);
  ASSERT_EQ(rs->rng.nrannr, Rng::kBuffer);
  const std::string bytes = checkpoint_bytes(*rs, CheckpointExtras());
  auto back = std::make_unique<RunState>();
  CheckpointExtras y;
  std::string err;
  ASSERT_TRUE(decode(bytes, *back, &y, &err)) << err;
  expect_same_state(*rs, *back);
  // Past the buffer once it has been refilled is still refused.
  rs->rng.nrefill = 1;
  EXPECT_EQ(refusal(checkpoint_bytes(*rs, CheckpointExtras())).rfind("inconsistent (", 0), 0u);
}

TEST(CheckpointRoundTrip, SizedToTheRun) {
  // Only the series rows taken so far are kept, and the bonds actually placed.
  auto early = filled_state(kPositions[0]);
  auto late = filled_state(kPositions[4]);
  const std::uint64_t rows = late->series.posit - 1;
  EXPECT_EQ(checkpoint_size(*late) - checkpoint_size(*early), 4 * 8 * rows);
  const std::uint64_t before = checkpoint_size(*late);
  late->sw.nbonds -= 2;
  EXPECT_EQ(before - checkpoint_size(*late), 2 * 8u);
}

TEST(CheckpointRoundTrip, SizesOfTheLargestRunsPassThirtyTwoBits) {
  // L = 8192 (V = 2^26 spins), 1.2e8 bonds (1.8 per vertex, more than a
  // sweep places on average) and 10^7 series rows: 1.35e9 bytes; then 6e8
  // bonds, whose 4.8e9 bytes alone pass 2^32. Counted in full. Only the
  // counts are set, nothing is allocated.
  auto rs = filled_state(kPositions[4]);
  const std::uint64_t base = checkpoint_size(*rs);
  const std::int64_t v0 = rs->sw.v, b0 = rs->sw.nbonds, rows0 = rs->series.posit - 1;
  rs->sw.v = 8192 * 8192;
  rs->sw.nbonds = 120000000;
  rs->series.posit = 10000001;
  const std::uint64_t big = checkpoint_size(*rs);
  EXPECT_EQ(big - base, static_cast<std::uint64_t>((67108864 - v0) + 8 * (120000000 - b0) + 32 * (10000000 - rows0)));
  rs->sw.nbonds = 600000000;
  EXPECT_EQ(checkpoint_size(*rs) - big, 8ull * 480000000);
  EXPECT_GT(checkpoint_size(*rs), std::uint64_t{1} << 32);
}

TEST(CheckpointRoundTrip, TheOpenIntervalGoesToThePhaseInProgress) {
  CheckpointExtras x;
  x.open_interval = 0.5;
  for (const Position& at : {kPositions[0], kPositions[2]}) {
    auto rs = filled_state(at);
    auto back = std::make_unique<RunState>();
    CheckpointExtras y;
    std::string err;
    ASSERT_TRUE(decode(checkpoint_bytes(*rs, x), *back, &y, &err)) << err;
    const bool toss = at.phase == Progress::kThermalisation;
    EXPECT_EQ(back->t_toss, toss ? rs->t_toss + 0.5 : rs->t_toss) << at.name;
    EXPECT_EQ(back->t_simu, toss ? rs->t_simu : rs->t_simu + 0.5) << at.name;
    EXPECT_EQ(back->t_meas, rs->t_meas);
    EXPECT_EQ(back->t_init, rs->t_init);
  }
}

// The format of this version is fixed: a state writes the bytes it wrote
// when the version was made, and a file kept from then loads to the state.
// A file of the version before (which had no ledger of the outputs and no
// completion record) is refused with a reason that says what to do.
TEST(CheckpointFormat, TheBytesOfThisVersionStayTheSame) {
  CheckpointExtras x;
  x.open_interval = 0.5;
  struct Case {
    const Position& at;
    std::size_t size;
    std::uint64_t fnv1a;  // of the whole file, its checksum included
  };
  const Case cases[] = {
      {kPositions[0], 80878, 0x511664f8ebb62b2dull}, {kPositions[1], 80878, 0xe516d2e2b7546aeeull},
      {kPositions[2], 81134, 0x1dfec7b03e523d2dull}, {kPositions[3], 81326, 0x66fa50477c6d9c58ull},
      {kPositions[4], 81486, 0x19bbed39c56ca21bull}, {kPositions[5], 81518, 0x39d2a0bc80f86203ull},
  };
  // A build with larger capacities writes the same bytes but for the two
  // capacities it records (and the checksum): with them set back to the
  // default build's, the files are the default build's.
  auto as_default_build = [](std::string bytes) {
    const std::uint32_t l = 1024, samp = 1024000;
    std::memcpy(bytes.data() + 16, &l, 4);
    std::memcpy(bytes.data() + 24, &samp, 4);
    reseal(bytes);
    return bytes;
  };
  for (const Case& c : cases) {
    auto rs = filled_state(c.at);
    rs->stdout_failed = true;
    const std::string bytes = as_default_build(checkpoint_bytes(*rs, x));
    ASSERT_EQ(bytes.size(), c.size) << c.at.name;
    EXPECT_EQ(fnv1a(bytes, bytes.size()), c.fnv1a) << c.at.name;
  }

  std::string kept = testing_support::read_file(CGPOTTS_TESTS_DIR "/run/data/inside_a_block.ckpt");
  auto rs = filled_state(kPositions[2]);
  rs->stdout_failed = true;
  EXPECT_TRUE(kept == as_default_build(checkpoint_bytes(*rs, x)));
  auto back = std::make_unique<RunState>();
  CheckpointExtras y;
  std::string err;
  if (!kDefaultCapacities) {
    // Kept by the default build, refused by this one; read as this build's own.
    EXPECT_FALSE(decode(kept, *back, &y, &err));
    EXPECT_EQ(err, "written by a build with other capacities (MxL 1024 there, " + std::to_string(MxL) + " here)");
    const std::uint32_t l = MxL, samp = MxSamp;
    std::memcpy(kept.data() + 16, &l, 4);
    std::memcpy(kept.data() + 24, &samp, 4);
    reseal(kept);
    back = std::make_unique<RunState>();
  }
  ASSERT_TRUE(decode(kept, *back, &y, &err)) << err;
  rs->t_simu += x.open_interval;  // the open interval went to the phase in progress
  expect_same_state(*rs, *back);
  EXPECT_TRUE(back->stdout_failed);
  EXPECT_EQ(y.open_interval, 0.0);

  const std::string old = testing_support::read_file(CGPOTTS_TESTS_DIR "/run/data/inside_a_block_v1.ckpt");
  EXPECT_EQ(refusal(old),
            "written in checkpoint format version 1; this build reads version 2 (continue it with the release that "
            "wrote it, or remove it to start the run afresh)");
}

// A completion record: the parameters alone, marked complete; it reads back
// as such, and refuses what a checkpoint refuses.
TEST(CheckpointFormat, CompletionRecord) {
  auto rs = filled_state(kPositions[5]);
  CheckpointExtras done;
  done.complete = true;
  const std::string bytes = checkpoint_bytes(*rs, done);
  EXPECT_EQ(bytes.size(), checkpoint_size(*rs, done));
  EXPECT_LT(bytes.size(), 300u);
  auto back = std::make_unique<RunState>();
  CheckpointExtras y;
  std::string err;
  ASSERT_TRUE(decode(bytes, *back, &y, &err)) << err;
  EXPECT_TRUE(y.complete);
  EXPECT_EQ(back->par.l, rs->par.l);
  EXPECT_TRUE(bits_equal(back->par.q, rs->par.q));
  EXPECT_EQ(back->par.seed, rs->par.seed);
  EXPECT_EQ(back->par.datafile, rs->par.datafile);
  EXPECT_EQ(checkpoint_bytes(*back, y), bytes);
  // A run in progress does not read as complete.
  CheckpointExtras z;
  ASSERT_TRUE(decode(checkpoint_bytes(*rs, CheckpointExtras()), *back, &z, &err)) << err;
  EXPECT_FALSE(z.complete);
  std::string bad = bytes;
  bad[56] = 7;  // the kind of record, just after the header
  reseal(bad);
  EXPECT_EQ(refusal(bad), "inconsistent (its kind of record 7 is unknown)");
  bad = bytes;
  bad[bad.size() / 2] ^= 2;
  EXPECT_EQ(refusal(bad), "corrupt (its checksum does not match its contents)");
}

class CheckpointRefusal : public ::testing::Test {
 protected:
  void SetUp() override { bytes_ = checkpoint_bytes(*filled_state(kPositions[2]), CheckpointExtras()); }
  std::string bytes_;
};

TEST_F(CheckpointRefusal, AnyFlippedByte) {
  // Every byte of the header and of the first and last sections, and a
  // spread of the rest.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < 400; ++i) at.push_back(i);
  for (std::size_t i = bytes_.size() - 300; i < bytes_.size(); ++i) at.push_back(i);
  for (std::size_t i = 400; i < bytes_.size() - 300; i += 97) at.push_back(i);
  for (std::size_t i : at) {
    std::string bad = bytes_;
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    const std::string why = refusal(bad);
    EXPECT_NE(why, "<accepted>") << "byte " << i;
  }
  std::string bad = bytes_;
  bad[bytes_.size() / 2] ^= 1;
  EXPECT_EQ(refusal(bad), "corrupt (its checksum does not match its contents)");
}

TEST_F(CheckpointRefusal, TruncatedAnywhere) {
  for (std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{12}, std::size_t{40}, std::size_t{56},
                        std::size_t{200}, bytes_.size() / 2, bytes_.size() - 9, bytes_.size() - 1}) {
    const std::string why = refusal(bytes_.substr(0, n));
    if (n == 0) EXPECT_EQ(why, "empty (not a cgpotts checkpoint)");
    else EXPECT_NE(why.find("truncated"), std::string::npos) << n << ": " << why;
  }
  EXPECT_NE(refusal(bytes_ + "x").find("corrupt"), std::string::npos);
}

TEST_F(CheckpointRefusal, OtherVersionsCapacitiesAndFiles) {
  struct Case {
    std::size_t offset;  // of a u32 field
    std::uint32_t value;
    bool resealed;  // the checksum made to match again
    std::string expected;
  };
  // A build with other capacities (chosen when it is built): the default
  // ones against a larger build's, whichever this one is.
  const std::uint32_t other_l = MxL == 1024 ? 8192 : 1024, other_samp = MxSamp == 1024000 ? 10000000 : 1024000;
  const std::string here_l = std::to_string(MxL), here_samp = std::to_string(MxSamp);
  const Case cases[] = {
      {12, 3, true, "written in checkpoint format version 3; this build reads version 2"},
      {12, 0, false, "written in checkpoint format version 0; this build reads version 2"},
      {16, other_l, true,
       "written by a build with other capacities (MxL " + std::to_string(other_l) + " there, " + here_l + " here)"},
      {16, 2048, false, "written by a build with other capacities (MxL 2048 there, " + here_l + " here)"},
      {24, other_samp, true,
       "written by a build with other capacities (MxSamp " + std::to_string(other_samp) + " there, " + here_samp +
           " here)"},
      {20, 512, false, "written by a build with other capacities (MxBlck 512 there, 1024 here)"},
      {28, 10000, true, "written by a build with other capacities (MxLag 10000 there, 5000 here)"},
      {32, 250, true, "written by a build with other capacities (generator register 1 250 there, 9689 here)"},
      {44, 12, true, "written by a build with other capacities (generator state size 12 there, "},
  };
  for (const Case& c : cases) {
    std::string bad = bytes_;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    if (c.resealed) reseal(bad);
    EXPECT_EQ(refusal(bad).rfind(c.expected, 0), 0u) << refusal(bad);
  }
  std::string other = bytes_;
  other[0] = 'X';
  EXPECT_EQ(refusal(other), "not a cgpotts checkpoint (it does not start with CGPOTTS-CKPT)");
  EXPECT_EQ(refusal("L, q, Ntoss\n"), "not a cgpotts checkpoint (it does not start with CGPOTTS-CKPT)");
}

TEST(CheckpointConsistency, StatesThatCannotBeContinuedAreRefused) {
  struct Case {
    const char* name;
    std::function<void(RunState&)> spoil;
  };
  const Case cases[] = {
      {"spin out of range", [](RunState& rs) { rs.sw.st[10] = 3; }},
      {"negative spin", [](RunState& rs) { rs.sw.st[0] = -2; }},
      {"bond end beyond V", [](RunState& rs) { rs.sw.bond_ends[1] = 65; }},
      {"bond ends out of order", [](RunState& rs) { rs.sw.bond_ends[4] = rs.sw.bond_ends[5]; }},
      {"series behind its position", [](RunState& rs) { rs.series.posit -= 1; }},
      {"sample past the block", [](RunState& rs) { rs.pos.sample = rs.par.nsamp; }},
      {"block past the run", [](RunState& rs) { rs.pos.block = rs.par.nblck + 1; }},
      {"sweep past nw", [](RunState& rs) { rs.pos.sweep = rs.par.nw + 1; }},
      {"analysis phase inside a block", [](RunState& rs) { rs.pos.phase = Progress::kAnalysis; }},
      {"unknown phase", [](RunState& rs) { rs.pos.phase = 3; }},
      {"pending output already done", [](RunState& rs) { rs.out.pending = 0; }},
      {"unknown pending output", [](RunState& rs) { rs.out.pending = kOutputSteps; }},
      {"unknown output done", [](RunState& rs) { rs.out.done = 1u << kOutputSteps; }},
      {"generator position", [](RunState& rs) { rs.rng.nrannr = Rng::kHanded + 1; }},
      {"generator tap", [](RunState& rs) { rs.rng.ipnt2 = 0; }},
      {"derived value", [](RunState& rs) { rs.par.pb = rs.par.pb * 2; }},
      {"output name", [](RunState& rs) { rs.par.seedtag[0] = '9'; }},
      {"refused parameters", [](RunState& rs) { rs.par.nblck = 201; }},
  };
  for (const Case& c : cases) {
    auto rs = filled_state(kPositions[2]);
    c.spoil(*rs);
    const std::string why = refusal(checkpoint_bytes(*rs, CheckpointExtras()));
    EXPECT_EQ(why.rfind("inconsistent (", 0), 0u) << c.name << ": " << why;
  }
}

// Files on disk: the atomic save, the refused file left untouched, a failed
// save leaving the previous checkpoint.
class CheckpointFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    path_ = (dir_ / "run.ckpt").string();
  }
  static std::string read(const std::string& path) { return testing_support::read_file(path); }
  std::vector<std::string> names() const { return tmp_.files(); }
  testing_support::TempDir tmp_;
  fs::path dir_;
  std::string path_;
};

TEST_F(CheckpointFile, SaveLoadAndAbsence) {
  auto rs = filled_state(kPositions[3]);
  std::string err;
  auto back = std::make_unique<RunState>();
  CheckpointExtras y;
  EXPECT_EQ(load_checkpoint(path_, *back, &y, prepare_by_hand, &err), LoadResult::kAbsent);
  ASSERT_TRUE(save_checkpoint(path_, *rs, CheckpointExtras(), &err)) << err;
  EXPECT_EQ(names(), std::vector<std::string>{"run.ckpt"});  // no temporary file left
  EXPECT_EQ(read(path_), checkpoint_bytes(*rs, CheckpointExtras()));
  ASSERT_EQ(load_checkpoint(path_, *back, &y, prepare_by_hand, &err), LoadResult::kLoaded) << err;
  expect_same_state(*rs, *back);
  // A second save replaces the first.
  rs->pos.sweep = 2;
  ASSERT_TRUE(save_checkpoint(path_, *rs, CheckpointExtras(), &err)) << err;
  EXPECT_EQ(read(path_), checkpoint_bytes(*rs, CheckpointExtras()));
}

// The head reader goes through the same field list: at every kind of
// position it gives what the whole file gives, and reads no more than its
// first kHeadBytes (a file of the run's full size, cut after them, still
// reads as truncated from the header alone).
TEST_F(CheckpointFile, TheHeadIsWhatTheWholeFileSays) {
  for (const Position& at : kPositions) {
    SCOPED_TRACE(at.name);
    auto rs = filled_state(at);
    std::string err;
    ASSERT_TRUE(save_checkpoint(path_, *rs, CheckpointExtras(), &err)) << err;
    CheckpointHead head;
    ASSERT_TRUE(read_checkpoint_head(path_, &head, &err)) << err;
    EXPECT_FALSE(head.complete);
    EXPECT_EQ(head.params.l, rs->par.l);
    EXPECT_TRUE(bits_equal(head.params.q, rs->par.q));
    EXPECT_EQ(head.params.ntoss, rs->par.ntoss);
    EXPECT_EQ(head.params.nsamp, rs->par.nsamp);
    EXPECT_EQ(head.params.nw, rs->par.nw);
    EXPECT_EQ(head.params.seed, rs->par.seed);
    EXPECT_EQ(head.params.nblck, rs->par.nblck);
    EXPECT_EQ(head.pos.phase, at.phase);
    EXPECT_EQ(head.pos.toss_done, at.toss_done);
    EXPECT_EQ(head.pos.block, at.block);
    EXPECT_EQ(head.pos.sample, at.sample);
    EXPECT_EQ(head.pos.sweep, at.sweep);
  }
  auto rs = filled_state(kPositions[5]);
  std::string err;
  ASSERT_TRUE(save_completion_record(path_, *rs, &err)) << err;
  CheckpointHead head;
  ASSERT_TRUE(read_checkpoint_head(path_, &head, &err)) << err;
  EXPECT_TRUE(head.complete);
  EXPECT_EQ(head.params.seed, rs->par.seed);

  // The same refusals as the whole file's, from its head.
  const std::string bytes = checkpoint_bytes(*filled_state(kPositions[2]), CheckpointExtras());
  ASSERT_GT(bytes.size(), kHeadBytes);
  testing_support::write_file(path_, bytes.substr(0, bytes.size() - 1));
  EXPECT_FALSE(read_checkpoint_head(path_, &head, &err));
  EXPECT_EQ(err,
            "truncated (" + std::to_string(bytes.size() - 1) + " of its " + std::to_string(bytes.size()) + " bytes)");
  std::string bad = bytes;
  bad[56 + 1] ^= 1;  // L, just after the kind of record: the derived values no longer match
  testing_support::write_file(path_, bad);
  EXPECT_FALSE(read_checkpoint_head(path_, &head, &err));
  EXPECT_EQ(err.rfind("inconsistent (", 0), 0u) << err;
  testing_support::write_file(path_, "CGPOTTS-CKPT");
  EXPECT_FALSE(read_checkpoint_head(path_, &head, &err));
  EXPECT_EQ(err, "truncated (12 bytes, shorter than a checkpoint's header)");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(read_checkpoint_head((dir_ / "fifo").string(), &head, &err));
  EXPECT_EQ(err, "not a regular file");
}

TEST_F(CheckpointFile, RefusedFileIsLeftAsItIs) {
  auto rs = filled_state(kPositions[2]);
  std::string bytes = checkpoint_bytes(*rs, CheckpointExtras());
  bytes[1000] ^= 4;
  std::ofstream(path_, std::ios::binary) << bytes;
  const auto mtime = fs::last_write_time(path_);
  auto back = std::make_unique<RunState>();
  CheckpointExtras y;
  std::string err;
  EXPECT_EQ(load_checkpoint(path_, *back, &y, prepare_by_hand, &err), LoadResult::kRefused);
  EXPECT_EQ(err, "the checkpoint '" + path_ +
                     "' is refused: corrupt (its checksum does not match its contents); it "
                     "is left as it is (remove it to start the run afresh)");
  EXPECT_EQ(read(path_), bytes);
  EXPECT_EQ(fs::last_write_time(path_), mtime);
  // A directory in its place is refused as well.
  const std::string sub = (dir_ / "sub").string();
  fs::create_directory(sub);
  EXPECT_EQ(load_checkpoint(sub, *back, &y, prepare_by_hand, &err), LoadResult::kRefused);
}

// Files that are not checkpoints of this build, however large or odd, are
// refused at once: a FIFO is never waited on, a terabyte is never read or
// allocated, and each is left as it is.
TEST_F(CheckpointFile, SpecialAndHugeFilesAreRefusedWithoutReadingThem) {
  const std::string good = checkpoint_bytes(*filled_state(kPositions[2]), CheckpointExtras());
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* says;
  };
  constexpr off_t kTerabyte = off_t{1} << 40;
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "not a regular file"},
      {"a sparse terabyte of zeros",
       [&](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "";
         ASSERT_EQ(truncate(path.c_str(), kTerabyte), 0);
       },
       "not a cgpotts checkpoint"},
      {"a checkpoint's header on a sparse terabyte",
       [&](const std::string& path) {
         std::ofstream(path, std::ios::binary) << good;
         ASSERT_EQ(truncate(path.c_str(), kTerabyte), 0);
       },
       "corrupt (1099511627776 bytes, longer than the 81134 it records)"},
      {"a header that records a terabyte, on one",
       [&](const std::string& path) {
         std::string big = good;
         const std::uint64_t length = kTerabyte;
         std::memcpy(big.data() + 48, &length, 8);
         std::ofstream(path, std::ios::binary) << big;
         ASSERT_EQ(truncate(path.c_str(), kTerabyte), 0);
       },
       "too large (1099511627776 bytes; no checkpoint of this build exceeds "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir_ / "odd.ckpt").string();
    c.make(path);
    const auto before = fs::status(path).type();
    auto back = std::make_unique<RunState>();
    CheckpointExtras y;
    std::string err;
    EXPECT_EQ(load_checkpoint(path, *back, &y, prepare_by_hand, &err), LoadResult::kRefused);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(fs::status(path).type(), before);
    if (before == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(kTerabyte));
    }
    fs::remove(path);
  }
}

TEST_F(CheckpointFile, FailedSaveKeepsThePreviousCheckpoint) {
  auto rs = filled_state(kPositions[2]);
  std::string err;
  ASSERT_TRUE(save_checkpoint(path_, *rs, CheckpointExtras(), &err)) << err;
  const std::string before = read(path_);
  // A file size limit below the checkpoint's size makes the write fail
  // part-way, as a full disk would.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  rs->pos.sweep = 2;
  const bool saved = save_checkpoint(path_, *rs, CheckpointExtras(), &err);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(err.rfind("cannot save the checkpoint '" + path_ + "': cannot write '" + path_ + ".tmp.", 0), 0u) << err;
  EXPECT_EQ(read(path_), before);
  EXPECT_EQ(names(), std::vector<std::string>{"run.ckpt"});
  // A directory that does not exist.
  const std::string nowhere = (dir_ / "missing" / "run.ckpt").string();
  EXPECT_FALSE(save_checkpoint(nowhere, *rs, CheckpointExtras(), &err));
  EXPECT_NE(err.find("cannot create"), std::string::npos) << err;
}

}  // namespace
}  // namespace cgpotts
