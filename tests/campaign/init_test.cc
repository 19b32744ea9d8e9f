// campaign init: the directory of a plan, re-init as a no-op, a grown plan
// adding runs, and plans that would change a run or that the parameter
// checks refuse leaving everything as it was.
#include <gtest/gtest.h>

#include "campaign/campaign_binary.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;

// Two sizes times two seeds give 4 runs. The leading comment line lets the tests see that
// plan.toml is copied byte for byte, not written anew from the parsed values.
const std::string kPlan = "# two sizes, two seeds\nL = [8, 16]\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\n"
                          "Seed = [1, 2]\n";

TEST(Init, MakesOneDirectoryPerRunAndIsANoOpTheSecondTime) {
  TempDir t;
  write_file(t / "plan.toml", kPlan);
  // A directory name a shell would take apart.
  const std::string dir = "my campaign; 'x' $(y)";
  RunResult r = campaign(t.path(), {"init", "plan.toml", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "campaign '" + dir + "': 4 runs in the plan, 4 new, 0 there already\n");
  const std::map<std::string, std::string> made = tree(t / dir);
  // Comparing the whole map also catches an extra file. In a parameter line Nsamp is the fourth
  // number, the seed the sixth and NBlck the last, unlike the order in the plan.
  const std::map<std::string, std::string> expected = {
      {"plan.toml", kPlan},
      {"runs/L8_q2_Seed1/params", "8 2 2 50 2 1 4\n"},
      {"runs/L8_q2_Seed2/params", "8 2 2 50 2 2 4\n"},
      {"runs/L16_q2_Seed1/params", "16 2 2 50 2 1 4\n"},
      {"runs/L16_q2_Seed2/params", "16 2 2 50 2 2 4\n"},
  };
  EXPECT_EQ(made, expected);

  r = campaign(t.path(), {"init", "plan.toml", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "campaign '" + dir + "': 4 runs in the plan, 0 new, 4 there already\n");
  EXPECT_EQ(tree(t / dir), expected);
}

TEST(Init, AGrownPlanAddsItsNewRunsAndLeavesTheOthers) {
  TempDir t;
  write_file(t / "plan.toml", kPlan);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  // Stands in for the results of a run already made, which a second init must not touch.
  write_file(t / "c/runs/L8_q2_Seed1/stdout", "output of a run\n");
  // One more seed at each of two sizes: 2 new runs, 6 in all.
  const std::string grown = "L = [8, 16]\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2, 3]\n";
  write_file(t / "plan.toml", grown);
  RunResult r = campaign(t.path(), {"init", "plan.toml", "c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "campaign 'c': 6 runs in the plan, 2 new, 4 there already\n");
  auto files = tree(t / "c");
  EXPECT_EQ(files["plan.toml"], grown);
  EXPECT_EQ(files["runs/L8_q2_Seed1/stdout"], "output of a run\n");
  EXPECT_EQ(files["runs/L8_q2_Seed3/params"], "8 2 2 50 2 3 4\n");
  EXPECT_EQ(files["runs/L16_q2_Seed3/params"], "16 2 2 50 2 3 4\n");
  // Six params files, plan.toml and the one stdout.
  EXPECT_EQ(files.size(), 8u);
}

TEST(Init, RefusesAPlanThatWouldChangeARunOrThatTheChecksRefuse) {
  const struct {
    std::string plan, first_line, listed;
  } cases[] = {
      // Same names (Nsamp does not vary), other parameter lines.
      {"L = [8, 16]\nq = 2\nNtoss = 2\nNsamp = 60\nnw = 2\nNBlck = 4\nSeed = [1, 2]\n",
       "cgpotts campaign init: the plan would change 4 existing runs of 'c'; nothing is changed:",
       "  L8_q2_Seed1: the plan gives '8 2 2 60 2 1 4', the run there has '8 2 2 50 2 1 4'"},
      {"L = [8, 1]\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = [4, 300]\nSeed = [1, 2]\n",
       "cgpotts campaign init: 6 of the plan's 8 runs are refused by the parameter checks; nothing is created:",
       "  L1_q2_Seed2_NBlck4 (1 2 2 50 2 2 4): L >= 2 ?"},
      {"L = [8, 16]\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2]\nmystery = 1\n",
       "cgpotts campaign init: plan.toml:8: key 'mystery': is not a plan setting", ""},
  };
  for (const auto& c : cases) {
    TempDir t;
    write_file(t / "plan.toml", kPlan);
    ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
    // The snapshot includes the campaign's own plan.toml, so the comparison below also fails if a
    // refused plan replaces it.
    const auto before = tree(t / "c");
    write_file(t / "plan.toml", c.plan);
    RunResult r = campaign(t.path(), {"init", "plan.toml", "c"});
    EXPECT_EQ(r.status, 1) << c.plan;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.first_line.size()), c.first_line);
    EXPECT_NE(r.err.find(c.listed), std::string::npos) << r.err;
    EXPECT_EQ(tree(t / "c"), before);
    // A new directory from the same plan is refused the same way, and not made.
    if (c.first_line.find("would change") == std::string::npos) {
      // The first plan is left out here because it is valid by itself: in a new directory there is
      // no existing run for it to change.
      EXPECT_EQ(campaign(t.path(), {"init", "plan.toml", "d"}).status, 1);
      EXPECT_FALSE(fs::exists(t / "d"));
    }
  }
}

TEST(Init, RefusesADirectoryThatIsNotACampaignAndBadArguments) {
  TempDir t;
  write_file(t / "plan.toml", kPlan);
  fs::create_directory(t / "busy");
  // A file that init must neither remove nor add to; the count of 1 below shows that no plan.toml
  // was put beside it.
  write_file(t / "busy/thesis.tex", "precious\n");
  RunResult r = campaign(t.path(), {"init", "plan.toml", "busy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "cgpotts campaign init: 'busy' exists and is not a campaign directory (no plan.toml); give a new or "
            "empty directory\n");
  EXPECT_EQ(tree(t / "busy").size(), 1u);

  r = campaign(t.path(), {"init", "missing.toml", "c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cgpotts campaign init: cannot read the plan 'missing.toml': No such file or directory\n");
  // Wrong usage, such as a missing directory, an unknown option or an unknown verb, ends with
  // status 2; a plan or directory that is refused ends with 1.
  EXPECT_EQ(campaign(t.path(), {"init", "plan.toml"}).status, 2);
  EXPECT_EQ(campaign(t.path(), {"init", "plan.toml", "c", "--bogus"}).status, 2);
  r = campaign(t.path(), {"frobnicate"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown verb 'frobnicate'"), std::string::npos);
  // Several of the calls above name c as their target, and none of them may have created it before
  // failing.
  EXPECT_FALSE(fs::exists(t / "c"));
}

}  // namespace
}  // namespace cgpotts::campaign
