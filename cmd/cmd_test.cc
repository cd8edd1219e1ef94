// qel-cli as users run it: the built binary, its standard streams and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/completion-scripts.h"
#include "pkg/build/build-settings.h"
#include "testing/graphql.h"
#include "testing/subprocess.h"
#include "testing/runs.h"
#include "testing/temp-dir.h"
#include "testing/files.h"

namespace qel::cmd {
namespace {

namespace fs = std::filesystem;
using testutil::RunOutput;

// QEL_BUILD_DIR is a macro that has to be defined when this test is compiled. The full path makes
// the tests start that build's program and not another one found on PATH.
const std::string kCli = std::string(QEL_BUILD_DIR) + "/bin/qel-cli";

// The help texts as users see them; the default endpoint is a build setting.
std::string Golden(const std::string& name) {
  const std::string path = "cmd/testdata/" + name;
  // A golden file that cannot be read turns into a text that names its path, so the comparison
  // fails with that path in its message.
  std::string text = testutil::ReadGolden(path).value_or("<no golden file " + path + ">");
  const std::string marker = "@DEFAULT_SERVER@";
  // The first marker is replaced; a text without one is returned as it was read.
  if (size_t at = text.find(marker); at != std::string::npos) {
    text.replace(at, marker.size(), build::kDefaultServer);
  }
  return text;
}

// Gives a test its own new folder, which is also the working directory of the program it starts. A
// relative name such as qel-api.sh therefore lands there, and a test can tell from the folder's
// contents what a run has written.
class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-cli-test-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  // Runs qel-cli with `args` (a bash word list) in the test's folder.
  RunOutput Cli(const std::string& args) {
    // The program's path is quoted, but `args` goes to bash as it is, to be split and unquoted
    // there. That is how $'x\ny' arrives as one word with a real line break, and why a case with
    // blanks or special characters must bring its own quotes.
    auto r = testutil::RunBash("'" + kCli + "' " + args, {.cwd = dir_->path()});
    // The streamed message is evaluated only when the check fails, so r.error() is asked for only
    // when there is an error. The test then goes on with an empty RunOutput.
    EXPECT_TRUE(r) << r.error().text();
    return r.value_or(RunOutput{});
  }
  std::string Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path reaches a program. An existing file is replaced, which lets a
    // loop write config.json again and again.
    std::ofstream(dir_->Join(name), std::ios::binary) << text;
    return dir_->Join(name);
  }
  // Empty until SetUp has made the folder. A fatal failure in SetUp keeps the test body from
  // running, so the tests may use it without a check.
  std::optional<testutil::TempDir> dir_;
};

// From the "Usage:" line on.
std::string UsageOf(const std::string& help) { return help.substr(help.find("Usage:")); }

// What qel-cli prints on standard error for an error of the command-line layer: the layer's
// report, then the message once more.
std::string UnknownCommandReport(const std::string& message) {
  return "Error: " + message + "\nRun 'qel-cli --help' for usage.\nError: " + message + "\n";
}
// Unlike an unknown command at the root, which gets a one-line hint, these errors show the usage
// block of the command they occurred in. `golden` is therefore that command's help text, from
// which UsageOf drops the description at the top.
std::string FlagErrorReport(const std::string& message, const std::string& golden) {
  return "Error: " + message + "\n" + UsageOf(Golden(golden)) + "\nError: " + message + "\n";
}

