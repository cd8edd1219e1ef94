/*
 * Compares help texts, usage blocks and flag tables with exact expected output, blanks and line
 * feeds included. The fixture tests run on a sample command tree with the built-in commands added
 * and check against golden files; the others build tiny commands in place, each for one layout
 * rule. Any change to spacing or section order in the help output therefore shows up here.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/builtins.h"
#include "testing/cli/kit-tree.h"
#include "testing/cli/test-util.h"

namespace qel::cli {
namespace {

using test::Golden;

// Each test gets a tree of its own. The built-in commands are added in the constructor because the
// golden texts cover "help" and "completion" too.
class HelpTest : public ::testing::Test {
 protected:
  HelpTest() : root_(test::KitTree([](const Call&) { return 0; })) { AddBuiltinCommands(*root_); }
  // Looks directly below the root and dereferences the result, so it is for names the tree is
  // known to hold; the nested "bash" command is reached through "completion" instead.
  Command& Find(std::string_view name) { return *root_->FindCommand(name); }
  std::unique_ptr<Command> root_;
};

TEST_F(HelpTest, MatchesTheGoldenTexts) {
  const std::pair<const Command*, std::string> cases[] = {
      {root_.get(), "root-help.txt"},
      {&Find("add"), "add-help.txt"},
      {&Find("show"), "show-help.txt"},
      {&Find("help"), "help-help.txt"},
      {&Find("completion"), "completion-help.txt"},
      {Find("completion").FindCommand("bash"), "completion-bash-help.txt"},
  };
  for (const auto& [command, golden] : cases) {
    EXPECT_EQ(HelpText(*command, /*with_help_flag=*/true), Golden(golden)) << golden;
  }
}

// The golden file has one line ahead of the usage block, so the comparison starts after its first
// line feed.
TEST_F(HelpTest, LeavesTheFlagsSectionOutWithoutFlags) {
  std::string usage = UsageText(*root_, /*with_help_flag=*/false);
  EXPECT_EQ(usage.find("Flags:"), std::string::npos);
  std::string golden = Golden("help-unknown-topic.txt");
  EXPECT_EQ(usage, golden.substr(golden.find('\n') + 1));
}

// The flags are added out of order to show the sorting by name. The longest left part is "
// --mode string" with 19 characters, so usages start after 22, and so does the second line of the
// usage that holds a line feed. The back-quoted word in the usage of "all" shows that even a bool
// flag can get a value name.
TEST(FlagTableTest, AlignsUsageThreeBlanksPastTheLongestLeftPart) {
  Command c({.use = "x"});
  c.AddFlag(BoolFlag{.name = "verbose", .usage = "say more"})
      .AddFlag(TextFlag{.name = "in", .usage = "read the `file`\nor standard input"})
      .AddFlag(TextFlag{.name = "mode", .default_value = "a\"b", .usage = "the mode"})
      .AddFlag(BoolFlag{.name = "all", .usage = "`every` one"});
  EXPECT_EQ(FlagTable(c.FlagsWithHelp()),
            "      --all every     every one\n"
            "  -h, --help          help for x\n"
            "      --in file       read the file\n"
            "                      or standard input\n"
            "      --mode string   the mode (default \"a\\\"b\")\n"
            "      --verbose       say more\n");
}

// The left part takes 18 characters and the gap 3, which leaves 40 - 21 = 19 for the text.
// "request to (default" fits exactly, while "The service's url to" would need 20. The quoted
// default is longer than 19 and stays whole on a line of its own, past the width.
TEST(FlagTableTest, AWidthFillsEachDescriptionWithItsDefaultUnderItsColumn) {
  Command c({.use = "x"});
  c.AddFlag(TextFlag{.name = "server",
                     .default_value = "https://example.test/api",
                     .usage = "The service's `url` to send every request to"});
  EXPECT_EQ(FlagTable(c.flags(), 40),
            "      --server url   The service's url\n"
            "                     to send every\n"
            "                     request to (default\n"
            "                     \"https://example.test/api\")\n");
  // Without a width, each description stays on its line.
  EXPECT_EQ(FlagTable(c.flags()),
            "      --server url   The service's url to send every request to (default "
            "\"https://example.test/api\")\n");
}

