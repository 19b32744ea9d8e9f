// What a continued run makes of a pending output's file at its mark: the
// whole text there, a first part of it in its place, or nothing of it.
#include "run/run_outputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cgpotts {
namespace {

TEST(HeldAtMark, WholeFirstPartOrNone) {
  const std::string text = "\n  row 1\n  row 2\n";  // 17 bytes
  const std::int64_t mark = 100;
  const std::string zeros(text.size() - 5, '\0');
  struct Case {
    const char* what;
    bool same_file;
    std::int64_t size;    // of the file now
    std::string at_mark;  // its bytes from the mark, up to the text's length
    std::optional<std::size_t> held;
  };
  const Case cases[] = {
      {"all of it", true, mark + 17, text, 17},
      {"all of it, others' additions after it", true, mark + 500, text, 17},
      {"its place made, nothing written yet", true, mark + 17, std::string(17, '\0'), 0},
      {"its place made, 5 bytes written, others after", true, mark + 500, text.substr(0, 5) + zeros, 5},
      {"5 bytes at the end of the file", true, mark + 5, text.substr(0, 5), 5},
      {"nothing after the mark", true, mark, "", std::nullopt},
      {"another run's addition at the mark", true, mark + 40, "\n  row 9\n  row 8\n", std::nullopt},
      {"a first part, then others' bytes", true, mark + 40, text.substr(0, 5) + "xxxxxxxxxxxx", std::nullopt},
      {"another file now", false, mark + 17, text, std::nullopt},
      {"a file cut shorter than the mark", true, mark - 3, "", std::nullopt},
      {"what is there could not all be read", true, mark + 17, text.substr(0, 9), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(held_at_mark(text, c.same_file, c.size, mark, c.at_mark), c.held) << c.what;
  EXPECT_EQ(held_at_mark(text, true, 50, -1, ""), std::nullopt) << "no mark";
}

}  // namespace
}  // namespace cgpotts
