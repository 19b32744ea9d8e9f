// The engine's small files: the exit status, the last line of standard
// error, the failure record.
#include <gtest/gtest.h>

#include "rundir/run_files.h"

namespace cgpotts::rundir {
namespace {

TEST(ExitStatus, ANumberWithBlanksAndLineEndsAroundIt) {
  const struct {
    const char* text;
    std::optional<int> status;
  } cases[] = {
      // clang-format off
      {"0\n", 0},       {" 0\n", 0},   {"0\r\n", 0},  {"75", 75},   {"\t255 \n", 255},
      {"", std::nullopt},  {"\n", std::nullopt},  {"256\n", std::nullopt}, {"-1\n", std::nullopt},
      {"+0\n", std::nullopt}, {"0 0\n", std::nullopt}, {"zero\n", std::nullopt}, {"0x1\n", std::nullopt},
      // clang-format on
      {"0000\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_exit_status(c.text), c.status) << '"' << c.text << '"';
}

TEST(LastLine, TheLastNonEmptyLineInItsLastState) {
  EXPECT_EQ(last_line(""), "");
  EXPECT_EQ(last_line("one\ntwo\n\n  \n"), "two");
  EXPECT_EQ(last_line("  padded \t\n"), "padded");
  EXPECT_EQ(last_line("progress 10%\rprogress 50%\r\n"), "progress 50%");
}

TEST(FailureRecord, StatusThenReason) {
  FailureRecord r = parse_failure_record("3\ncannot write 'exit_status': Read-only file system\n");
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.reason, "cannot write 'exit_status': Read-only file system");
  r = parse_failure_record("cannot write 'exit_status'\n");
  EXPECT_EQ(r.exit_status, std::nullopt);
  EXPECT_EQ(r.reason, "cannot write 'exit_status'");
}

}  // namespace
}  // namespace cgpotts::rundir