TEST_F(CliTest, HelpTexts) {
  // The command word is looked for first, and the command found then parses the flags. So `--api x
  // generate -h` works although the root has no --api: the search passes over `x` as the flag's
  // value. The same rule turns `generate` in `--help generate` into a value, which leaves the root
  // as the command. A flag after `help` belongs to `help` itself, so `help -h generate` describes
  // `help` and not `generate`.
  struct Case {
    std::string args, golden;
  } cases[] = {
      {"", "root-help.txt"},
      {"help", "root-help.txt"},
      {"--help", "root-help.txt"},
      {"-h", "root-help.txt"},
      {"--help generate", "root-help.txt"},  // the flag hides the word from the walk
      {"-h generate", "root-help.txt"},
      {"-- generate", "root-help.txt"},
      {"help -- -x gen", "root-help.txt"},  // "-x" hides "gen" as its value
      {"help generate", "generate-help.txt"},
      {"help generate extra", "generate-help.txt"},
      {"generate --help", "generate-help.txt"},
      {"generate -h", "generate-help.txt"},
      {"generate -hh", "generate-help.txt"},
      {"generate --help=true", "generate-help.txt"},
      {"generate --api launch-experiment --help", "generate-help.txt"},
      {"generate --api launch-experiment --account-id a -h", "generate-help.txt"},
      {"--api x generate -h", "generate-help.txt"},
      {"generate -h --api x word", "generate-help.txt"},
      {"help help", "help-help.txt"},
      {"help --help", "help-help.txt"},
      {"help -h generate", "help-help.txt"},
      {"completion", "completion-help.txt"},
      {"completion foo", "completion-help.txt"},
      {"completion --help", "completion-help.txt"},
      {"help completion", "completion-help.txt"},
      {"completion bash --help", "completion-bash-help.txt"},
      {"completion bash extra -h", "completion-bash-help.txt"},
      {"help completion bash", "completion-bash-help.txt"},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    // Help is a success even when no command was given: status 0, the text on standard output,
    // nothing on standard error.
    EXPECT_EQ(r.exit_code, 0) << c.args;
    EXPECT_EQ(r.out, Golden(c.golden)) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
  }
  EXPECT_TRUE(dir_ && fs::is_empty(dir_->path()));  // no operation ran
}

