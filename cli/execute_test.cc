/*
 * Runs whole command lines through Run and compares the exact output, error text and status. The
 * first tests are tables of argument lists on the shared kit tree: Help, FlagError and
 * UnknownCommand build the expected result, and Check runs the line and compares. Usage blocks are
 * cut out of the help golden files, so a change to a help file also changes what the flag errors
 * expect. Later tests build their own trees, to look at repeated runs, a root without subcommands,
 * a root with its own handler, and faulty declarations.
 */
#include "cli/execute.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/completion-scripts.h"
#include "testing/cli/kit-tree.h"
#include "testing/cli/test-util.h"

namespace qel::cli {
namespace {

using test::Golden;
using test::RunKit;
using test::UsageOf;
using Words = std::vector<std::string>;

// What one run must print and return: `error` empty means the status `status`.
struct Expect {
  std::string out;
  std::string err;
  // Compared only when `error` is empty; the error helpers below pass 0 just to reach the next
  // field.
  int status = 0;
  std::string error{};
};

// Serves lines that must end without a kit handler running, such as help, errors and completion
// scripts. A failed ASSERT leaves this function only, so the calling test goes on with its next
// row, and the trace names the row that failed.
void Check(const Words& args, const Expect& want) {
  SCOPED_TRACE(::testing::PrintToString(args));
  test::KitRun run = RunKit(args);
  EXPECT_EQ(run.out, want.out);
  EXPECT_EQ(run.err, want.err);
  if (want.error.empty()) {
    // Must be an ASSERT, because the next line reads the value, which is there only on success.
    ASSERT_TRUE(run.result) << run.result.error().text();
    EXPECT_EQ(*run.result, want.status);
  } else {
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().text(), want.error);
  }
  EXPECT_FALSE(run.call) << "a handler ran";
}

// Help counts as success: everything is on standard output, and the status keeps its default of 0.
Expect Help(const std::string& golden) { return Expect{Golden(golden), ""}; }

// A flag error of the command whose help is `golden`.
Expect FlagError(const std::string& message, const std::string& golden) {
  // The message is expected twice, inside the report on standard error and alone as the returned
  // error's text. The final newline leaves a blank line after the usage block.
  return Expect{"", "Error: " + message + "\n" + UsageOf(Golden(golden)) + "\n", 0, message};
}

// `message` includes any suggestions, so the returned error carries them too, not just the printed
// report.
Expect UnknownCommand(const std::string& message) {
  return Expect{"", "Error: " + message + "\nRun 'kit --help' for usage.\n", 0, message};
}

TEST(RunTest, ShowsHelpOnStandardOutput) {
  // The rows cover three ways to reach help: the help flag, the help command, and a command
  // without a handler, such as the root or "completion". "-hh" is the short flag given twice in
  // one word. In "completion bash extra -h" the stray word is not refused, because Run looks at
  // the help flag before it looks at positional arguments. In "-- add" the walk stops at "--", so
  // the root is the command found.
  const std::pair<Words, std::string> cases[] = {
      {{}, "root-help.txt"},
      {{"help"}, "root-help.txt"},
      {{"--help"}, "root-help.txt"},
      {{"-h"}, "root-help.txt"},
      {{"--help", "add"}, "root-help.txt"},  // the flag hides the word from the walk
      {{"-h", "add"}, "root-help.txt"},
      {{"--", "add"}, "root-help.txt"},
      {{"add", "--help"}, "add-help.txt"},
      {{"add", "-h"}, "add-help.txt"},
      {{"add", "-hh"}, "add-help.txt"},
      {{"add", "--help=true"}, "add-help.txt"},
      {{"add", "--title", "milk", "--help"}, "add-help.txt"},
      {{"--title", "x", "add", "-h"}, "add-help.txt"},
      {{"add", "-h", "--title", "x", "word"}, "add-help.txt"},
      {{"help", "add"}, "add-help.txt"},
      {{"help", "add", "extra"}, "add-help.txt"},
      {{"show", "-h"}, "show-help.txt"},
      {{"help", "help"}, "help-help.txt"},
      {{"help", "--help"}, "help-help.txt"},
      {{"help", "-h", "add"}, "help-help.txt"},
      {{"completion"}, "completion-help.txt"},
      {{"completion", "foo"}, "completion-help.txt"},
      {{"completion", "--help"}, "completion-help.txt"},
      {{"help", "completion"}, "completion-help.txt"},
      {{"completion", "bash", "--help"}, "completion-bash-help.txt"},
      {{"completion", "bash", "extra", "-h"}, "completion-bash-help.txt"},
      {{"help", "completion", "bash"}, "completion-bash-help.txt"},
  };
  for (const auto& [args, golden] : cases) Check(args, Help(golden));
  // A hidden command is left out of lists, yet shows its help when named.
  const std::string purge = "Removes every note\n\nUsage:\n  kit purge [flags]\n\nFlags:\n"
                            "  -h, --help   help for purge\n";
  // Both ways of asking must give the same text, which is written out above instead of being read
  // from a golden file.
  Check({"purge", "--help"}, Expect{purge, ""});
  Check({"help", "purge"}, Expect{purge, ""});
}

TEST(RunTest, ReportsAnUnknownHelpTopicOnStandardErrorWithStatusZero) {
  // An unknown topic is printed on standard error, yet Run returns status 0 and no error, unlike
  // an unknown command.
  Check({"help", "foo", "bar"}, Expect{"", Golden("help-unknown-topic.txt")});
  std::string golden = Golden("help-unknown-topic.txt");
  // Drops the first line, which names the topic, and keeps the usage part to reuse with other
  // topics.
  std::string usage = golden.substr(golden.find('\n') + 1);
  Check({"help", "ad"}, Expect{"", "Unknown help topic [`ad`]\n" + usage});
  Check({"help", ""}, Expect{"", "Unknown help topic [``]\n" + usage});
  // Words are normally shown between backticks. One that holds a backtick or a newline is shown in
  // double quotes instead, with the newline escaped.
  Check({"help", "a`b", "x\ny"}, Expect{"", "Unknown help topic [\"a`b\" \"x\\ny\"]\n" + usage});
  // The topic's words are walked like a command line: "-x" hides "ad" as its value.
  Check({"help", "--", "-x", "ad"}, Help("root-help.txt"));
}

TEST(RunTest, ReportsUnknownCommandsWithSuggestions) {
  // Each suggestion stands on its own line after a tab, as the empty word's three suggestions show
  // below.
  const std::string did_you_mean = "\n\nDid you mean this?\n\tadd\n";
  Check({"ad"}, UnknownCommand("unknown command \"ad\" for \"kit\"" + did_you_mean));
  // Compares the printed report with a stored file as well, so it doesn't rest only on the text
  // that UnknownCommand puts together.
  EXPECT_EQ(RunKit({"ad"}).err, Golden("unknown-command-ad.txt"));
  // Suggestions ignore case, but finding a command does not: "ADD" is still unknown.
  Check({"ADD"}, UnknownCommand("unknown command \"ADD\" for \"kit\"" + did_you_mean));
  // The walk skips "--title" and its value "x", which leaves "sho" as the first word. The help
  // flag doesn't rescue the line, because an unknown command is reported before flags are parsed.
  Check({"--title", "x", "sho", "--help"},
        UnknownCommand("unknown command \"sho\" for \"kit\"\n\nDid you mean this?\n\tshow\n"));
  Check({"compl"},
        UnknownCommand("unknown command \"compl\" for \"kit\"\n\nDid you mean this?\n\tcompletion\n"));
  // "help" is not suggested here, nor for the empty word below, which begins its name as well.
  Check({"hlep"}, UnknownCommand("unknown command \"hlep\" for \"kit\""));
  Check({"purg"}, UnknownCommand("unknown command \"purg\" for \"kit\""));  // hidden
  // The accented letter stays as it is, while the tab and the control character are shown as
  // escapes.
  Check({"caf\xc3\xa9\t\x01"},
        UnknownCommand("unknown command \"caf\xc3\xa9\\t\\x01\" for \"kit\""));
  // The walk takes "x" for the value of "--help", so "y" is the first word it tries as a command.
  Check({"--help", "x", "y"}, UnknownCommand("unknown command \"y\" for \"kit\""));
  // The empty word begins every name; "-" is a word, not a flag.
  Check({""}, UnknownCommand("unknown command \"\" for \"kit\"\n\nDid you mean this?\n\tadd\n"
                             "\tshow\n\tcompletion\n"));
  Check({"-", "add"}, UnknownCommand("unknown command \"-\" for \"kit\""));
}

TEST(RunTest, ReportsFlagErrorsWithTheCommandsUsage) {
  // With "--title x" and no command, the walk skips both words and the root is left to refuse the
  // flag. In "-hx" the "h" is used up first, so the message shows the rest as "-x". A short flag
  // is read as a whole UTF-8 character, not a byte, as the accented row shows. An error wins over
  // the help flag on either side of it. After "--", the word "--x" is a positional argument, so it
  // is refused as an unknown command and not as a flag.
  const std::tuple<Words, std::string, std::string> cases[] = {
      {{"--version"}, "unknown flag: --version", "root-help.txt"},
      {{"-v"}, "unknown shorthand flag: 'v' in -v", "root-help.txt"},
      {{"--title", "x"}, "unknown flag: --title", "root-help.txt"},
      {{"add", "--bogus"}, "unknown flag: --bogus", "add-help.txt"},
      {{"add", "--bogus=1", "--help"}, "unknown flag: --bogus", "add-help.txt"},
      {{"add", "--help", "--bogus"}, "unknown flag: --bogus", "add-help.txt"},
      {{"add", "--TITLE", "x"}, "unknown flag: --TITLE", "add-help.txt"},
      {{"add", "--tit", "x"}, "unknown flag: --tit", "add-help.txt"},
      {{"add", "--title"}, "flag needs an argument: --title", "add-help.txt"},
      {{"add", "-xyz"}, "unknown shorthand flag: 'x' in -xyz", "add-help.txt"},
      {{"add", "-hx"}, "unknown shorthand flag: 'x' in -x", "add-help.txt"},
      {{"add", "-\xc3\xa9x"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9x", "add-help.txt"},
      {{"add", "---x"}, "unknown flag: ---x", "add-help.txt"},
      {{"add", "--=x"}, "unknown flag: --", "add-help.txt"},
      {{"add", "--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax",
       "add-help.txt"},
      {{"add", "--pin=2"},
       "invalid argument \"2\" for \"--pin\" flag: strconv.ParseBool: parsing \"2\": "
       "invalid syntax",
       "add-help.txt"},
      {{"show", "--format"}, "flag needs an argument: --format", "show-help.txt"},
      {{"help", "--bogus"}, "unknown flag: --bogus", "help-help.txt"},
      {{"completion", "--bogus"}, "unknown flag: --bogus", "completion-help.txt"},
      {{"completion", "bash", "--no-descriptions=2"},
       "invalid argument \"2\" for \"--no-descriptions\" flag: strconv.ParseBool: parsing \"2\": "
       "invalid syntax",
       "completion-bash-help.txt"},
      {{"completion", "bash", "extra"}, "unknown command \"extra\" for \"kit completion bash\"",
       "completion-bash-help.txt"},
      {{"completion", "bash", "--", "--x"}, "unknown command \"--x\" for \"kit completion bash\"",
       "completion-bash-help.txt"},
  };
  for (const auto& [args, message, golden] : cases) Check(args, FlagError(message, golden));
  // The usage is spelled out here, since the helper would need a golden help file for the command.
  Check({"purge", "now"},
        Expect{"",
               "Error: unknown command \"now\" for \"kit purge\"\nUsage:\n  kit purge [flags]\n\n"
               "Flags:\n  -h, --help   help for purge\n\n",
               0, "unknown command \"now\" for \"kit purge\""});
}

// One line that must reach a handler, with what that handler should be given.
struct HandlerCase {
  Words args;
  std::string path;
  // Flags set on the command line, in an order that doesn't follow the typing: "--from f --title
  // t" gives title first. A repeated flag appears once with its last value, and the help flag is
  // left out even when given as "--help=false".
  std::vector<std::pair<std::string, std::string>> given;
  Words positional{};
};

TEST(RunTest, FindsTheCommandBeforeParsingItsFlags) {
  // Flags may stand before their command, so the walk has to tell values from command names. In
  // "--title add add" the first "add" is the title and the second is the command, while in "add
  // add" the second is an argument. A text flag takes the next word even if it looks like a flag,
  // so "--title --help" sets the title and shows no help. "--pin" takes no following word, and
  // "--title=a=b" splits at the first "=" only.
  const HandlerCase cases[] = {
      {{"add"}, "kit add", {}, {}},
      {{"--title", "x", "add"}, "kit add", {{"title", "x"}}, {}},
      {{"--title", "add", "add"}, "kit add", {{"title", "add"}}, {}},
      {{"add", "add"}, "kit add", {}, {"add"}},
      {{"add", "--title", "a", "--title", "b"}, "kit add", {{"title", "b"}}, {}},
      {{"add", "--", "--title", "x"}, "kit add", {}, {"--title", "x"}},
      {{"add", "w1", "--title=a=b", "w2", "-", ""}, "kit add", {{"title", "a=b"}},
       {"w1", "w2", "-", ""}},
      {{"add", "--title", "--help"}, "kit add", {{"title", "--help"}}, {}},
      {{"add", "--title", "-h", "--tag="}, "kit add", {{"title", "-h"}, {"tag", ""}}, {}},
      {{"add", "--help=false", "--tag", "work"}, "kit add", {{"tag", "work"}}, {}},
      {{"-h=false", "add"}, "kit add", {}, {}},
      {{"--from", "f", "--title", "t", "add", "x"}, "kit add", {{"title", "t"}, {"from", "f"}},
       {"x"}},
      {{"add", "--pin", "--title", "t"}, "kit add", {{"title", "t"}, {"pin", "true"}}, {}},
      {{"add", "--pin=false"}, "kit add", {{"pin", "false"}}, {}},
      {{"show", "a", "--format", "json", "b"}, "kit show", {{"format", "json"}}, {"a", "b"}},
      {{"purge"}, "kit purge", {}, {}},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    test::KitRun run = RunKit(c.args);
    ASSERT_TRUE(run.result) << run.result.error().text();
    // A status other than 0 tells a handler's own result from the 0 that help would give.
    EXPECT_EQ(*run.result, 7);
    // Stops the test before the lines below read a call that was not recorded.
    ASSERT_TRUE(run.call);
    EXPECT_EQ(run.call->path, c.path);
    EXPECT_EQ(run.call->given, c.given);
    EXPECT_EQ(run.call->args, c.positional);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST(RunTest, HandlerSeesDefaultsAndWritesThroughTheIo) {
  auto root = test::KitTree([](const Call& call) {
    // Text and Bool fall back to the declared defaults for flags that were not given, while
    // Changed tells whether a flag was on the command line.
    call.io.out.Write("tag=" + call.flags.Text("tag") + " pin=" +
                      (call.flags.Bool("pin") ? "on" : "off") +
                      " from-set=" + (call.flags.Changed("from") ? "yes" : "no") + "\n");
    call.io.err.Write("to err\n");
    return 3;
  });
  StringOutput out, err;
  Io io{out, err};
  Expected<int> status = cli::Run(*root, Words{"add"}, io);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 3);
  EXPECT_EQ(out.text(), "tag=inbox pin=off from-set=no\n");
  EXPECT_EQ(err.text(), "to err\n");
}

TEST(RunTest, PrintsTheCompletionScripts) {
  // The script must be built for the root's name, with descriptions on unless --no-descriptions is
  // given.
  Check({"completion", "bash"}, Expect{BashCompletionScript("kit", true), ""});
  Check({"completion", "zsh", "--no-descriptions"}, Expect{ZshCompletionScript("kit", false), ""});
  Check({"completion", "fish"}, Expect{FishCompletionScript("kit", true), ""});
  // Before "fish" is found, the walk takes it for the value of a flag unknown to `completion`.
  Check({"completion", "--no-descriptions", "fish"},
        FlagError("unknown flag: --no-descriptions", "completion-help.txt"));
  Check({"completion", "powershell"}, Expect{PowerShellCompletionScript("kit", true), ""});
}

// The built-in commands stay in the tree after a run, so a second run must not add them again.
TEST(RunTest, AddsTheLayersCommandsOnceAcrossRuns) {
  auto root = test::KitTree([](const Call&) { return 0; });
  for (int i = 0; i < 2; ++i) {
    StringOutput out, err;
    Io io{out, err};
    ASSERT_TRUE(cli::Run(*root, Words{}, io));
    EXPECT_EQ(out.text(), Golden("root-help.txt"));
  }
  Words names;
  for (const auto& c : root->commands()) names.emplace_back(c->name());
  // The tree's own commands keep their places ahead of the built-in ones. The exact list also
  // shows that no completion request command was left behind.
  EXPECT_EQ(names, (Words{"add", "show", "purge", "help", "completion"}));
}

TEST(RunTest, GivesARootWithoutSubcommandsNoLayerCommands) {
  Words seen;
  Command root({.use = "solo", .short_text = "Alone", .handler = [&seen](const Call& call) {
                  // Copies the words out of the call, so they can be compared after Run has
                  // returned.
                  seen.assign(call.args.begin(), call.args.end());
                  return 0;
                }});
  StringOutput out, err;
  Io io{out, err};
  ASSERT_TRUE(cli::Run(root, Words{"help", "completion"}, io));
  EXPECT_EQ(seen, (Words{"help", "completion"}));
  ASSERT_TRUE(cli::Run(root, Words{"__complete", "x"}, io));
  EXPECT_EQ(seen, (Words{"__complete", "x"}));  // no completion requests either
  EXPECT_TRUE(root.commands().empty());
  ASSERT_TRUE(cli::Run(root, Words{"--help"}, io));
  // `out` is shared by all three runs, so an exact match also shows that the first two printed
  // nothing there.
  EXPECT_EQ(out.text(),
            "Alone\n\nUsage:\n  solo [flags]\n\nFlags:\n  -h, --help   help for solo\n");
}

// A root with its own action, whole-number flags, a checked text flag and no arguments: the
// shape of a server's command line.
class RootActionTest : public ::testing::Test {
 protected:
  // The handler captures `this` and writes to fields declared after root_. That works because it
  // runs only from Run, once the whole fixture has been built.
  RootActionTest()
      : root_({.use = "serve",
               .long_text = "Serves things.",
               .args = Args::kNoneCounted,
               .handler = [this](const Call& call) {
                 port_ = call.flags.Int("port");
                 retries_ = call.flags.Int("retries");
                 name_ = call.flags.Text("name");
                 return 5;
               }}) {
    // "port" sets no minimum and the refusal messages below give it as 0. The backticks in the
    // usage text name the value: help shows "--port number" and drops the backticks.
    root_.AddFlag(IntFlag{.name = "port",
                          .default_value = 80,
                          .max = 65535,
                          .usage = "the `number` to listen on"})
        .AddFlag(IntFlag{.name = "retries", .min = -1, .max = 5, .usage = "how often; -1: ever"})
        .AddFlag(TextFlag{.name = "name",
                          .default_value = "x",
                          .usage = "its name",
                          .check = [](std::string_view v) {
                            // An empty Error accepts the value; any other refuses it, and its text
                            // ends the message.
                            return v.empty() ? Error("must not be empty") : Error();
                          }});
  }
  Expected<int> Run(const Words& args) {
    // Clears what the previous line printed, so each row is compared alone. The values stored by
    // the handler are not reset.
    out_ = StringOutput();
    err_ = StringOutput();
    Io io{out_, err_};
    // The qualifier is needed, because this member hides the function of the same name.
    return cli::Run(root_, args, io);
  }

  Command root_;
  StringOutput out_, err_;
  // -9 lies outside both flags' ranges, so it can only mean that the handler has not run.
  long long port_ = -9, retries_ = -9;
  std::string name_;
};

// Flags are listed by name and not in the order of declaration. "retries" shows no default because
// its default is 0.
const char kServeHelp[] =
    "Serves things.\n\n"
    "Usage:\n  serve [flags]\n\n"
    "Flags:\n"
    "  -h, --help          help for serve\n"
    "      --name string   its name (default \"x\")\n"
    "      --port number   the number to listen on (default 80)\n"
    "      --retries int   how often; -1: ever\n";

TEST_F(RootActionTest, ShowsHelpWithTheValuesNamesAndNonZeroDefaults) {
  // The second line carries a valid port, yet port_ has to stay at -9 instead of becoming 1, since
  // help keeps the handler from running.
  for (const Words& args : {Words{"--help"}, Words{"--port", "1", "-h"}}) {
    ASSERT_EQ(Run(args), 0);
    EXPECT_EQ(out_.text(), kServeHelp);
    EXPECT_EQ(port_, -9) << "the action ran";
  }
}

TEST_F(RootActionTest, RunsItsActionWithTheParsedValues) {
  // The rows touch the limits: 0 and 65535 for the port, -1 and 5 for the retries. The last of two
  // ports wins, and a lone "--" adds no argument to be counted. Values don't carry over between
  // lines: after 65535, the last row is back at the default 80.
  struct Case {
    Words args;
    long long port, retries;
    std::string name;
  } cases[] = {
      {{}, 80, 0, "x"},
      {{"--port=8080", "--name", "-y"}, 8080, 0, "-y"},
      {{"--port", "0", "--port", "65535", "--retries=-1"}, 65535, -1, "x"},
      {{"--retries", "5", "--"}, 80, 5, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(Run(c.args), 5);
    EXPECT_EQ(port_, c.port);
    EXPECT_EQ(retries_, c.retries);
    EXPECT_EQ(name_, c.name);
    EXPECT_EQ(out_.text() + err_.text(), "");
  }
}

TEST_F(RootActionTest, RefusesValuesAndArgumentsWithItsUsage) {
  // Help opens with the long text, but an error report starts at the usage block, so what comes
  // before it is cut off.
  const std::string usage = std::string(kServeHelp).substr(std::string(kServeHelp).find("Usage:"));
  const std::string port = " for \"--port\" flag: want a whole number from 0 to 65535";
  // Signs, spaces, fractions, an empty value and a number too large for 64 bits get the same
  // message as one just out of range. "--port=" has a value that is empty, while a bare "--port"
  // has none and gets a different error. "help" is counted as a stray word, because this root has
  // no subcommands.
  const std::pair<Words, std::string> cases[] = {
      {{"--port", "65536"}, "invalid argument \"65536\"" + port},
      {{"--port", "-1"}, "invalid argument \"-1\"" + port},
      {{"--port", " 80"}, "invalid argument \" 80\"" + port},
      {{"--port", "+80"}, "invalid argument \"+80\"" + port},
      {{"--port", "1.5"}, "invalid argument \"1.5\"" + port},
      {{"--port="}, "invalid argument \"\"" + port},
      {{"--port", "99999999999999999999"}, "invalid argument \"99999999999999999999\"" + port},
      {{"--retries", "-2"},
       "invalid argument \"-2\" for \"--retries\" flag: want a whole number from -1 to 5"},
      {{"--name="}, "invalid argument \"\" for \"--name\" flag: must not be empty"},
      {{"--port"}, "flag needs an argument: --port"},
      // Stray words are counted, never shown: one may be a secret that lost its flag.
      {{"s3cret"}, "accepts 0 arg(s), received 1"},
      {{"a", "--port", "1", "b"}, "accepts 0 arg(s), received 2"},
      {{"--", "--port"}, "accepts 0 arg(s), received 1"},
      {{"help"}, "accepts 0 arg(s), received 1"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Expected<int> status = Run(args);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), message);
    EXPECT_EQ(err_.text(), "Error: " + message + "\n" + usage + "\n");
    EXPECT_EQ(out_.text(), "");
    // The rows share one fixture, so a single handler call would show here in every later row too.
    EXPECT_EQ(port_, -9) << "the action ran";
  }
}

TEST(RunTest, RejectsBadDeclarationsBeforeLookingAtArguments) {
  // Each function spoils the subcommand "sub", not the root, so the check has to go down the tree
  // to find the mistake. The first row repeats a name across two kinds of flag, and the last gives
  // a command whose use line is a single space, which leaves its name empty.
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
    // A new tree for each row keeps one faulty declaration from hiding the next.
    Command root({.use = "tool"});
    declare(root.AddCommand({.use = "sub"}));
    StringOutput out, err;
    Io io{out, err};
    Expected<int> status = cli::Run(root, Words{"sub"}, io);
    ASSERT_FALSE(status) << want;
    EXPECT_EQ(status.error().text(), want);
    // Such a mistake is only returned: unlike the other errors, nothing is reported on either
    // output.
    EXPECT_EQ(out.text() + err.text(), "");
  }
}

TEST(ArgsOfTest, DropsTheProgramName) {
  // The array has no closing null pointer, so ArgsOf has to stop by the count. The empty argument
  // must be kept.
  const char* argv[] = {"prog", "a", "", "--b"};
  EXPECT_EQ(ArgsOf(4, argv), (Words{"a", "", "--b"}));
  EXPECT_EQ(ArgsOf(1, argv), Words{});
}

}  // namespace
}  // namespace qel::cli
