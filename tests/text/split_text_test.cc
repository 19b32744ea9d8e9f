// Cutting a line into its fields: every field between separators, the empty
// ones at the ends and in the middle too.
#include <gtest/gtest.h>

#include "text/split_text.h"

namespace cgpotts {
namespace {

TEST(SplitText, EveryFieldBetweenSeparators) {
  using Fields = std::vector<std::string>;
  const struct {
    std::string text;
    Fields fields;
  } cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"L16_q2_Seed7", {"L16", "q2", "Seed7"}},
      {"a__b", {"a", "", "b"}},
      {"_a_", {"", "a", ""}},
      {"_", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_text(c.text, '_'), c.fields) << c.text;
  EXPECT_EQ(split_text("1\t0\thost", '\t'), (Fields{"1", "0", "host"}));
}

}  // namespace
}  // namespace cgpotts