TEST_F(CliTest, FrameworkErrorsGoToStandardError) {
  const std::string suggest = "\n\nDid you mean this?\n\tgenerate\n";
  // Suggestions name generate before completion, while the answers in CompletionAnswers list
  // completion first. The two orders are separate and both are compared exactly.
  const std::string every = "\n\nDid you mean this?\n\tgenerate\n\tcompletion\n";
  // The words `flag: strconv.ParseBool` are part of the output that is compared byte for byte, so
  // they must not be reworded.
  const std::string bool_error = "flag: strconv.ParseBool: parsing ";
  // A flag error wins over help wherever it stands: `generate --help --bogus` fails just as
  // `generate --bogus --help` does. In a group of short flags the message shows what is left from
  // the failing letter on, so -xyz is reported whole but -hx as -x, since -h was already accepted.
  // In `--help x y` the word `x` is passed over as a value, so `y` is the unknown command.
  // Likewise `completion --no-descriptions fish` never gets to fish, and completion itself does
  // not know the flag.
  struct Case {
    std::string args, err;
  } cases[] = {
      {"gen", UnknownCommandReport("unknown command \"gen\" for \"qel-cli\"" + suggest)},
      {"GENERATE", UnknownCommandReport("unknown command \"GENERATE\" for \"qel-cli\"" + suggest)},
      {"--api x genrate --help",
       UnknownCommandReport("unknown command \"genrate\" for \"qel-cli\"" + suggest)},
      {"compl", UnknownCommandReport("unknown command \"compl\" for \"qel-cli\"\n\nDid you mean "
                                     "this?\n\tcompletion\n")},
      {"hlep", UnknownCommandReport("unknown command \"hlep\" for \"qel-cli\"")},
      {"$'caf\\xc3\\xa9\\t\\x01'",
       UnknownCommandReport("unknown command \"caf\xc3\xa9\\t\\x01\" for \"qel-cli\"")},
      {"--api x 'a\"b'", UnknownCommandReport("unknown command \"a\\\"b\" for \"qel-cli\"")},
      {"--help x y", UnknownCommandReport("unknown command \"y\" for \"qel-cli\"")},
      // The empty word begins every name.
      {"''", UnknownCommandReport("unknown command \"\" for \"qel-cli\"" + every)},
      {"-", UnknownCommandReport("unknown command \"-\" for \"qel-cli\"")},
      {"--version", FlagErrorReport("unknown flag: --version", "root-help.txt")},
      {"-v", FlagErrorReport("unknown shorthand flag: 'v' in -v", "root-help.txt")},
      {"--api x", FlagErrorReport("unknown flag: --api", "root-help.txt")},
      {"generate --bogus", FlagErrorReport("unknown flag: --bogus", "generate-help.txt")},
      {"generate --bogus=1", FlagErrorReport("unknown flag: --bogus", "generate-help.txt")},
      {"generate --bogus=1 --help", FlagErrorReport("unknown flag: --bogus", "generate-help.txt")},
      {"generate --bogus --help", FlagErrorReport("unknown flag: --bogus", "generate-help.txt")},
      {"generate --help --bogus", FlagErrorReport("unknown flag: --bogus", "generate-help.txt")},
      {"generate --API x", FlagErrorReport("unknown flag: --API", "generate-help.txt")},
      {"generate --ap x", FlagErrorReport("unknown flag: --ap", "generate-help.txt")},
      {"generate --api",
       FlagErrorReport("flag needs an argument: --api", "generate-help.txt")},
      {"generate -x", FlagErrorReport("unknown shorthand flag: 'x' in -x", "generate-help.txt")},
      {"generate -xyz",
       FlagErrorReport("unknown shorthand flag: 'x' in -xyz", "generate-help.txt")},
      {"generate -hx", FlagErrorReport("unknown shorthand flag: 'x' in -x", "generate-help.txt")},
      {"generate ---api x", FlagErrorReport("unknown flag: ---api", "generate-help.txt")},
      {"generate ---x", FlagErrorReport("unknown flag: ---x", "generate-help.txt")},
      {"generate --=x", FlagErrorReport("unknown flag: --", "generate-help.txt")},
      {"generate -\xc3\xa9x",
       FlagErrorReport("unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9x", "generate-help.txt")},
      {"generate --help=maybe",
       FlagErrorReport("invalid argument \"maybe\" for \"-h, --help\" " + bool_error +
                           "\"maybe\": invalid syntax",
                       "generate-help.txt")},
      {"help --bogus", FlagErrorReport("unknown flag: --bogus", "help-help.txt")},
      {"completion --bogus", FlagErrorReport("unknown flag: --bogus", "completion-help.txt")},
      {"completion --no-descriptions fish",
       FlagErrorReport("unknown flag: --no-descriptions", "completion-help.txt")},
      {"completion bash --no-descriptions=2",
       FlagErrorReport("invalid argument \"2\" for \"--no-descriptions\" " + bool_error +
                           "\"2\": invalid syntax",
                       "completion-bash-help.txt")},
      {"completion bash extra",
       FlagErrorReport("unknown command \"extra\" for \"qel-cli completion bash\"",
                       "completion-bash-help.txt")},
      {"completion bash -- --x",
       FlagErrorReport("unknown command \"--x\" for \"qel-cli completion bash\"",
                       "completion-bash-help.txt")},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    // The reverse of the help cases: status 1, standard output empty and the whole report on
    // standard error, so a script that captures the output gets no error text in it.
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  // The table builds its expected reports from strings in this test; this line also ties the start
  // of one report to a golden file.
  EXPECT_TRUE(Cli("gen").err.starts_with(Golden("unknown-command-gen.txt")));
}

TEST_F(CliTest, SuggestsNearCommandNamesButNeverHelp) {
  // A command is suggested when the word begins its name, as `c` and `gen` do, or when a few edits
  // separate the two, with case ignored. `gneerate` differs from generate in two letters and is
  // still near; `generatexyz` has three letters too many and is not. `hlep` gets nothing, although
  // help is just as near to it.
  struct Case {
    std::string word, suggestions;
  } cases[] = {
      {"gen", "\tgenerate\n"},
      {"GENERATE", "\tgenerate\n"},
      {"generat", "\tgenerate\n"},
      {"genrate", "\tgenerate\n"},
      {"gneerate", "\tgenerate\n"},
      {"comp", "\tcompletion\n"},
      {"c", "\tcompletion\n"},
      {"''", "\tgenerate\n\tcompletion\n"},
      {"hlep", ""},
      {"x", ""},
      {"generatexyz", ""},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.word);
    EXPECT_EQ(r.exit_code, 1) << c.word;
    // The message appears twice in the output, so the text is cut before the first "Run '" to look
    // at a single report.
    std::string first_report = r.err.substr(0, r.err.find("Run '"));
    size_t at = first_report.find("\n\nDid you mean this?\n");
    // 21 is the length of the heading searched for: two line breaks, 18 characters and one more
    // line break. For `gen` this leaves "\tgenerate\n\n", and dropping the last line break gives
    // the list as the table has it. A change to the heading must change this number too.
    std::string suggested = at == std::string::npos ? "" : first_report.substr(at + 21);
    if (!suggested.empty()) suggested.pop_back();  // the blank line after the list
    EXPECT_EQ(suggested, c.suggestions) << c.word;
  }
}

