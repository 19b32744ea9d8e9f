// The progress line's text: sweeps counted over both phases, the phase, the
// speed and the time left; and what it writes to its descriptor.
#include "run/progress_line.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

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
      {{Progress::kThermalisation, 16, 1, 0, 0},
       2,
       "cgpotts: thermalisation, sweep 16 of 416 (3.8%), 2 sweeps/s, 3m20s left"},
      {{Progress::kProduction, 16, 1, 0, 1}, 0, "cgpotts: block 1 of 4, sweep 17 of 416 (4.1%)"},
      // clang-format off
      {{Progress::kProduction, 16, 3, 10, 2}, 1e4, "cgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 10000 sweeps/s, 0s left"},
      {{Progress::kProduction, 16, 4, 49, 2}, 0.001, "cgpotts: block 4 of 4, sweep 416 of 416 (100.0%), 0.001 sweeps/s, 0s left"},
      // clang-format on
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
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\ra\x1b[J\r\rbc\x1b[J\r\r\x1b[J");
}

// Fitted to the width: the longest form that leaves the last column free,
// the program's name going first, then the speed, the words, the counts;
// the share done and the time left last.
TEST(ProgressLine, FittedToTheWidthLessImportantPartsFirst) {
  const Params p = run_params();
  const Progress pos{Progress::kProduction, 16, 3, 10, 2};  // sweep 238 of 416
  struct Case {
    int width;
    const char* text;
  };
  const Case cases[] = {
      {200, "cgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left"},
      {74, "cgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left"},
      {73, "block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left"},
      {65, "block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left"},
      {64, "block 3 of 4, sweep 238 of 416 (57.2%), 1m11s left"},
      {51, "block 3 of 4, sweep 238 of 416 (57.2%), 1m11s left"},
      {50, "b3/4 238/416 (57.2%), 1m11s left"},
      {32, "b3/4 (57.2%), 1m11s left"},
      {24, "57.2% 1m11s left"},
      {16, "57.2%"},
      {4, "57."},
      {1, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    const std::string text = fitted_progress_text(p, pos, 2.5, c.width);
    EXPECT_EQ(text, c.text) << "width " << c.width;
    EXPECT_LT(static_cast<int>(text.size()), std::max(c.width, 1)) << "width " << c.width;
  }
  EXPECT_EQ(fitted_progress_text(p, {Progress::kAnalysis, 16, 5, 0, 0}, 0, 12), "analysis");
}

// The speed is a moving average over a recent window: a pause weighs on it
// for about one window, not for the rest of the run.
TEST(ProgressLine, SpeedRecoversAfterAPause) {
  RateMeter meter(30);
  double t = 0;
  std::int64_t sweeps = 0;
  meter.start(t, sweeps);
  auto run_for = [&](double seconds, double rate) {
    for (double end = t + seconds; t < end - 1e-9;) {
      t += 0.25;
      sweeps += static_cast<std::int64_t>(rate * 0.25);
      meter.update(t, sweeps);
    }
  };
  run_for(600, 100);
  EXPECT_NEAR(meter.rate(), 100, 1e-9);
  run_for(300, 0);  // stopped (SIGSTOP, a busy machine) for five minutes
  EXPECT_LT(meter.rate(), 1);
  // Two windows later the speed is back within 7 % (exp(-2) ~ 0.135 of the
  // gap is left after two windows, less by the time of three); an average
  // over the whole piece would still say 75.
  run_for(60, 100);
  EXPECT_NEAR(meter.rate(), 100, 14);
  run_for(30, 100);
  EXPECT_NEAR(meter.rate(), 100, 5.1);
}

// Off a terminal (a batch log) each show() is one plain line, with no
// carriage return or escape code, and erase() writes nothing.
TEST(ProgressLine, PlainLinesOffATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    ProgressLine line(fds[1], false);
    line.show(run_params(), {Progress::kThermalisation, 4, 1, 0, 0}, 0);
    line.erase();
    line.show(run_params(), {Progress::kProduction, 16, 3, 10, 2}, 2.5);
  }
  close(fds[1]);
  char buf[512];
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0),
            "cgpotts: thermalisation, sweep 4 of 416 (1.0%)\n"
            "cgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left\n");
}

// On a terminal the width is read from it, and again after SIGWINCH.
TEST(ProgressLine, FollowsTheTerminalsWidth) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0) << "no pseudo-terminal";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  auto set_width = [&](unsigned short cols) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = cols;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
  };
  auto drawn = [&] {
    char buf[512];
    const ssize_t n = read(master, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
  };
  const Params p = run_params();
  const Progress pos{Progress::kProduction, 16, 3, 10, 2};
  set_width(100);
  ProgressLine line(slave, true);
  line.show(p, pos, 2.5);
  EXPECT_EQ(drawn(), "\rcgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left\x1b[J\r");
  set_width(30);
  line.show(p, pos, 2.5);
  EXPECT_EQ(drawn(), "\rcgpotts: block 3 of 4, sweep 238 of 416 (57.2%), 2.5 sweeps/s, 1m11s left\x1b[J\r")
      << "the width is read again only after SIGWINCH";
  raise(SIGWINCH);
  line.show(p, pos, 2.5);
  EXPECT_EQ(drawn(), "\rb3/4 (57.2%), 1m11s left\x1b[J\r");
  close(slave);
  close(master);
}

}  // namespace
}  // namespace cgpotts
