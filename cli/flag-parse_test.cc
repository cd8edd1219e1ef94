#include "cli/flag-parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::cli {
namespace {

std::vector<FlagDef> Defs() {
  std::vector<FlagDef> defs(3);
  defs[0].name = "api";
  defs[1].name = "org-id";
  defs[1].default_value = "default";
  defs[2].name = "no-descriptions";
  defs[2].is_bool = true;
  defs[2].default_value = "false";
  defs.push_back(HelpFlag("generate"));
  return defs;
}

struct ParseCase {
  std::vector<std::string> args;
  std::string api;  // value of --api after the parse
  std::string org;  // value of --org-id
  bool help = false;
  bool no_desc = false;
  std::vector<std::string> positional{};
};

TEST(ParseFlagsTest, AcceptsEveryFormOfFlag) {
  const ParseCase cases[] = {
      {{}, "", "default"},
      {{"--api", "x"}, "x", "default"},
      {{"--api=x"}, "x", "default"},
      {{"--api=a=b"}, "a=b", "default"},
      {{"--api="}, "", "default"},
      {{"--api", "-x"}, "-x", "default"},
      {{"--api", "--"}, "--", "default"},
      {{"--api", "--help"}, "--help", "default"},
      {{"--api", "a", "--api", "b"}, "b", "default"},
      {{"--org-id", "o", "w1", "--api", "a", "w2"}, "a", "o", false, false, {"w1", "w2"}},
      {{"-", "", "x"}, "", "default", false, false, {"-", "", "x"}},
      {{"--", "--api", "x", "-h"}, "", "default", false, false, {"--api", "x", "-h"}},
      {{"a", "--", "--"}, "", "default", false, false, {"a", "--"}},
      {{"--help"}, "", "default", true},
      {{"-h"}, "", "default", true},
      {{"-hh"}, "", "default", true},
      {{"-h=true"}, "", "default", true},
      {{"-h=0"}, "", "default", false},
      {{"--help=false", "--api", "x"}, "x", "default", false},
      {{"--help=T"}, "", "default", true},
      {{"--no-descriptions"}, "", "default", false, true},
      {{"--no-descriptions=False"}, "", "default", false, false},
  };
  for (const ParseCase& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    Expected<ParsedArgs> parsed = ParseFlags(Defs(), c.args);
    ASSERT_TRUE(parsed) << label << ": " << parsed.error().text();
    EXPECT_EQ(parsed->flags.Text("api"), c.api) << label;
    EXPECT_EQ(parsed->flags.Text("org-id"), c.org) << label;
    EXPECT_EQ(parsed->flags.Bool("help"), c.help) << label;
    EXPECT_EQ(parsed->flags.Bool("no-descriptions"), c.no_desc) << label;
    EXPECT_EQ(parsed->args, c.positional) << label;
  }
}

TEST(ParseFlagsTest, ReportsTheFirstBadArgument) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"--bogus=1", "--api"}, "unknown flag: --bogus"},
      {{"--API", "x"}, "unknown flag: --API"},
      {{"--ap", "x"}, "unknown flag: --ap"},
      {{"--version"}, "unknown flag: --version"},
      {{"--api"}, "flag needs an argument: --api"},
      {{"x", "--org-id"}, "flag needs an argument: --org-id"},
      {{"---x"}, "unknown flag: ---x"},
      {{"---api=x"}, "unknown flag: ---api"},
      {{"--=x"}, "unknown flag: --"},
      {{"--=", "--api"}, "unknown flag: --"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-xyz"}, "unknown shorthand flag: 'x' in -xyz"},
      {{"-hx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-h="}, "unknown shorthand flag: '=' in -="},
      {{"-'"}, R"(unknown shorthand flag: '\'' in -')"},
      {{"-\x01"}, "unknown shorthand flag: '\\x01' in -\x01"},
      {{"-\xc3\xa9x"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9x"},
      {{"-\xffx"}, "unknown shorthand flag: '\\xff' in -\xffx"},
      {{"--help=yes"},
       R"(invalid argument "yes" for "-h, --help" flag: strconv.ParseBool: parsing "yes": invalid syntax)"},
      {{"-h=x\"y"},
       R"(invalid argument "x\"y" for "-h, --help" flag: strconv.ParseBool: parsing "x\"y": invalid syntax)"},
      {{"--no-descriptions="},
       R"(invalid argument "" for "--no-descriptions" flag: strconv.ParseBool: parsing "": invalid syntax)"},
      {{"--bogus", "--help"}, "unknown flag: --bogus"},
      {{"--help", "--bogus"}, "unknown flag: --bogus"},
  };
  for (const auto& [args, want] : cases) {
    Expected<ParsedArgs> parsed = ParseFlags(Defs(), args);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed.error().text(), want);
  }
}

TEST(ParseFlagsTest, TellsGivenFlagsFromDefaults) {
  Expected<ParsedArgs> parsed = ParseFlags(Defs(), std::vector<std::string>{"--org-id=default"});
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->flags.Changed("org-id"));
  EXPECT_FALSE(parsed->flags.Changed("api"));
  EXPECT_FALSE(parsed->flags.Changed("undeclared"));
  EXPECT_EQ(parsed->flags.Text("undeclared"), "");
  EXPECT_FALSE(parsed->flags.Bool("api"));
}

}  // namespace
}  // namespace qel::cli
