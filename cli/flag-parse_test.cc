/*
 * Runs ParseFlags over tables of argument lists and compares the outcome with the expected values,
 * positional words or exact error text. The tests share the small flag set built by Defs, and one
 * of them alters its copy to make a flag repeatable. Results are read back through the FlagValues
 * accessors, so these tests cover the storing and reading of values as well as the parsing.
 */
#include "cli/flag-parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::cli {
namespace {

// Two text flags, one without and one with a default, a bool flag, and the help flag as the only
// one with a one-letter form. The repeatable test changes defs[0] by position, so "title" has to
// stay in front.
std::vector<FlagDef> Defs() {
  std::vector<FlagDef> defs(3);
  defs[0].name = "title";
  defs[1].name = "tag";
  defs[1].default_value = "inbox";
  defs[2].name = "pin";
  defs[2].is_bool = true;
  defs[2].default_value = "false";
  defs.push_back(HelpFlag("add"));
  return defs;
}

// One accepted argument list and the state expected after it. The trailing members have defaults,
// so a case spells out only as far as the last one that differs; title and tag are always written,
// the tag as "inbox" when it keeps its default.
struct ParseCase {
  std::vector<std::string> args;
  std::string title;  // value of --title after the parse
  std::string tag;    // value of --tag
  bool help = false;
  bool pin = false;
  std::vector<std::string> positional{};
};

// The cases pin the edges of each form: "--title=a=b" splits at the first "=", "--title=" gives an
// empty value rather than taking the next argument, a separate value may itself be "--" or
// "--help", and "-h=0" names the help flag yet leaves it off.
TEST(ParseFlagsTest, AcceptsEveryFormOfFlag) {
  const ParseCase cases[] = {
      {{}, "", "inbox"},
      {{"--title", "x"}, "x", "inbox"},
      {{"--title=x"}, "x", "inbox"},
      {{"--title=a=b"}, "a=b", "inbox"},
      {{"--title="}, "", "inbox"},
      {{"--title", "-x"}, "-x", "inbox"},
      {{"--title", "--"}, "--", "inbox"},
      {{"--title", "--help"}, "--help", "inbox"},
      {{"--title", "a", "--title", "b"}, "b", "inbox"},
      {{"--tag", "o", "w1", "--title", "a", "w2"}, "a", "o", false, false, {"w1", "w2"}},
      {{"-", "", "x"}, "", "inbox", false, false, {"-", "", "x"}},
      {{"--", "--title", "x", "-h"}, "", "inbox", false, false, {"--title", "x", "-h"}},
      {{"a", "--", "--"}, "", "inbox", false, false, {"a", "--"}},
      {{"--help"}, "", "inbox", true},
      {{"-h"}, "", "inbox", true},
      {{"-hh"}, "", "inbox", true},
      {{"-h=true"}, "", "inbox", true},
      {{"-h=0"}, "", "inbox", false},
      {{"--help=false", "--title", "x"}, "x", "inbox", false},
      {{"--help=T"}, "", "inbox", true},
      {{"--pin"}, "", "inbox", false, true},
      {{"--pin=False"}, "", "inbox", false, false},
  };
  for (const ParseCase& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    // The flag list is a temporary that is gone after this statement. The result can still be read
    // below because FlagValues copies names and defaults into its own entries.
    Expected<ParsedArgs> parsed = ParseFlags(Defs(), c.args);
    // ASSERT leaves the test here on a failed parse, before the lines below read through the
    // result.
    ASSERT_TRUE(parsed) << label << ": " << parsed.error().text();
    EXPECT_EQ(parsed->flags.Text("title"), c.title) << label;
    EXPECT_EQ(parsed->flags.Text("tag"), c.tag) << label;
    EXPECT_EQ(parsed->flags.Bool("help"), c.help) << label;
    EXPECT_EQ(parsed->flags.Bool("pin"), c.pin) << label;
    EXPECT_EQ(parsed->args, c.positional) << label;
  }
}

// Where a list holds two mistakes, the expected text shows which one is met first: "--bogus=1" is
// reported although "--title" lacks its value. "-hx" is reported as "-x" because h has already
// been taken off the run. The byte cases show that a letter may span two bytes and that an invalid
// byte is escaped in the quotes but repeated raw after "in".
TEST(ParseFlagsTest, ReportsTheFirstBadArgument) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"--bogus=1", "--title"}, "unknown flag: --bogus"},
      {{"--TITLE", "x"}, "unknown flag: --TITLE"},
      {{"--tit", "x"}, "unknown flag: --tit"},
      {{"--version"}, "unknown flag: --version"},
      {{"--title"}, "flag needs an argument: --title"},
      {{"x", "--tag"}, "flag needs an argument: --tag"},
      {{"---x"}, "unknown flag: ---x"},
      {{"---title=x"}, "unknown flag: ---title"},
      {{"--=x"}, "unknown flag: --"},
      {{"--=", "--title"}, "unknown flag: --"},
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
      {{"--pin="},
       R"(invalid argument "" for "--pin" flag: strconv.ParseBool: parsing "": invalid syntax)"},
      {{"--bogus", "--help"}, "unknown flag: --bogus"},
      {{"--help", "--bogus"}, "unknown flag: --bogus"},
  };
  for (const auto& [args, want] : cases) {
    Expected<ParsedArgs> parsed = ParseFlags(Defs(), args);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed.error().text(), want);
  }
}

// A repeatable flag keeps every value given, in order, whatever form each takes; any other flag
// keeps the last one only.
TEST(ParseFlagsTest, RepeatableFlagKeepsEveryValue) {
  std::vector<FlagDef> defs = Defs();
  defs[0].repeatable = true;  // --title
  const struct {
    std::vector<std::string> args;
    // What Texts returns, which leaves defaults out: tags is empty when --tag is not given,
    // although Text would return "inbox".
    std::vector<std::string> titles, tags;
  } cases[] = {
      {{}, {}, {}},
      {{"--title", "a"}, {"a"}, {}},
      {{"--title", "a", "--title=b", "--title", "a"}, {"a", "b", "a"}, {}},
      {{"--title=", "--tag", "x", "--tag", "y", "--title", "-z"}, {"", "-z"}, {"y"}},
  };
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    Expected<ParsedArgs> parsed = ParseFlags(defs, c.args);
    ASSERT_TRUE(parsed) << label << ": " << parsed.error().text();
    EXPECT_EQ(parsed->flags.Texts("title"), c.titles) << label;
    EXPECT_EQ(parsed->flags.Texts("tag"), c.tags) << label;
    // With no title given, back() would have no element to return.
    if (!c.titles.empty()) {
      EXPECT_EQ(parsed->flags.Text("title"), c.titles.back()) << label;
    }
  }
}

// The argument repeats the default of --tag, so its text alone could not show that it was given;
// only Changed can. The remaining lines pin the quiet answers for an undeclared name and for
// asking Bool about a text flag.
TEST(ParseFlagsTest, TellsGivenFlagsFromDefaults) {
  Expected<ParsedArgs> parsed = ParseFlags(Defs(), std::vector<std::string>{"--tag=inbox"});
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->flags.Changed("tag"));
  EXPECT_FALSE(parsed->flags.Changed("title"));
  EXPECT_FALSE(parsed->flags.Changed("undeclared"));
  EXPECT_EQ(parsed->flags.Text("undeclared"), "");
  EXPECT_FALSE(parsed->flags.Bool("title"));
}

}  // namespace
}  // namespace qel::cli