TEST_F(CliTest, UnknownHelpTopic) {
  std::string golden = Golden("help-unknown-topic.txt");
  // The first line names the topic and differs from case to case; the rest is the usage block that
  // the cases below share.
  std::string usage = golden.substr(golden.find('\n') + 1);
  // The root's usage block without its flags.
  std::string root_usage = UsageOf(Golden("root-help.txt"));
  // Cuts from "Flags:" up to the closing hint that starts with `Use "`, which stays. Comparing the
  // result with the golden file's tail ties the two golden files together, so a change to the
  // root's help cannot leave the other one behind unnoticed.
  root_usage.erase(root_usage.find("Flags:"), root_usage.find("Use \"") - root_usage.find("Flags:"));
  EXPECT_EQ(usage, root_usage);
  struct Case {
    std::string args, topic;
  } cases[] = {
      {"help nothing here", "[`nothing` `here`]"},
      {"help gen", "[`gen`]"},
      {"help ''", "[``]"},
      {"help 'a`b' $'x\\ny'", "[\"a`b\" \"x\\ny\"]"},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    // An unknown topic is reported on standard error but still ends with status 0, unlike an
    // unknown command.
    EXPECT_EQ(r.exit_code, 0) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, "Unknown help topic " + c.topic + "\n" + usage) << c.args;
  }
  EXPECT_EQ(Cli("help foo bar").err, golden);
}

TEST_F(CliTest, CompletionScripts) {
  // The wanted scripts come from the same library functions that the test links in. So this shows
  // that the command picks the right shell, program name and description setting and prints the
  // script unchanged; it does not judge the scripts themselves.
  struct Case {
    std::string args, script;
  } cases[] = {
      {"completion bash", cli::BashCompletionScript("qel-cli", true)},
      {"completion bash --no-descriptions", cli::BashCompletionScript("qel-cli", false)},
      {"completion zsh --no-descriptions", cli::ZshCompletionScript("qel-cli", false)},
      {"completion fish", cli::FishCompletionScript("qel-cli", true)},
      {"completion powershell", cli::PowerShellCompletionScript("qel-cli", true)},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args;
    EXPECT_EQ(r.out, c.script) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
  }
}

