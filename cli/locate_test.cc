#include "cli/locate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/builtins.h"
#include "cli/demo-tree.h"

namespace qel::cli {
namespace {

using Words = std::vector<std::string>;

class LocateTest : public ::testing::Test {
 protected:
  LocateTest() : root_(demo::Tree([](const Call&) { return 0; })) { AddBuiltinCommands(*root_); }
  std::unique_ptr<Command> root_;
};

TEST_F(LocateTest, CollectsCommandWordsSkippingFlagValues) {
  const std::pair<Words, Words> cases[] = {
      {{}, {}},
      {{"generate"}, {"generate"}},
      {{"--api", "x", "generate"}, {"generate"}},
      {{"--api", "generate", "generate"}, {"generate"}},
      {{"--help", "generate"}, {}},  // at most one argument after a flag: stop
      {{"-h", "generate"}, {}},
      {{"--help", "generate", "x"}, {"x"}},
      {{"--api=x", "generate"}, {"generate"}},
      {{"-hh", "generate"}, {"generate"}},  // not two characters: no value taken
      {{"-", "", "a", "b"}, {"-", "", "a", "b"}},  // positional, as flag parsing takes them
      {{"a", "--", "b"}, {"a"}},
      {{"--", "generate"}, {}},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(CommandWords(args, *root_), want) << ::testing::PrintToString(args);
  }
}

TEST_F(LocateTest, KnowsTheBoolFlagsOfTheCommandWalked) {
  Command& bash = *root_->FindCommand("completion")->FindCommand("bash");
  EXPECT_EQ(CommandWords(Words{"--no-descriptions", "x"}, bash), Words{"x"});
  EXPECT_EQ(CommandWords(Words{"--no-descriptions", "x"}, *root_), Words{});
}

TEST_F(LocateTest, RemovesOnlyTheFirstNamingOfTheCommand) {
  const std::tuple<Words, std::string, Words> cases[] = {
      {{"generate", "generate"}, "generate", {"generate"}},
      {{"--api", "generate", "generate"}, "generate", {"--api", "generate"}},
      {{"--api", "x", "generate", "--org-id", "o"}, "generate", {"--api", "x", "--org-id", "o"}},
      {{"--", "generate"}, "generate", {"--", "generate"}},
      {{"a", "--", "generate"}, "generate", {"a", "--", "generate"}},
  };
  for (const auto& [args, word, want] : cases) {
    EXPECT_EQ(ArgsWithout(args, word, *root_), want) << ::testing::PrintToString(args);
  }
}

TEST_F(LocateTest, WalksDownAsFarAsTheWordsNameCommands) {
  struct Case {
    Words args;
    std::string path;
    Words left;
  };
  const Case cases[] = {
      {{}, "qel-cli", {}},
      {{"generate", "--api", "x"}, "qel-cli generate", {"--api", "x"}},
      {{"--api", "x", "generate"}, "qel-cli generate", {"--api", "x"}},
      {{"--api", "generate", "generate"}, "qel-cli generate", {"--api", "generate"}},
      {{"--help", "generate"}, "qel-cli", {"--help", "generate"}},
      {{"gen"}, "qel-cli", {"gen"}},
      {{"completion", "bash", "x"}, "qel-cli completion bash", {"x"}},
      {{"completion", "foo"}, "qel-cli completion", {"foo"}},
      {{"generate", "completion"}, "qel-cli generate", {"completion"}},
      {{"GENERATE"}, "qel-cli", {"GENERATE"}},
  };
  for (const Case& c : cases) {
    Located at = Locate(*root_, c.args);
    EXPECT_EQ(at.command->path(), c.path) << ::testing::PrintToString(c.args);
    EXPECT_EQ(at.args, c.left) << ::testing::PrintToString(c.args);
  }
}

TEST_F(LocateTest, SuggestsNearNamesAndPrefixesButNeverHelp) {
  const std::pair<std::string, Words> cases[] = {
      {"gen", {"generate"}},
      {"GENERATE", {"generate"}},
      {"generat", {"generate"}},
      {"genrate", {"generate"}},
      {"gneerate", {"generate"}},
      {"comp", {"completion"}},
      {"c", {"completion"}},
      {"", {"generate", "completion"}},
      {"hlep", {}},
      {"help", {}},
      {"x", {}},
      {"generatexyz", {}},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(Suggestions(*root_, word), want) << word;
}

TEST_F(LocateTest, RejectsUnknownWordsUnderTheRootOnly) {
  const std::pair<Words, std::string> cases[] = {
      {{"gen"}, "unknown command \"gen\" for \"qel-cli\"\n\nDid you mean this?\n\tgenerate\n"},
      {{"hlep"}, "unknown command \"hlep\" for \"qel-cli\""},
      {{"--api", "x", "a\"b"}, "unknown command \"a\\\"b\" for \"qel-cli\""},
      {{"generate", "x"}, ""},
      {{"completion", "x"}, ""},
      {{"--help", "x"}, ""},
      {{"--", "x"}, ""},
      {{""}, "unknown command \"\" for \"qel-cli\"\n\nDid you mean this?\n\tgenerate\n"
             "\tcompletion\n"},
      {{"-", "generate"}, "unknown command \"-\" for \"qel-cli\""},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(UnknownCommandError(Locate(*root_, args)).text(), want)
        << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace qel::cli