// The longest name has 16 characters, more than the minimum of 11, so "zeta" gets 12 blanks of
// padding and one separator. The root has no handler, hence no use line of its own, and the hidden
// command does not appear.
TEST(UsageTest, ListsSubcommandsByNameWithPaddingForTheLongestName) {
  Command root({.use = "tool", .short_text = "A tool"});
  root.AddCommand({.use = "zeta", .short_text = "Last", .handler = [](const Call&) { return 0; }});
  root.AddCommand(
      {.use = "a-very-long-name", .short_text = "Long", .handler = [](const Call&) { return 0; }});
  root.AddCommand({.use = "secret", .short_text = "Hidden", .hidden = true});
  EXPECT_EQ(HelpText(root, /*with_help_flag=*/true),
            "A tool\n\n"
            "Usage:\n  tool [command]\n\n"
            "Available Commands:\n"
            "  a-very-long-name Long\n"
            "  zeta             Last\n\n"
            "Flags:\n  -h, --help   help for tool\n\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

// The white space after the long text is trimmed to leave one blank line. Without the help flag
// the root has no flags at all, so both the "[flags]" mark and the flags section are absent.
TEST(UsageTest, ShowsUseLineAndCommandLineForARunnableCommandWithSubcommands) {
  Command root({.use = "tool [file]", .long_text = "Long text.  \n\n", .handler = [](const Call&) {
                  return 0;
                }});
  root.AddCommand({.use = "sub", .short_text = "A sub", .handler = [](const Call&) { return 0; }});
  EXPECT_EQ(HelpText(root, /*with_help_flag=*/false),
            "Long text.\n\n"
            "Usage:\n  tool [file]\n  tool [command]\n\n"
            "Available Commands:\n  sub         A sub\n\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(UsageTest, KeepsAnExplicitFlagsMarkAndHonoursNoFlagsInUseLine) {
  Command root({.use = "tool"});
  // This reference stays usable after the next AddCommand because the parent holds its subcommands
  // through pointers.
  Command& a = root.AddCommand({.use = "a [flags] x", .handler = [](const Call&) { return 0; }});
  Command& b = root.AddCommand(
      {.use = "b", .flags_in_use_line = false, .handler = [](const Call&) { return 0; }});
  EXPECT_EQ(UsageText(a, true),
            "Usage:\n  tool a [flags] x\n\nFlags:\n  -h, --help   help for a\n");
  EXPECT_EQ(UsageText(b, true), "Usage:\n  tool b\n\nFlags:\n  -h, --help   help for b\n");
}

// The block ends in two line feeds here; they are trimmed, so a single blank line separates it
// from the closing line.
TEST(UsageTest, TheBlockAfterTheFlagsComesBeforeTheLineOnSubcommands) {
  Command root({.use = "tool",
                .after_flags = "Exit status:\n  0  done\n\n",
                .handler = [](const Call&) { return 0; }});
  root.AddCommand({.use = "sub", .short_text = "A sub", .handler = [](const Call&) { return 0; }});
  EXPECT_EQ(UsageText(root, true),
            "Usage:\n  tool [flags]\n  tool [command]\n\n"
            "Available Commands:\n  sub         A sub\n\n"
            "Flags:\n  -h, --help   help for tool\n\n"
            "Exit status:\n  0  done\n\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

// Asking for the help flag makes no difference, since HelpText never gets to the usage block for
// such a command. The blank line after the text is still written.
TEST(UsageTest, ALeafWithoutHandlerShowsOnlyItsText) {
  Command root({.use = "tool"});
  Command& topic = root.AddCommand({.use = "topic", .short_text = "About things"});
  EXPECT_EQ(HelpText(topic, true), "About things\n\n");
}

}  // namespace
}  // namespace qel::cli