// The answers that the completion scripts get from qel-cli itself.
TEST_F(CliTest, CompletionAnswers) {
  // An answer has one candidate to a line, followed by a tab and a description where there is one.
  // The last line is a colon and a number: in these cases :1 lets the shell offer file names and
  // :0 does not.
  const std::string root =
      "completion\tGenerate the autocompletion script for the specified shell\n"
      "generate\tLaunches Chaos Experiment Workflow\n"
      "help\tHelp about any command\n:0\n";
  const std::string operations =
      "launch-experiment\nmonitor-experiment\nvalidate-resilience-score\n:0\n";
  // The last word is the one being completed, and '' stands for a word not yet begun. For
  // `--api=v` the answer repeats the flag, as --api=validate-resilience-score, because it stands
  // for the whole word. A flag already given is not offered again: after `--api x`, `--ap` gives
  // --api-key alone, and after `--org-id=o`, `--or` gives nothing. After `--` a word that looks
  // like a flag is positional, hence :1.
  struct Case {
    std::string words, answer;
  } cases[] = {
      {"''", root},
      {"", root},
      {"gen", "generate\tLaunches Chaos Experiment Workflow\n:0\n"},
      {"x", ":0\n"},
      {"gen ''", ":0\n"},  // under an unknown command: nothing
      {"completion ''",
       "bash\tGenerate the autocompletion script for bash\n"
       "fish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\n"
       "zsh\tGenerate the autocompletion script for zsh\n:0\n"},
      {"completion bash ''", ":0\n"},
      {"completion bash -",
       "--help\thelp for bash\n-h\thelp for bash\n"
       "--no-descriptions\tdisable completion descriptions\n:0\n"},
      {"help com", "completion\tGenerate the autocompletion script for the specified shell\n:0\n"},
      {"help completion z", "zsh\tGenerate the autocompletion script for zsh\n:0\n"},
      {"generate --api ''", operations},
      {"--api ''", ":0\n"},  // the root has no --api
      {"generate --api mon", "monitor-experiment\n:0\n"},
      {"generate --api=v", "--api=validate-resilience-score\n:0\n"},
      {"generate --api= x", ":1\n"},  // a positional word of generate: file names
      {"generate --config ''", ":1\n"},
      {"generate --file-name=", ":1\n"},
      {"generate --output a", ":1\n"},
      {"generate --account-id ''", ":0\n"},
      {"generate --ap", "--api\tSet the name of target api\n--api-key\tSet the api key\n:0\n"},
      {"generate --api x --ap", "--api-key\tSet the api key\n:0\n"},
      {"generate --org-id=o --or", ":0\n"},
      {"generate -",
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
      {"generate -- --ap", ":1\n"},
      {"--api x generate --api ''", operations},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli("__complete " + c.words);
    EXPECT_EQ(r.exit_code, 0) << c.words;
    EXPECT_EQ(r.out, c.answer) << c.words;
    EXPECT_EQ(r.err, "") << c.words;
  }
  // The second request word gives the same candidates without the tab and the description; the
  // last line stays.
  EXPECT_EQ(Cli("__completeNoDesc ''").out, "completion\ngenerate\nhelp\n:0\n");
  EXPECT_EQ(Cli("__completeNoDesc generate --ap").out, "--api\n--api-key\n:0\n");
  // Only as the first word is it a request: here it is a positional word of generate.
  RunOutput r = Cli("generate __complete x");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(fs::is_empty(dir_->path()));
}

TEST_F(CliTest, NoOperationMeansNothingToDo) {
  // An operation runs only when --api names it exactly. The last --api wins, so LAUNCH-EXPERIMENT,
  // in the wrong case, cancels the valid value before it. After `--` the words --api and
  // launch-experiment are positional, and the flag stays unset. None of this is an error: the
  // status is 0 and nothing is printed.
  for (const char* args : {"generate", "generate --api nothing extra words", "generate --api ''",
                           "generate -- --api launch-experiment",
                           "generate --api launch-experiment --api LAUNCH-EXPERIMENT"}) {
    RunOutput r = Cli(args);
    EXPECT_EQ(r.exit_code, 0) << args;
    EXPECT_EQ(r.out + r.err, "") << args;
  }
  EXPECT_TRUE(fs::is_empty(dir_->path()));
}

TEST_F(CliTest, LaunchWithoutValuesFailsWithTheNestedLine) {
  RunOutput r = Cli("generate --api launch-experiment");
  EXPECT_EQ(r.exit_code, 1);
  // The two commas at the end and the missing line break are part of the output. The failure line
  // goes to standard output, not to standard error as the errors of the command-line layer do.
  EXPECT_EQ(r.out,
            "fail to create template file with API to launch experiment, err: fail to create "
            "template file with API to launch chaos experiment, err: Account ID can't be empty, "
            "please provide a valid account id,,");
  // The script file is there but empty: it is created under its default name before the missing
  // account id stops the launch.
  EXPECT_EQ(testutil::ReadFile(dir_->Join("qel-api.sh")), "");
  // The last value of a flag given twice wins; flags may stand before the command word.
  r = Cli("--api x generate --api nothing --api launch-experiment");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.starts_with("fail to create template file with API to launch experiment"));
}

