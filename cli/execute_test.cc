#include "cli/execute.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/completion-scripts.h"
#include "cli/demo-tree.h"
#include "cli/test-util.h"

namespace qel::cli {
namespace {

using test::Golden;
using test::RunDemo;
using test::UsageOf;
using Words = std::vector<std::string>;

// What one run must print and return: `error` empty means the status `status`.
struct Expect {
  std::string out;
  std::string err;
  int status = 0;
  std::string error{};
};

void Check(const Words& args, const Expect& want) {
  SCOPED_TRACE(::testing::PrintToString(args));
  test::DemoRun run = RunDemo(args);
  EXPECT_EQ(run.out, want.out);
  EXPECT_EQ(run.err, want.err);
  if (want.error.empty()) {
    ASSERT_TRUE(run.result) << run.result.error().text();
    EXPECT_EQ(*run.result, want.status);
  } else {
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().text(), want.error);
  }
}

Expect Help(const std::string& golden) { return Expect{Golden(golden), ""}; }

// A flag error of the command whose help is `golden`.
Expect FlagError(const std::string& message, const std::string& golden) {
  return Expect{"", "Error: " + message + "\n" + UsageOf(Golden(golden)) + "\n", 0, message};
}

Expect UnknownCommand(const std::string& message) {
  return Expect{"", "Error: " + message + "\nRun 'qel-cli --help' for usage.\n", 0, message};
}

TEST(RunTest, ShowsHelpOnStandardOutput) {
  const std::pair<Words, std::string> cases[] = {
      {{}, "root-help.txt"},
      {{"help"}, "root-help.txt"},
      {{"--help"}, "root-help.txt"},
      {{"-h"}, "root-help.txt"},
      {{"--help", "generate"}, "root-help.txt"},  // the flag hides the word from the walk
      {{"-h", "generate"}, "root-help.txt"},
      {{"--", "generate"}, "root-help.txt"},
      {{"generate", "--help"}, "generate-help.txt"},
      {{"generate", "-h"}, "generate-help.txt"},
      {{"generate", "-hh"}, "generate-help.txt"},
      {{"generate", "--help=true"}, "generate-help.txt"},
      {{"generate", "--api", "launch-experiment", "--help"}, "generate-help.txt"},
      {{"--api", "x", "generate", "-h"}, "generate-help.txt"},
      {{"generate", "-h", "--api", "x", "word"}, "generate-help.txt"},
      {{"help", "generate"}, "generate-help.txt"},
      {{"help", "generate", "extra"}, "generate-help.txt"},
      {{"help", "help"}, "help-help.txt"},
      {{"help", "--help"}, "help-help.txt"},
      {{"help", "-h", "generate"}, "help-help.txt"},
      {{"completion"}, "completion-help.txt"},
      {{"completion", "foo"}, "completion-help.txt"},
      {{"completion", "--help"}, "completion-help.txt"},
      {{"help", "completion"}, "completion-help.txt"},
      {{"completion", "bash", "--help"}, "completion-bash-help.txt"},
      {{"completion", "bash", "extra", "-h"}, "completion-bash-help.txt"},
      {{"help", "completion", "bash"}, "completion-bash-help.txt"},
  };
  for (const auto& [args, golden] : cases) Check(args, Help(golden));
}

TEST(RunTest, ReportsAnUnknownHelpTopicOnStandardErrorWithStatusZero) {
  Check({"help", "foo", "bar"}, Expect{"", Golden("help-unknown-topic.txt")});
  std::string golden = Golden("help-unknown-topic.txt");
  std::string usage = golden.substr(golden.find('\n') + 1);
  Check({"help", "gen"}, Expect{"", "Unknown help topic [`gen`]\n" + usage});
  Check({"help", "a`b", "x\ny"}, Expect{"", "Unknown help topic [\"a`b\" \"x\\ny\"]\n" + usage});
  // The topic's words are walked like a command line: "-x" hides "gen" as its value.
  Check({"help", "--", "-x", "gen"}, Help("root-help.txt"));
}

TEST(RunTest, ReportsUnknownCommandsWithSuggestions) {
  const std::string did_you_mean = "\n\nDid you mean this?\n\tgenerate\n";
  Check({"gen"}, UnknownCommand("unknown command \"gen\" for \"qel-cli\"" + did_you_mean));
  EXPECT_EQ(RunDemo({"gen"}).err, Golden("unknown-command-gen.txt"));
  Check({"GENERATE"},
        UnknownCommand("unknown command \"GENERATE\" for \"qel-cli\"" + did_you_mean));
  Check({"--api", "x", "genrate", "--help"},
        UnknownCommand("unknown command \"genrate\" for \"qel-cli\"" + did_you_mean));
  Check({"compl"}, UnknownCommand("unknown command \"compl\" for \"qel-cli\"\n\nDid you mean "
                                  "this?\n\tcompletion\n"));
  Check({"hlep"}, UnknownCommand("unknown command \"hlep\" for \"qel-cli\""));
  Check({"caf\xc3\xa9\t\x01"},
        UnknownCommand("unknown command \"caf\xc3\xa9\\t\\x01\" for \"qel-cli\""));
  Check({"--help", "x", "y"}, UnknownCommand("unknown command \"y\" for \"qel-cli\""));
}

TEST(RunTest, ReportsFlagErrorsWithTheCommandsUsage) {
  const std::tuple<Words, std::string, std::string> cases[] = {
      {{"--version"}, "unknown flag: --version", "root-help.txt"},
      {{"-v"}, "unknown shorthand flag: 'v' in -v", "root-help.txt"},
      {{"--api", "x"}, "unknown flag: --api", "root-help.txt"},
      {{"generate", "--bogus"}, "unknown flag: --bogus", "generate-help.txt"},
      {{"generate", "--bogus=1", "--help"}, "unknown flag: --bogus", "generate-help.txt"},
      {{"generate", "--help", "--bogus"}, "unknown flag: --bogus", "generate-help.txt"},
      {{"generate", "--API", "x"}, "unknown flag: --API", "generate-help.txt"},
      {{"generate", "--ap", "x"}, "unknown flag: --ap", "generate-help.txt"},
      {{"generate", "--api"}, "flag needs an argument: --api", "generate-help.txt"},
      {{"generate", "-xyz"}, "unknown shorthand flag: 'x' in -xyz", "generate-help.txt"},
      {{"generate", "-hx"}, "unknown shorthand flag: 'x' in -x", "generate-help.txt"},
      {{"generate", "---x"}, "unknown flag: ---x", "generate-help.txt"},
      {{"generate", "--=x"}, "unknown flag: --", "generate-help.txt"},
      {{"generate", "--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax",
       "generate-help.txt"},
      {{"help", "--bogus"}, "unknown flag: --bogus", "help-help.txt"},
      {{"completion", "--bogus"}, "unknown flag: --bogus", "completion-help.txt"},
      {{"completion", "bash", "--no-descriptions=2"},
       "invalid argument \"2\" for \"--no-descriptions\" flag: strconv.ParseBool: parsing \"2\": "
       "invalid syntax",
       "completion-bash-help.txt"},
      {{"completion", "bash", "extra"},
       "unknown command \"extra\" for \"qel-cli completion bash\"",
       "completion-bash-help.txt"},
      {{"completion", "bash", "--", "--x"},
       "unknown command \"--x\" for \"qel-cli completion bash\"",
       "completion-bash-help.txt"},
  };
  for (const auto& [args, message, golden] : cases) Check(args, FlagError(message, golden));
}

struct HandlerCase {
  Words args;
  std::vector<std::pair<std::string, std::string>> given;
  Words positional{};
};

TEST(RunTest, FindsTheCommandBeforeParsingItsFlags) {
  const HandlerCase cases[] = {
      {{"generate"}, {}, {}},
      {{"--api", "x", "generate"}, {{"api", "x"}}, {}},
      {{"--api", "generate", "generate"}, {{"api", "generate"}}, {}},
      {{"generate", "generate"}, {}, {"generate"}},
      {{"generate", "--api", "a", "--api", "b"}, {{"api", "b"}}, {}},
      {{"generate", "--", "--api", "x"}, {}, {"--api", "x"}},
      {{"generate", "w1", "--api=a=b", "w2", "-", ""}, {{"api", "a=b"}}, {"w1", "w2", "-", ""}},
      {{"generate", "--api", "--help"}, {{"api", "--help"}}, {}},
      {{"generate", "--api", "-h", "--org-id="}, {{"api", "-h"}, {"org-id", ""}}, {}},
      {{"generate", "--help=false", "--delay", "5"}, {{"delay", "5"}}, {}},
      {{"-h=false", "generate"}, {}, {}},
      {{"--server", "s", "--api", "launch-experiment", "generate", "x"},
       {{"api", "launch-experiment"}, {"server", "s"}},
       {"x"}},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    test::DemoRun run = RunDemo(c.args);
    ASSERT_TRUE(run.result) << run.result.error().text();
    EXPECT_EQ(*run.result, 7);
    ASSERT_TRUE(run.generate);
    EXPECT_EQ(run.generate->given, c.given);
    EXPECT_EQ(run.generate->args, c.positional);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST(RunTest, HandlerSeesDefaultsAndWritesThroughTheIo) {
  auto root = demo::Tree([](const Call& call) {
    call.io.out.Write("org=" + call.flags.Text("org-id") +
                      " server-set=" + (call.flags.Changed("server") ? "yes" : "no") + "\n");
    call.io.err.Write("to err\n");
    return 3;
  });
  StringOutput out, err;
  Io io{out, err};
  Expected<int> status = cli::Run(*root, Words{"generate"}, io);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 3);
  EXPECT_EQ(out.text(), "org=default server-set=no\n");
  EXPECT_EQ(err.text(), "to err\n");
}

TEST(RunTest, PrintsTheCompletionScripts) {
  Check({"completion", "bash"}, Expect{BashCompletionScript("qel-cli", true), ""});
  Check({"completion", "zsh", "--no-descriptions"},
        Expect{ZshCompletionScript("qel-cli", false), ""});
  // Before "fish" is found, the walk takes it for the value of a flag unknown to `completion`.
  Check({"completion", "--no-descriptions", "fish"},
        FlagError("unknown flag: --no-descriptions", "completion-help.txt"));
  Check({"completion", "powershell"}, Expect{PowerShellCompletionScript("qel-cli", true), ""});
}

TEST(RunTest, AddsTheLayersCommandsOnceAcrossRuns) {
  auto root = demo::Tree([](const Call&) { return 0; });
  for (int i = 0; i < 2; ++i) {
    StringOutput out, err;
    Io io{out, err};
    ASSERT_TRUE(cli::Run(*root, Words{}, io));
    EXPECT_EQ(out.text(), Golden("root-help.txt"));
  }
  EXPECT_EQ(root->commands().size(), 3u);
}

TEST(RunTest, GivesARootWithoutSubcommandsNoLayerCommands) {
  Words seen;
  Command root({.use = "solo", .short_text = "Alone", .handler = [&seen](const Call& call) {
                  seen.assign(call.args.begin(), call.args.end());
                  return 0;
                }});
  StringOutput out, err;
  Io io{out, err};
  ASSERT_TRUE(cli::Run(root, Words{"help", "completion"}, io));
  EXPECT_EQ(seen, (Words{"help", "completion"}));
  EXPECT_TRUE(root.commands().empty());
  ASSERT_TRUE(cli::Run(root, Words{"--help"}, io));
  EXPECT_EQ(out.text(),
            "Alone\n\nUsage:\n  solo [flags]\n\nFlags:\n  -h, --help   help for solo\n");
}

TEST(RunTest, RejectsBadDeclarationsBeforeLookingAtArguments) {
  const std::pair<std::function<void(Command&)>, std::string> cases[] = {
      {[](Command& c) { c.AddFlag(TextFlag{.name = "x"}).AddFlag(BoolFlag{.name = "x"}); },
       "flag \"x\" declared twice on \"tool sub\""},
      {[](Command& c) { c.AddFlag(BoolFlag{.name = "help"}); },
       "flag \"help\" is the layer's own on \"tool sub\""},
      {[](Command& c) { c.AddFlag(TextFlag{.name = ""}); }, "bad flag name \"\" on \"tool sub\""},
      {[](Command& c) { c.AddFlag(TextFlag{.name = "-x"}); },
       "bad flag name \"-x\" on \"tool sub\""},
      {[](Command& c) { c.AddFlag(TextFlag{.name = "a=b"}); },
       "bad flag name \"a=b\" on \"tool sub\""},
      {[](Command& c) { c.AddCommand({.use = " "}); }, "command without a name under \"tool sub\""},
  };
  for (const auto& [declare, want] : cases) {
    Command root({.use = "tool"});
    declare(root.AddCommand({.use = "sub"}));
    StringOutput out, err;
    Io io{out, err};
    Expected<int> status = cli::Run(root, Words{"sub"}, io);
    ASSERT_FALSE(status) << want;
    EXPECT_EQ(status.error().text(), want);
    EXPECT_EQ(out.text() + err.text(), "");
  }
}

TEST(ArgsOfTest, DropsTheProgramName) {
  const char* argv[] = {"prog", "a", "", "--b"};
  EXPECT_EQ(ArgsOf(4, argv), (Words{"a", "", "--b"}));
  EXPECT_EQ(ArgsOf(1, argv), Words{});
}

}  // namespace
}  // namespace qel::cli
