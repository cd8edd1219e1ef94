/*
 * Pins the exact roff that ManualInclude writes for small made-up sections, then checks the real
 * manual's text against the flags that DeclareFlags declares.
 */
#include "gate/manual.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli/command.h"
#include "gate/options.h"

namespace qel::gate {
namespace {

TEST(ManualIncludeTest, SectionsInHelp2mansFormat) {
  const std::vector<ManualSection> sections = {
      {.title = "ONE", .paragraphs = {"First, with --min-probe and (--ci; auto).", "Second."}},
      {.title = "TWO",
       .paragraphs = {"Items:"},
       .items = {{"0", "passed"}, {"128+N", ".stopped 'by' a\\b signal"}}},
  };
  // No .PP comes before a section's first paragraph or its items. The leading dot gets "\&" in
  // front, or roff would read the line as a request and drop it, and the backslash becomes "\e".
  EXPECT_EQ(ManualInclude(sections),
            "[ONE]\n"
            "First, with \\fB\\-\\-min\\-probe\\fR and (\\fB\\-\\-ci\\fR; auto).\n"
            ".PP\n"
            "Second.\n"
            "[TWO]\n"
            "Items:\n"
            ".TP\n0\npassed\n"
            ".TP\n128+N\n\\&.stopped 'by' a\\eb signal\n");
}

// Only a flag at the start of a word is set in bold, and only as far as its name goes.
TEST(ManualIncludeTest, FlagsInBold) {
  // The last three cases mark the limits: a trailing hyphen is no part of a name, dashes inside a
  // word or before a blank or a capital start no flag, and a single hyphen is only escaped.
  const std::pair<const char*, const char*> cases[] = {
      {"--max-drop POINTS", "\\fB\\-\\-max\\-drop\\fR POINTS"},
      {"--dry-run, then", "\\fB\\-\\-dry\\-run\\fR, then"},
      {"--timeout-", "\\fB\\-\\-timeout\\fR\\-"},
      {"a--b and -- and --X", "a\\-\\-b and \\-\\- and \\-\\-X"},
      {"qel-gate", "qel\\-gate"},
  };
  for (const auto& [text, roff] : cases) {
    EXPECT_EQ(ManualInclude({{.title = "T", .paragraphs = {text}}}),
              "[T]\n" + std::string(roff) + "\n")
        << text;
  }
}

// A flag renamed or dropped leaves no word of the manual naming it.
TEST(ManualSectionsTest, NameOnlyFlagsTheGateHas) {
  cli::Command command(cli::CommandDecl{.use = "qel-gate"});
  DeclareFlags(command);
  std::set<std::string> declared;
  for (const cli::FlagDef& flag : command.flags()) declared.insert("--" + flag.name);
  // Group 2 is the flag without the character before it. It must end in a letter or digit, so a
  // trailing hyphen is not taken into the name.
  const std::regex flag("(^|[ (])(--[a-z][a-z0-9-]*[a-z0-9])");
  std::size_t named = 0;
  for (const ManualSection& section : ManualSections()) {
    std::string text;
    for (const std::string& p : section.paragraphs) text += p + "\n";
    for (const ManualSection::Item& item : section.items) text += item.text + "\n";
    for (std::sregex_iterator it(text.begin(), text.end(), flag), end; it != end; ++it) {
      ++named;
      EXPECT_TRUE(declared.contains((*it)[2].str())) << section.title << ": " << (*it)[2];
    }
  }
  // Without this, a pattern that matched nothing would let the test pass.
  EXPECT_GT(named, 0u);
}

}  // namespace
}  // namespace qel::gate