TEST_F(CliTest, FailureLinesOfEachOperation) {
  // The monitor case prints its success line first, since the script is written before the delay
  // is parsed. Its server address has port 1 on the local host, so a request sent by mistake would
  // reach no service. In the second case insert(0, ...) puts the advice in front of the
  // documentation address, a build setting, so the wanted line reads "WorkflowID can't be empty",
  // then the advice, the address and a comma.
  struct Case {
    std::string args, out;
  } cases[] = {
      {"generate --api monitor-experiment --account-id a --project-id p --api-key k --delay x "
       "--server http://127.0.0.1:1/q",
       "The file containing the API command is created successfully\n"
       "monitor chaos failed, err: strconv.ParseInt: parsing \"x\": invalid syntax,"},
      {"generate --api validate-resilience-score --account-id a --project-id p --workflow-id '' "
       "--api-key k",
       "fail to create template file with API to validate resilience score of the workflow, err: "
       "Stage 1: Failed to create template file with API to validate resilience score for an "
       "experiment. Error: WorkflowID can't be empty " + std::string(build::kDocsUrl).insert(0,
       "Don't know how to derive this tunable? Visit now, Visit now ") + ","},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

TEST_F(CliTest, ConfigurationFileErrors) {
  // An empty file and a cut one give different messages, "EOF" and "unexpected EOF". The top level
  // must be an array or null, and a value a string or null, so a delay of 5 has to be written "5"
  // in the file.
  struct Case {
    std::string content, out;
  } cases[] = {
      {"", "Error decoding JSON: EOF\n"},
      {"[{\"apiKey\":", "Error decoding JSON: unexpected EOF\n"},
      {"{\"api\":\"launch-experiment\"}",
       "Error decoding JSON: cannot use object as the configuration: want an array or null\n"},
      {"[{\"delay\":5}]",
       "Error decoding JSON: cannot use number as the value of \"delay\": want a string or null\n"},
  };
  for (const Case& c : cases) {
    std::string path = Write("config.json", c.content);
    RunOutput r = Cli("generate --config '" + path + "'");
    EXPECT_EQ(r.exit_code, 1) << c.content;
    EXPECT_EQ(r.out, c.out) << c.content;
  }
  RunOutput r = Cli("generate --config missing.json");
  EXPECT_EQ(r.exit_code, 1);
  // The message gives the path as the user typed it, relative to the working directory.
  EXPECT_EQ(r.out, "open missing.json: no such file or directory\n");
  // None of these holds an entry that names an operation, so nothing runs although --api does:
  // with a configuration file the operation comes from the file. The last text shows that reading
  // stops after the first JSON value, so the words behind it are no error.
  for (const char* empty : {"[]", "null", "[null]", " [] trailing words"}) {
    std::string path = Write("config.json", empty);
    r = Cli("generate --api launch-experiment --config '" + path + "'");
    EXPECT_EQ(r.exit_code, 0) << empty;
    EXPECT_EQ(r.out, "") << empty;
  }
}

// Configuration mode ignores the other flags but for monitor's delay, timeout and notify id.
class CliSandboxTest : public CliTest {
 protected:
  void SetUp() override {
    // An override replaces the base's SetUp, so it must be called here; otherwise dir_ would stay
    // empty and Cli would fail to find its folder.
    CliTest::SetUp();
    auto s = testutil::Sandbox::Start({"--run-seconds", "0"});
    ASSERT_TRUE(s) << s.error().text();
    sandbox_.emplace(std::move(*s));
  }
  std::string Config(const std::string& api, const std::string& notify, bool with_server = true) {
    // The delay and timeout cannot be parsed as numbers, so a monitor run that took them from the
    // file would fail, and a run that succeeds has used the flags. Tests that need a real notify
    // id pass in the one that StartRun gave them.
    nlohmann::json entry = {{"apiKey", "sandbox-key"},   {"accountId", "sandbox-account"},
                            {"organizationId", "default"}, {"projectId", "sandbox-project"},
                            {"workflowId", "demo-complete"}, {"api", api},
                            {"notifyId", notify},          {"delay", "bad"},
                            {"timeout", "bad"}};
    // Without `with_server` the key is left out entirely, which tests a file that says nothing
    // about the server.
    if (with_server) entry["server"] = sandbox_->url();
    return Write("config.json", nlohmann::json::array({entry}).dump());
  }
  std::string LoggedNotifyId(size_t line) {
    auto lines = sandbox_->log_lines();
    if (line >= lines.size()) return "<none>";
    return lines[line]["variables"]["request"]["notifyIDs"][0].get<std::string>();
  }
  std::optional<testutil::Sandbox> sandbox_;
};

TEST_F(CliSandboxTest, MonitorTakesDelayTimeoutAndNotifyIdFromFlags) {
  auto notify = testutil::StartRun(*sandbox_, "demo-complete");
  ASSERT_TRUE(notify) << notify.error().text();
  std::string config = Config("monitor-experiment", "from-file");
  // --api and --server are given values that would spoil the run if they were used: the first
  // names no operation, the second reaches no service. The notify id is the reverse: the file's
  // "from-file" is no run of the sandbox, and the id from the flag must be the one in the logged
  // request.
  RunOutput r = Cli("generate --config '" + config + "' --notify-id " + *notify +
                    " --delay 1 --timeout 1 --api nothing --server http://127.0.0.1:1/q");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "The file containing the API command is created successfully\n"
                   "The timeout: 1 and delay: 1 \n"
                   "Experiment completed, CurrentState: Completed\n");
  EXPECT_EQ(LoggedNotifyId(1), *notify);
}

TEST_F(CliSandboxTest, ValidateTakesNotifyIdFromTheFile) {
  auto notify = testutil::StartRun(*sandbox_, "demo-complete");
  ASSERT_TRUE(notify) << notify.error().text();
  std::string config = Config("validate-resilience-score", *notify);
  // The opposite of monitor: here the id in the file counts, and the flag's value must not appear
  // in the request.
  RunOutput r = Cli("generate --config '" + config + "' --notify-id ignored");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "100\n100\n");
  EXPECT_EQ(LoggedNotifyId(1), *notify);
}

