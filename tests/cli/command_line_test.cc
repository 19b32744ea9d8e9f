// The one parse of a command line: the words in their order (CLI11 takes
// them from the back), the help's layout, and the reasons of refusals.
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace cgpotts::cli {
namespace {

TEST(CommandLine, WordsAreTakenInTheirOrder) {
  CLI::App app;
  std::string first, second;
  std::vector<std::string> logins;
  app.add_option("FIRST", first);
  app.add_option("SECOND", second);
  app.add_option("--login", logins);
  parse_in_order(app, {"a", "--login", "x", "--login", "y", "--", "b"});
  EXPECT_EQ(first, "a");
  EXPECT_EQ(second, "b");
  EXPECT_EQ(logins, (std::vector<std::string>{"x", "y"}));
}

TEST(CommandLine, HelpHasTheUsageLineWhatItDoesAndTheOptions) {
  CommandLine cmd("cgpotts thing", "DIR [--fast]", "does a thing to DIR");
  std::string dir;
  bool fast = false;
  cmd.app().add_option("DIR", dir, "the folder")->required();
  cmd.app().add_flag("--fast", fast, "quickly");
  EXPECT_EQ(cmd.help(),
            "usage: cgpotts thing DIR [--fast]\n"
            "  does a thing to DIR\n"
            "\n"
            "Positionals:\n"
            "  DIR TEXT REQUIRED           the folder\n"
            "\n"
            "Options:\n"
            "  -h,--help                   Print this help message and exit\n"
            "  --fast                      quickly\n"
            "\n");
}

TEST(CommandLine, ReasonsOfRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"d", "--colour"}, "unknown option '--colour'"},
      {{"d", "-x"}, "unknown option '-x'"},
      {{"d", "e"}, "unknown argument 'e'"},
      {{"d", "-5"}, "unknown argument '-5'"},  // a number, not an option
      {{}, "DIR is required"},
      {{"d", "--jobs", "0"}, "--jobs: Value 0 not in range 1 to 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    CLI::App app;
    std::string dir;
    int jobs = 1;
    app.add_option("DIR", dir)->required();
    app.add_option("--jobs", jobs)->check(CLI::Range(1, 8));
    try {
      parse_in_order(app, c.args);
      ADD_FAILURE() << "accepted";
    } catch (const CLI::ParseError& e) {
      EXPECT_EQ(refusal(app, e), c.reason);
    }
  }
  EXPECT_TRUE(looks_like_option("--x"));
  EXPECT_TRUE(looks_like_option("-.5"));
  EXPECT_FALSE(looks_like_option("-"));
  EXPECT_FALSE(looks_like_option("-2"));
  EXPECT_FALSE(looks_like_option("x"));
}

}  // namespace
}  // namespace cgpotts::cli
