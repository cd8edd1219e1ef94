/*
 * Checks completion answers from end to end, by sending requests through Run on the kit tree and
 * comparing the exact output, directive line included. Ask puts the request command before the
 * words and also expects status 0, no error output and no handler call. The tests cover the kinds
 * of word, the request without descriptions, and where the request command is recognized.
 */
#include "cli/complete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cli/test-util.h"

namespace qel::cli {
namespace {

using Words = std::vector<std::string>;

// The answer of `kit __complete WORDS...` on the kit tree, through Run.
std::string Ask(Words words, std::string_view request = kCompleteCommand) {
  words.insert(words.begin(), std::string(request));
  test::KitRun run = test::RunKit(words);
  EXPECT_TRUE(run.result && *run.result == 0);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.call) << "the request ran a handler";
  return run.out;
}

// Sorted by name, with the built-in commands mixed in among the tree's own.
const std::string kRootCandidates =
    "add\tAdds a note\n"
    "completion\tGenerate the autocompletion script for the specified shell\n"
    "help\tHelp about any command\n"
    "show\tShows the notes\n:0\n";

TEST(CompleteTest, AnswersEachKindOfWord) {
  // Each row holds the words after the request command, the last being the current one, and the
  // full answer. Some rows fix finer rules. In "add --tag=o --ta" the flag counts as given
  // although "o" is none of its values. In "--title x add --tag" the root does not know --title,
  // so "x" is taken as its value and "add" is still found. "plain" before "json" shows that flag
  // values are not sorted, unlike flags and subcommands.
  const std::pair<Words, std::string> cases[] = {
      {{""}, kRootCandidates},
      {{}, kRootCandidates},
      {{"ad"}, "add\tAdds a note\n:0\n"},
      {{"pu"}, ":0\n"},  // hidden
      {{"x"}, ":0\n"},
      {{"ad", ""}, ":0\n"},  // under an unknown command: nothing
      {{"completion", ""},
       "bash\tGenerate the autocompletion script for bash\n"
       "fish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\n"
       "zsh\tGenerate the autocompletion script for zsh\n:0\n"},
      {{"completion", "bash", ""}, ":0\n"},
      {{"completion", "bash", "-"},
       "--help\thelp for bash\n-h\thelp for bash\n"
       "--no-descriptions\tdisable completion descriptions\n:0\n"},
      {{"help", "com"},
       "completion\tGenerate the autocompletion script for the specified shell\n:0\n"},
      {{"help", "completion", "z"}, "zsh\tGenerate the autocompletion script for zsh\n:0\n"},
      {{"add", "--tag", ""}, "home\ninbox\nwork\n:0\n"},
      {{"--tag", ""}, ":0\n"},  // the root has no --tag
      {{"add", "--tag", "wo"}, "work\n:0\n"},
      {{"add", "--tag=h"}, "--tag=home\n:0\n"},
      {{"add", "--tag=", "x"}, ":1\n"},  // a positional word of add: file names
      {{"add", "--from", ""}, ":1\n"},
      {{"add", "--from="}, ":1\n"},
      {{"add", "--title", ""}, ":0\n"},
      {{"add", "--t"}, "--tag\tThe `label` to file it under\n--title\tThe note's title\n:0\n"},
      {{"add", "--title", "x", "--t"}, "--tag\tThe `label` to file it under\n:0\n"},
      {{"add", "--tag=o", "--ta"}, ":0\n"},
      {{"add", "--pin", "--p"}, ":0\n"},
      {{"add", "-"},
       "--from\tRead the text from a file\n--help\thelp for add\n-h\thelp for add\n"
       "--pin\tKeep it at the top\n--tag\tThe `label` to file it under\n"
       "--title\tThe note's title\n:0\n"},
      {{"add", "--", "--t"}, ":1\n"},
      {{"--title", "x", "add", "--tag", ""}, "home\ninbox\nwork\n:0\n"},
      {{"show", ""}, ":1\n"},
      {{"show", "--format", ""}, "plain\njson\n:0\n"},
      {{"purge", ""}, ":0\n"},  // takes no arguments
  };
  for (const auto& [words, want] : cases) {
    // The words are printed on failure, since the rows share this one check.
    EXPECT_EQ(Ask(words), want) << ::testing::PrintToString(words);
  }
}

TEST(CompleteTest, LeavesDescriptionsOutOnRequest) {
  EXPECT_EQ(Ask({""}, kCompleteNoDescCommand), "add\ncompletion\nhelp\nshow\n:0\n");
  EXPECT_EQ(Ask({"add", "--t"}, kCompleteNoDescCommand), "--tag\n--title\n:0\n");
}

TEST(CompleteTest, TheRequestCommandIsFoundOnlyAsTheFirstWord) {
  // After "add" the request name is an ordinary argument, so the handler runs and receives it.
  test::KitRun run = test::RunKit({"add", "__complete", "x"});
  ASSERT_TRUE(run.call);
  EXPECT_EQ(run.call->args, (Words{"__complete", "x"}));
  // A request with no words at all is answered like one with an empty current word.
  EXPECT_EQ(test::RunKit({"__complete"}).out, kRootCandidates);
  EXPECT_EQ(test::RunKit({"help"}).out.find("__complete"), std::string::npos);
}

}  // namespace
}  // namespace qel::cli