TEST_F(CliSandboxTest, LaunchPrintsTheAnswerAndAFileWithoutServerHasNoEndpoint) {
  RunOutput r = Cli("generate --config '" + Config("launch-experiment", "") + "'");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Only the start is compared, since the notify id that follows is new for each run.
  EXPECT_TRUE(r.out.starts_with(R"({"data":{"runChaosExperiment":{"notifyID":")")) << r.out;
  // --server does not stand in for the missing key. The script has no endpoint and fails, and the
  // log still holds just the request of the first launch.
  r = Cli("generate --config '" + Config("launch-experiment", "", false) + "' --server " +
          sandbox_->url());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.starts_with("Error: exit status ")) << r.out;
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);
}

// The service's message, in the failure line of a launch, is cut at 200 bytes before a character
// that would pass them. The sandbox says `workflow "ID" not found`: ten bytes come before the id.
TEST_F(CliSandboxTest, LaunchQuotesTheServicesMessageCutAtACharacter) {
  const std::string e_acute = "\xC3\xA9";
  // With the ten bytes before the id, 189 letters make 199, and the two-byte é would end at 201,
  // so it is dropped whole. With 188 letters it ends at exactly 200 and stays, and the cut comes
  // after it. With 170 letters the message is 10 + 170 + 2 + 11 = 193 bytes, counting the closing
  // quote and " not found", so it is not cut and gets no dots.
  struct Case {
    std::string workflow, quoted;
  } cases[] = {
      {std::string(189, 'w') + e_acute + "x", std::string(189, 'w') + "..."},  // across the cut
      {std::string(188, 'w') + e_acute + "x", std::string(188, 'w') + e_acute + "..."},
      {std::string(170, 'w') + e_acute, std::string(170, 'w') + e_acute + "\" not found"},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli("generate --api launch-experiment --account-id sandbox-account --org-id "
                      "default --project-id sandbox-project --api-key sandbox-key --server " +
                      sandbox_->url() + " --workflow-id '" + c.workflow + "'");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // Only the end is compared, because other output stands before it. The leading line break
    // requires the failure line to start on a line of its own.
    EXPECT_TRUE(r.out.ends_with("\nfail to create template file with API to launch experiment, "
                                "err: the service started no run: workflow \"" +
                                c.quoted + ","))
        << r.out;
  }
}

