// The progress file's text: the program's one JSON layout (keys in
// alphabetical order), with the sweeps done of the total and the speed.
#include "run/progress_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json_key_order.h"
#include "common/params_from_line.h"

namespace cgpotts {
namespace {

TEST(ProgressFile, OneObjectWithSortedKeysAtEachPhase) {
  // 16 thermalisation sweeps, 400 production sweeps.
  const Params p = testing_support::params_from_line("16 2 2 50 2 1 4");
  const Progress toss{Progress::kThermalisation, 4, 1, 0, 0}, block{Progress::kProduction, 16, 3, 10, 1},
      analysis{Progress::kAnalysis, 16, 5, 0, 0};
  for (const Progress& pos : {toss, block, analysis}) {
    SCOPED_TRACE(pos.phase);
    const std::string text = progress_file_text(p, pos, pos.phase == Progress::kProduction ? 2.0 : 0.0);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(testing_support::first_unordered_object(text), "") << text;
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["format"], "cgpotts-progress");
    EXPECT_EQ(j["sweeps_total"], 416);
    EXPECT_EQ(j["parameters"]["NBlck"], 4);
    EXPECT_EQ(j["block"].is_null(), pos.phase != Progress::kProduction);
    EXPECT_EQ(j["seconds_left"].is_null(), pos.phase != Progress::kProduction);
  }
  const nlohmann::json j = nlohmann::json::parse(progress_file_text(p, block, 2.0));
  // Block 3, sample 10, one sweep towards the next: 16 + 2 * 50 * 2 + 10 * 2 + 1 sweeps.
  EXPECT_EQ(j["sweeps_done"], 237);
  EXPECT_EQ(j["seconds_left"].get<double>(), (416 - 237) / 2.0);
  EXPECT_EQ(j["phase"], "production");
}

}  // namespace
}  // namespace cgpotts
