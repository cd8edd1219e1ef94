#include "cli/complete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/test-util.h"

namespace qel::cli {
namespace {

using Words = std::vector<std::string>;

// The answer of `qel-cli __complete WORDS...` on the demo tree, through Run.
std::string Ask(Words words, std::string_view request = kCompleteCommand) {
  words.insert(words.begin(), std::string(request));
  test::DemoRun run = test::RunDemo(words);
  EXPECT_TRUE(run.result && *run.result == 0);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.generate) << "the request ran the handler";
  return run.out;
}

TEST(CompleteTest, AnswersEachKindOfWord) {
  const std::pair<Words, std::string> cases[] = {
      {{""},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "generate\tLaunches Chaos Experiment Workflow\n"
       "help\tHelp about any command\n:0\n"},
      {{"gen"}, "generate\tLaunches Chaos Experiment Workflow\n:0\n"},
      {{"x"}, ":0\n"},
      {{"gen", ""}, ":0\n"},  // under an unknown command: nothing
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
      {{"generate", "--api", ""},
       "launch-experiment\nmonitor-experiment\nvalidate-resilience-score\n:0\n"},
      {{"--api", ""}, ":0\n"},  // the root has no --api
      {{"generate", "--api", "mon"}, "monitor-experiment\n:0\n"},
      {{"generate", "--api=v"}, "--api=validate-resilience-score\n:0\n"},
      {{"generate", "--api=", "x"}, ":1\n"},  // a positional word of generate: file names
      {{"generate", "--config", ""}, ":1\n"},
      {{"generate", "--file-name="}, ":1\n"},
      {{"generate", "--output", "a"}, ":1\n"},
      {{"generate", "--account-id", ""}, ":0\n"},
      {{"generate", "--ap"}, "--api\tSet the name of target api\n--api-key\tSet the api key\n:0\n"},
      {{"generate", "--api", "x", "--ap"}, "--api-key\tSet the api key\n:0\n"},
      {{"generate", "--org-id=o", "--or"}, ":0\n"},
      {{"generate", "-"},
       "--account-id\tSet the account id\n--api\tSet the name of target api\n"
       "--api-key\tSet the api key\n--config\tPath to the JSON config file\n"
       "--delay\tThe delay provided for multiple iteration\n"
       "--file-name\tThe target file name which contains the API command\n"
       "--help\thelp for generate\n-h\thelp for generate\n"
       "--notify-id\tSet the notifyID id\n--org-id\tSet the organisation id\n"
       "--output\tTo store the JSON output in a File\n--project-id\tSet the qel project id\n"
       "--server\tTo provide the server url\n"
       "--timeout\tThe timeout provided for multiple iteration\n"
       "--workflow-id\tSet the workflow id\n:0\n"},
      {{"generate", "--", "--ap"}, ":1\n"},
      {{"--api", "x", "generate", "--api", ""},
       "launch-experiment\nmonitor-experiment\nvalidate-resilience-score\n:0\n"},
      {{},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "generate\tLaunches Chaos Experiment Workflow\n"
       "help\tHelp about any command\n:0\n"},
  };
  for (const auto& [words, want] : cases) {
    EXPECT_EQ(Ask(words), want) << ::testing::PrintToString(words);
  }
}

TEST(CompleteTest, LeavesDescriptionsOutOnRequest) {
  EXPECT_EQ(Ask({""}, kCompleteNoDescCommand), "completion\ngenerate\nhelp\n:0\n");
  EXPECT_EQ(Ask({"generate", "--ap"}, kCompleteNoDescCommand), "--api\n--api-key\n:0\n");
}

TEST(CompleteTest, TheRequestCommandIsFoundOnlyAsTheFirstWord) {
  test::DemoRun run = test::RunDemo({"generate", "__complete", "x"});
  ASSERT_TRUE(run.generate);
  EXPECT_EQ(run.generate->args, (Words{"__complete", "x"}));
  test::DemoRun help = test::RunDemo({"__complete"});
  EXPECT_EQ(help.out,
            "completion\tGenerate the autocompletion script for the specified shell\n"
            "generate\tLaunches Chaos Experiment Workflow\n"
            "help\tHelp about any command\n:0\n");
  EXPECT_EQ(test::RunDemo({"help"}).out.find("__complete"), std::string::npos);
}

}  // namespace
}  // namespace qel::cli
