/*
 * Checks command lookup against the kit tree extended with the built-in commands. Tables of cases
 * take the two word helpers alone first, then Locate over whole argument lists, and finally the
 * suggestions and the error built from Locate's result. Nothing here runs a command, so the tree's
 * handler is a stub returning 0. A failing table row prints its input.
 */
#include "cli/locate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/builtins.h"
#include "testing/cli/kit-tree.h"

namespace qel::cli {
namespace {

using Words = std::vector<std::string>;

class LocateTest : public ::testing::Test {
 protected:
  LocateTest() : root_(test::KitTree([](const Call&) { return 0; })) { AddBuiltinCommands(*root_); }
  std::unique_ptr<Command> root_;
};

TEST_F(LocateTest, CollectsCommandWordsSkippingFlagValues) {
  const std::pair<Words, Words> cases[] = {
      {{}, {}},
      {{"add"}, {"add"}},
      {{"--title", "x", "add"}, {"add"}},
      {{"--title", "add", "add"}, {"add"}},
      {{"--help", "add"}, {}},  // at most one argument after a flag: stop
      {{"-h", "add"}, {}},
      {{"--help", "add", "x"}, {"x"}},
      {{"--title=x", "add"}, {"add"}},
      {{"-hh", "add"}, {"add"}},                   // not two characters: no value taken
      {{"-", "", "a", "b"}, {"-", "", "a", "b"}},  // positional, as flag parsing takes them
      {{"a", "--", "b"}, {"a"}},
      {{"--", "add"}, {}},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(CommandWords(args, *root_), want) << ::testing::PrintToString(args);
  }
}

TEST_F(LocateTest, KnowsTheBoolFlagsOfTheCommandWalked) {
  Command& add = *root_->FindCommand("add");
  EXPECT_EQ(CommandWords(Words{"--pin", "x"}, add), Words{"x"});
  // The root does not declare --pin, so here the flag swallows "x" and leaves "y"; under `add`,
  // which has it as a bool, "x" is a word.
  EXPECT_EQ(CommandWords(Words{"--pin", "x", "y"}, *root_), Words{"y"});
  Command& bash = *root_->FindCommand("completion")->FindCommand("bash");
  EXPECT_EQ(CommandWords(Words{"--no-descriptions", "x"}, bash), Words{"x"});
  // Unknown to the root, the flag counts as taking a value; with only one argument behind it the
  // walk stops, so not even "x" is collected.
  EXPECT_EQ(CommandWords(Words{"--no-descriptions", "x"}, *root_), Words{});
}

TEST_F(LocateTest, RemovesOnlyTheFirstNamingOfTheCommand) {
  // The word is matched only where CommandWords would read it: a copy that is a flag's value or
  // follows "--" stays.
  const std::tuple<Words, std::string, Words> cases[] = {
      {{"add", "add"}, "add", {"add"}},
      {{"--title", "add", "add"}, "add", {"--title", "add"}},
      {{"--title", "x", "add", "--tag", "o"}, "add", {"--title", "x", "--tag", "o"}},
      {{"--", "add"}, "add", {"--", "add"}},
      {{"a", "--", "add"}, "add", {"a", "--", "add"}},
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
  // In the last row the empty first word names nothing, so the walk ends at the root although
  // "add" follows. A difference in case, as in "ADD", ends it too.
  const Case cases[] = {
      {{}, "kit", {}},
      {{"add", "--title", "x"}, "kit add", {"--title", "x"}},
      {{"--title", "x", "add"}, "kit add", {"--title", "x"}},
      {{"--title", "add", "add"}, "kit add", {"--title", "add"}},
      {{"--help", "add"}, "kit", {"--help", "add"}},
      {{"ad"}, "kit", {"ad"}},
      {{"completion", "bash", "x"}, "kit completion bash", {"x"}},
      {{"completion", "foo"}, "kit completion", {"foo"}},
      {{"add", "completion"}, "kit add", {"completion"}},
      {{"ADD"}, "kit", {"ADD"}},
      {{"purge"}, "kit purge", {}},  // hidden, yet found
      {{"", "add"}, "kit", {"", "add"}},
  };
  for (const Case& c : cases) {
    Located at = Locate(*root_, c.args);
    EXPECT_EQ(at.command->path(), c.path) << ::testing::PrintToString(c.args);
    EXPECT_EQ(at.args, c.left) << ::testing::PrintToString(c.args);
  }
}

TEST_F(LocateTest, SuggestsNearNamesAndPrefixesButNeitherHelpNorHiddenOnes) {
  // Two edits is the limit: "sohw" reaches "show" by two substitutions, while "addxyz" is three
  // deletions from "add". The prefix rule works one way only, the name beginning with the typed
  // word. "help" and "purg" yield nothing because the commands they are near do not count as
  // available.
  const std::pair<std::string, Words> cases[] = {
      {"ad", {"add"}},
      {"ADD", {"add"}},
      {"a", {"add"}},
      {"sho", {"show"}},
      {"shwo", {"show"}},
      {"sohw", {"show"}},
      {"comp", {"completion"}},
      {"c", {"completion"}},
      {"", {"add", "show", "completion"}},
      {"hlep", {}},
      {"help", {}},
      {"purg", {}},
      {"x", {}},
      {"addxyz", {}},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(Suggestions(*root_, word), want) << word;
}

TEST_F(LocateTest, RejectsUnknownWordsUnderTheRootOnly) {
  // An empty text stands for no error: "add x" gets it since Locate has left the root, "--help x"
  // since no command word remains.
  const std::pair<Words, std::string> cases[] = {
      {{"ad"}, "unknown command \"ad\" for \"kit\"\n\nDid you mean this?\n\tadd\n"},
      {{"hlep"}, "unknown command \"hlep\" for \"kit\""},
      {{"--title", "x", "q\"z"}, "unknown command \"q\\\"z\" for \"kit\""},
      {{""}, "unknown command \"\" for \"kit\"\n\nDid you mean this?\n\tadd\n\tshow\n\tcompletion\n"},
      {{"-", "add"}, "unknown command \"-\" for \"kit\""},
      {{"add", "x"}, ""},
      {{"completion", "x"}, ""},
      {{"--help", "x"}, ""},
      {{"--", "x"}, ""},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(UnknownCommandError(Locate(*root_, args)).text(), want)
        << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace qel::cli
