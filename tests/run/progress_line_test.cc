// The progress line's text: sweeps counted over both phases, the phase, the
// speed and the time left; and what it writes to its descriptor.
#include "run/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/params_from_line.h"

namespace cgpotts {
namespace {

// 16 thermalisation sweeps, 400 production sweeps.
Params run_params() { return testing_support::params_from_line("16 2 2 50 2 1 4"); }

TEST(ProgressLine, TextAtEachPhase) {
  struct Case {
    Progress pos;
    double rate;
    const char* text;
  };
  const Case cases[] = {
      {{Progress::kThermalisation, 4, 1, 0, 0}, 0, "cgpotts: thermalisation, sweep 4 of 416 (1.0%)"},
      {{Progress::kThermalisation, 16, 1, 0, 0}, 2, "cgpotts: thermalisation, sweep 16 of 416 (3.8%), 2 sweeps/s, 3m20s left"},
      {{Progress::kProduction, 16, 1, 0, 1}, 0, "cgpotts: block 1 of 4, sweep 17 of 416 (4.1%)"},
      {{Progress::kProduction, 16, 3, 10, 2}, 1e4, "cgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 10000 sweeps/s, 0s left"},
      {{Progress::kProduction, 16, 4, 49, 2}, 0.001, "cgpotts: block 4 of 4, sweep 416 of 416 (100.0%), 0.001 sweeps/s, 0s left"},
      {{Progress::kAnalysis, 16, 5, 0, 0}, 100, "cgpotts: analysis"},
  };
  const Params p = run_params();
  for (const Case& c : cases) EXPECT_EQ(progress_text(p, c.pos, c.rate), c.text);
}

TEST(ProgressLine, Durations) {
  EXPECT_EQ(duration_text(0), "0s");
  EXPECT_EQ(duration_text(59.4), "59s");
  EXPECT_EQ(duration_text(185), "3m05s");
  EXPECT_EQ(duration_text(7620), "2h07m");
  EXPECT_EQ(duration_text(-1), "?");
}

TEST(ProgressLine, OverwritesItselfAndErasesOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    ProgressLine line(fds[1]);
    line.erase();  // nothing shown yet: nothing written
    line.show("a");
    line.show("bc");
    line.erase();
    line.erase();
  }
  close(fds[1]);
  char buf[256];
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\ra\x1b[K\rbc\x1b[K\r\x1b[K");
}

}  // namespace
}  // namespace cgpotts