// A blank script name means the default script, both when the path is resolved and when the
// script is written, so each operation runs the request it wrote.
TEST_F(CliSandboxTest, BlankScriptNameRunsTheDefaultScript) {
  // Whether the name comes from --file-name or from the file's fileName key. The two ways are read
  // by different code, so each operation is tried with both.
  enum class Given { kFlag, kConfig };
  struct Case {
    std::string api;
    Given given;
    std::string file_name;
  } cases[] = {
      {"launch-experiment", Given::kFlag, " "},
      {"launch-experiment", Given::kConfig, "  "},
      {"launch-experiment", Given::kConfig, "\t"},
      {"monitor-experiment", Given::kFlag, " "},
      {"monitor-experiment", Given::kConfig, "  "},
      {"monitor-experiment", Given::kConfig, "\t"},
      {"validate-resilience-score", Given::kFlag, " "},
      {"validate-resilience-score", Given::kConfig, "  "},
      {"validate-resilience-score", Given::kConfig, "\t"},
  };
  for (const Case& c : cases) {
    // PrintToString shows the name quoted and escaped, so that one blank, two blanks and a tab can
    // be told apart in a failure.
    SCOPED_TRACE(c.api + (c.given == Given::kFlag ? " flag " : " config ") +
                 testing::PrintToString(c.file_name));
    // The cases share one folder. It is emptied first, so that a qel-api.sh left by an earlier
    // case cannot pass for the one this case should write.
    for (const auto& e : fs::directory_iterator(dir_->path())) fs::remove_all(e.path());
    auto notify = testutil::StartRun(*sandbox_, "demo-complete");
    ASSERT_TRUE(notify) << notify.error().text();
    // Counted after StartRun, whose own request is in the log too, so that the difference below is
    // what the program sent.
    const size_t logged_before = sandbox_->log_lines().size();

    RunOutput r;
    if (c.given == Given::kFlag) {
      // The single quotes keep the blank name alive through bash as a word of its own; without
      // them --file-name would take --server as its value.
      r = Cli("generate --api " + c.api + " --file-name '" + c.file_name + "' --server " +
              sandbox_->url() +
              " --account-id sandbox-account --project-id sandbox-project --api-key sandbox-key "
              "--workflow-id demo-complete --delay 1 --timeout 60 --notify-id " + *notify);
    } else {
      nlohmann::json entry = {{"apiKey", "sandbox-key"},       {"accountId", "sandbox-account"},
                              {"organizationId", "default"},   {"projectId", "sandbox-project"},
                              {"workflowId", "demo-complete"}, {"api", c.api},
                              {"notifyId", *notify},           {"server", sandbox_->url()},
                              {"fileName", c.file_name}};
      std::string config = Write("config.json", nlohmann::json::array({entry}).dump());
      // The entry has no delay or timeout, and monitor takes them from the flags anyway. The
      // notify id is given in both places because monitor reads the flag and validate reads the
      // file.
      r = Cli("generate --config '" + config + "' --delay 1 --timeout 60 --notify-id " + *notify);
    }

    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::string want_body;
    if (c.api == "launch-experiment") {
      EXPECT_TRUE(r.out.starts_with(R"({"data":{"runChaosExperiment":{"notifyID":")")) << r.out;
      want_body =
          testutil::LaunchBody("demo-complete", "default", "sandbox-account", "sandbox-project");
    } else {
      EXPECT_EQ(r.out, c.api == "monitor-experiment"
                           ? "The file containing the API command is created successfully\n"
                             "The timeout: 60 and delay: 1 \n"
                             "Experiment completed, CurrentState: Completed\n"
                           : "100\n100\n");
      // Monitor and validate send the same request for a run and differ only in what they print
      // from the answer, so one wanted body serves both.
      want_body = testutil::ListWorkflowRunBody("default", "sandbox-account", "sandbox-project",
                                                *notify);
    }
    auto lines = sandbox_->log_lines();
    // Exactly one new request, which makes lines.back() this case's own. A fatal check is needed:
    // with no new line, the comparison below would look at the request of StartRun.
    ASSERT_EQ(lines.size(), logged_before + 1);
    EXPECT_EQ(testutil::LoggedBytes(lines.back(), "body"), want_body);

    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_->path())) {
      files.insert(e.path().filename().string());
    }
    std::set<std::string> want_files = {"qel-api.sh"};
    if (c.given == Given::kConfig) want_files.insert("config.json");
    EXPECT_EQ(files, want_files);  // no blank-named script beside the default one
    // The file must hold the request command and not just exist, since a launch that fails early
    // leaves an empty qel-api.sh behind.
    EXPECT_NE(testutil::ReadFile(dir_->Join("qel-api.sh")).value_or("").find("curl -s --location"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qel::cmd
