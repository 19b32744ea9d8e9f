// The binary on parameter lines that are refused or unreadable: exactly the
// prompt and one line on stdout (or stderr), the documented exit status, and
// no file left behind.
#include <gtest/gtest.h>

#include "e2e/run_binary.h"
#include "input/capacities.h"

namespace cgpotts::e2e {
namespace {

// Compared byte for byte, so the leading space and the closing newline both count.
const std::string kPrompt = " L, q, Ntoss, Nsamp, nw, Seed, NBlck\n";

// These lines parse but hold a value out of bounds: the refusal goes to stdout with status 1 and
// stderr stays empty, unlike unreadable input, which ends with status 2.
TEST(Refusals, OneMessageLineAfterThePromptAndExitOne) {
  // Expected for 201 and 1023 blocks, while 1 and 1025 get the range message; 1024 passes both
  // checks, as the row with above_samp needs.
  const std::string big = "NBlck>200 is supposed for extensive simulation. NBlck=MxBlk is suggested";
  // The capacities of this build: one above them is refused with the same
  // message in every build.
  const std::string above_l = std::to_string(MxL + 1), twice_l = std::to_string(2 * MxL);
  // The division rounds down, so one more is the smallest Nsamp whose product with 1024 blocks
  // exceeds the capacity: were MxSamp 5000, this gives 4 + 1 = 5, and 5 * 1024 = 5120.
  const std::string above_samp = std::to_string(MxSamp / 1024 + 1);
  // Rows 0 and 14 are picked by index further down, so a row inserted before them changes what
  // that loop runs. The row with Nsamp 2147483647 guards the product against overflow: times 200
  // it would wrap to -200 in 32 bits and pass as small.
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {above_l + " 2 10 1000 1 12345 100", "L <= MxL ?"},
      {twice_l + " 2 10 1000 1 12345 1", "L <= MxL ?"},
      {"1 2 10 1000 1 12345 100", "L >= 2 ?"},
      {"0 2 10 1000 1 12345 100", "L >= 2 ?"},
      {"-2000 2 10 1000 1 12345 100", "L >= 2 ?"},
      {"64 5 10 1000 1 12345 100", "1 <= q <= Mxq ?"},
      {"64 NaN 10 1000 1 12345 100", "1 <= q <= Mxq ?"},
      {"64 -Infinity 10 1000 1 12345 100", "1 <= q <= Mxq ?"},
      {"64 inf 10 1000 1 12345 100", "1 <= q <= Mxq ?"},
      {"64 2.5 10 1000 1 12345 100", "q is an integer ?"},
      {"64 0.999999 10 1000 1 12345 100", "q is an integer ?"},
      {"64 4.000001 10 1000 1 12345 100", "q is an integer ?"},
      {"64 2 10 1000 1 12345 1", "MnBlck <= NBlck <=MxBlck?"},
      {"64 2 10 1000 1 12345 1025", "MnBlck <= NBlck <=MxBlck?"},
      {"64 2 10 1000 1 12345 201", big},
      {"64 2 10 1000 1 12345 1023", big},
      {"64 2 10 0 1 12345 100", "Nsamp >= 1 ?"},
      {"64 2 10 " + above_samp + " 1 12345 1024", "Nsamp*NBlck <= MxSamp ?"},
      {"64 2 10 2147483647 1 12345 200", "Nsamp*NBlck <= MxSamp ?"},
  };
  // Shared by all rows, so a file left by one of them is still there for the emptiness check after
  // the loop.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult r = run_cgpotts(dir.path(), c.input + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kPrompt + " " + c.message + "\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(dir.files().empty());
  // With options and a checkpoint: the same bytes and status, and no
  // checkpoint (or its lock) is left behind.
  for (const Case& c : {cases[0], cases[14]}) {
    SCOPED_TRACE(c.input);
    RunResult r = run_cgpotts(dir.path(), c.input + "\n", {"--checkpoint", "run.ckpt", "--threads", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kPrompt + " " + c.message + "\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(dir.files().empty());
}

TEST(UnreadableInput, PromptOnlyOneDiagnosticLineAndExitTwo) {
  struct Case {
    std::string input;
    const char* reason;
  } cases[] = {
      {"64 2 ten 1000 1 12345 100\n", "value 3 (Ntoss) on line 1 is not an integer: \"ten\""},
      {"64 2 10 1000.0 1 12345 100\n", "value 4 (Nsamp) on line 1 is not an integer: \"1000.0\""},
      {"64 two 10 1000 1 12345 100\n", "value 2 (q) on line 1 is not a number: \"two\""},
      {"64 2 10 1000 1\n99999999999 100\n",
       "value 6 (Seed) on line 2 is outside the 32-bit integer range: \"99999999999\""},
      {"64,2,10,,1,12345,100\n", "value 4 (Nsamp) on line 1 is empty"},
      {"64 2 10 1000 1\n", "input ended after 5 of the 7 values (Seed is missing)"},
      {"", "input ended after 0 of the 7 values (L is missing)"},
      {std::string("64 2\0 10 1000 1 12345 100\n", 27), "value 2 (q) on line 1 is not a number: \"2\\x00\""},
      {"\x7f\x45\x4c\x46\x02\x01\x01", "value 1 (L) on line 1 is not an integer: \"\\x7fELF\\x02\\x01\\x01\""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult r = run_cgpotts(dir.path(), c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kPrompt);
    EXPECT_EQ(r.err, std::string("cgpotts: cannot read the parameter line: ") + c.reason + "\n");
  }
  EXPECT_TRUE(dir.files().empty());
}

TEST(CommandLine, UnknownArgumentIsRefusedBeforeAnythingIsRead) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "4 2 0 1 0 1 2\n", {"--frobnicate"});
  EXPECT_EQ(r.status, 2);
  // Not even the prompt appears, which shows that arguments are checked first.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace cgpotts::e2e
