// `cgpotts exact`: the JSON that scripts parse (keys, rows numbered and named
// as in the run's table), the table for people, and its refusals; the
// refusals of `cgpotts validate` (its runs are tested in tests/validate and
// run by CI).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json_key_order.h"
#include "e2e/run_binary.h"
#include "input/capacities.h"

namespace cgpotts::e2e {
namespace {

TEST(ExactCommand, JsonKeysRowsAndTau) {
  TempDir dir;
  const RunResult r = run_cgpotts(dir.path(), "", {"exact", "8", "2", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(testing_support::first_unordered_object(r.out), "") << r.out;  // the program's one key order
  EXPECT_EQ(j["format"], "cgpotts-exact");
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["parameters"]["L"], 8);
  EXPECT_EQ(j["parameters"]["q"], 2);
  EXPECT_EQ(j["parameters"]["V"], 64);
  EXPECT_EQ(j["parameters"]["pb"].get<double>(), 2.0 / 64);
  // clang-format off
  const char* names[] = {"",           "energy",          "energy_sq",    "m2",
                         "m4",         "bond_density",    "bond_density_sq", "cluster_s2",
                         "cluster_s4", "energy_bonds",    "energy_bonds_sq", "alt_fraction",
                         "alt_fraction_sq", "specific_heat_pairs", "specific_heat_bonds"};
  // clang-format on
  ASSERT_EQ(j["observables"].size(), 14u);
  for (int i = 0; i < 14; ++i) {
    const nlohmann::json& o = j["observables"][i];
    EXPECT_EQ(o["row"], i + 1);
    EXPECT_EQ(o["name"], names[i + 1]);
    EXPECT_TRUE(o["mean"].is_number());
    EXPECT_TRUE(o.contains("variance"));
  }
  EXPECT_TRUE(j["binder_ratio"]["value"].is_number());
  EXPECT_NEAR(j["susceptibility"]["value"].get<double>(), 64 * j["observables"][2]["mean"].get<double>(), 1e-12);
  EXPECT_NEAR(j["tau_int"]["energy"].get<double>(), 1.669, 0.0005);
  EXPECT_NEAR(j["tau_int"]["m2"].get<double>(), 1.669, 0.0005);
  EXPECT_TRUE(j["tau_int"]["bond_density"].is_number());
  EXPECT_TRUE(j["tau_int"]["cluster_s2"].is_number());

  const RunResult potts = run_cgpotts(dir.path(), "", {"exact", "8", "3", "--json"});
  ASSERT_EQ(potts.status, 0) << potts.err;
  EXPECT_TRUE(nlohmann::json::parse(potts.out)["tau_int"].is_null());
  // q = 3 at L = 8: the energy's law has one peak; at q = 4 two, the
  // weights of the phases summing to 1 and the division between the peaks.
  EXPECT_TRUE(nlohmann::json::parse(potts.out)["phases"].is_null());
  EXPECT_FALSE(j.contains("phases"));
  const RunResult four = run_cgpotts(dir.path(), "", {"exact", "8", "4", "--json"});
  ASSERT_EQ(four.status, 0) << four.err;
  const nlohmann::json ph = nlohmann::json::parse(four.out)["phases"];
  ASSERT_TRUE(ph.is_object()) << four.out;
  EXPECT_NEAR(ph["ordered_weight"].get<double>() + ph["disordered_weight"].get<double>(), 1.0, 1e-14);
  EXPECT_LT(ph["ordered_peak_energy"].get<double>(), ph["dividing_energy"].get<double>());
  EXPECT_LT(ph["dividing_energy"].get<double>(), ph["disordered_peak_energy"].get<double>());
  const RunResult text = run_cgpotts(dir.path(), "", {"exact", "8", "4"});
  EXPECT_NE(text.out.find("dividing_energy  least between the peaks"), std::string::npos) << text.out;
  const RunResult one = run_cgpotts(dir.path(), "", {"exact", "4", "1", "--json"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(nlohmann::json::parse(one.out)["binder_ratio"]["value"].is_null());
}

TEST(ExactCommand, TableAndRefusals) {
  TempDir dir;
  const RunResult table = run_cgpotts(dir.path(), "", {"exact", "4", "3"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("exact equilibrium values: L = 4, q = 3, V = 16"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("  7  cluster_s2 "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("binder_ratio"), std::string::npos);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  const Case cases[] = {
      {{"exact", "8"}, 2, "cgpotts exact: needs two values, L and q, not 1\n"},
      {{"exact", "8", "2", "3"}, 2, "cgpotts exact: needs two values, L and q, not 3\n"},
      {{"exact", "eight", "2"}, 2, "cgpotts exact: L must be a whole number, not 'eight'\n"},
      {{"exact", "8", "two"}, 2, "cgpotts exact: q must be a number, not 'two'\n"},
      {{"exact", "8", "2,"}, 2, "cgpotts exact: q must be a number, not '2,'\n"},
      {{"exact", "8", ""}, 2, "cgpotts exact: q must be a number, not ''\n"},
      // A number of states outside 1..4, in whatever form a run accepts it.
      {{"exact", "8", "2.5"}, 1, "cgpotts exact: q = 2.5 is not a number of states from 1 to 4\n"},
      {{"exact", "16", "2.0000001"},
       1,
       "cgpotts exact: q = 2.0000000999999998 is not a number of states from 1 to 4\n"},
      {{"exact", "8", "0"}, 1, "cgpotts exact: q = 0 is not a number of states from 1 to 4\n"},
      {{"exact", "8", "-2"}, 1, "cgpotts exact: q = -2 is not a number of states from 1 to 4\n"},
      {{"exact", "8", "1e300"},
       1,
       "cgpotts exact: q = 1.0000000000000001e+300 is not a number of states from 1 to 4\n"},
      {{"exact", "8", "2", "--yaml"}, 2, "cgpotts exact: unknown option '--yaml'\n"},
      {{"exact", "1", "2"}, 1, "cgpotts exact: L = 1 is outside the accepted sizes 2.." + std::to_string(MxL) + "\n"},
      {{"exact", "8", "5"}, 1, "cgpotts exact: q = 5 is not a number of states from 1 to 4\n"},
      {{"exact", std::to_string(MxL + 1), "4"},
       1,
       "cgpotts exact: L = " + std::to_string(MxL + 1) + " is outside the accepted sizes 2.." + std::to_string(MxL) +
           "\n"},
  };
  // The forms of q a run accepts give the values of that q.
  for (const char* q : {"3.0", "3e0", "+3", "0.3e1", "3.", "003"}) {
    SCOPED_TRACE(q);
    const RunResult same = run_cgpotts(dir.path(), "", {"exact", "4", q});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, table.out);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    const RunResult r = run_cgpotts(dir.path(), "", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
  }
}

TEST(ValidateCommand, RefusesUnknownArguments) {
  TempDir dir;
  const RunResult r = run_cgpotts(dir.path(), "", {"validate", "--fast"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cgpotts validate: unknown option '--fast'\n");
}

}  // namespace
}  // namespace cgpotts::e2e
