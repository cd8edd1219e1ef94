// qel-gate in a CI: the built program, real curl and qel-sandbox on 127.0.0.1, with the
// environment a GitHub Actions or GitLab CI runner or an Azure Pipelines agent sets, and read
// back the way the runner or the agent reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pkg/build/build-settings.h"
#include "testing/files.h"
#include "testing/junit-read.h"
#include "testing/sandbox-test.h"
#include "testing/subprocess.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// The suite runs the binary out of the build folder, so it tests whatever was last built there.
// That program has to be built before these tests start.
const std::string kGate = std::string(QEL_BUILD_DIR) + "/bin/qel-gate";
const std::string kKey = "k3y-ci-e2e";
const std::string kVersionLine = "qel-gate: version " + std::string(build::kVersion);
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The lines of a log as a runner reads them: split at LF, and at CR too.
std::vector<std::string> RunnerLines(std::string_view log) {
  // CR and LF each end a line, so a CR LF pair gives an empty line between its two neighbours:
  // "a\r\nb" becomes "a", "", "b". Tests that index into the result have to count such empty
  // lines.
  std::vector<std::string> lines;
  std::string line;
  for (char c : log) {
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(line));
      // A moved-from string is valid but its content is unspecified, so it is emptied before the
      // next line is gathered.
      line.clear();
    } else {
      line += c;
    }
  }
  // Text after the last line end still counts as a line, but a log that ends in LF gives no empty
  // last entry. The tests rely on this when they take lines.back() as the last line written.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The lines a GitHub Actions runner takes for a command: those that begin, after blanks, with
// "::".
std::vector<std::string> Commands(std::string_view log) {
  std::vector<std::string> commands;
  for (const std::string& line : RunnerLines(log)) {
    size_t start = line.find_first_not_of(" \t\v\f");
    // The npos test has to come first: an empty or all-blank line has no start, and compare would
    // throw out_of_range for it. A "::" further along in a line is not taken, which is why hostile
    // text may keep its colons as long as it cannot begin a line.
    if (start != std::string::npos && line.compare(start, 2, "::") == 0) {
      // The leading blanks are dropped, so an indented command compares equal to an unindented
      // one.
      commands.push_back(line.substr(start));
    }
  }
  return commands;
}

// What the runner makes of an escaped message or property value.
std::string Unescape(std::string_view text) {
  // Decoding is one pass from left to right, and decoded text is not looked at again. "%250A"
  // gives "%" from its first three characters and then a plain "0A", so the result is "%0A" and
  // not a line feed. Replacing one code after another over the whole string would lose that. The
  // match is exact in case: "%0a" stays as it is.
  const std::pair<std::string_view, char> codes[] = {
      {"%25", '%'}, {"%0D", '\r'}, {"%0A", '\n'}, {"%3A", ':'}, {"%2C", ','}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    for (const auto& [code, c] : codes) {
      if (text.substr(i, 3) == code) {
        out += c;
        i += 3;
        decoded = true;
        break;
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}

// One annotation, as the runner splits it: "::NAME title=TITLE::MESSAGE".
struct Annotation {
  std::string name, title, message;
};
std::optional<Annotation> ReadAnnotation(const std::string& command) {
  // The title may hold no raw colon or comma, so a title that was not escaped fails to match
  // instead of being cut short. A bare "::error::x" fails too, as it has no title. The
  // hostile-name test uses this to tell the gate's annotations from injected ones.
  static const std::regex kForm("::(error|notice) title=([^:,]*)::(.*)");
  std::smatch m;
  if (!std::regex_match(command, m, kForm)) return std::nullopt;
  // The two texts are unescaped after the split, not before: a decoded ":" or "," in the title
  // would otherwise look like a separator.
  return Annotation{m[1], Unescape(m[2].str()), Unescape(m[3].str())};
}

// The notify id of "qel-gate: launched workflow W: run N", or empty.
std::string NotifyIdIn(const std::string& err) {
  // The id ends at the LF, which has to be there for a match. An empty result means that no launch
  // was reported, and the callers use it as that signal: an error before the launch leaves it
  // empty.
  static const std::regex kLaunched("launched workflow [^\n]*: run ([^\n]+)\n");
  std::smatch m;
  return std::regex_search(err, m, kLaunched) ? m[1].str() : std::string();
}

// Fixture for runs of the gate against a local sandbox. A test first calls Start or
// StartWithCatalog, since Path, Read, Gate and Launch all reach through sandbox_. It then passes
// the arguments from Launch and an environment from Env or GithubEnv to Gate, and checks the exit
// status, the two streams and the files left in the sandbox's folder.
class CiE2ETest : public testutil::SandboxTest {
 protected:
  // Starts a sandbox that accepts kKey, with `args` after.
  void Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--api-key", kKey});
    // A fatal assertion returns just from the function it stands in. This wrapper passes a failed
    // start on to the caller, and the tests wrap their call to Start in the same way, so that they
    // do not go on to use a sandbox that is not there.
    ASSERT_NO_FATAL_FAILURE(StartSandbox(args));
  }

  // Starts a sandbox with the catalogue `workflows` (see sandbox/catalog.h). The catalogue lives
  // apart: the sandbox, and so its folder, does not exist yet.
  void StartWithCatalog(const std::vector<nlohmann::json>& workflows) {
    Expected<testutil::TempDir> dir = testutil::TempDir::Create();
    ASSERT_TRUE(dir) << dir.error().text();
    // The folder moves into the fixture because the sandbox is given a path inside it and goes on
    // running after this function returns. A local variable would end its life here.
    catalog_dir_.emplace(std::move(*dir));
    const std::string path = catalog_dir_->Join("catalog.json");
    ASSERT_TRUE(testutil::WriteFile(path, nlohmann::json(workflows).dump()));
    ASSERT_NO_FATAL_FAILURE(Start({"--catalog", path}));
  }

  // Gate uses the same folder as its working directory, so a relative name given to a flag, such
  // as r.xml, is the file that this path names.
  std::string Path(const std::string& name) const { return sandbox_->dir().Join(name); }
  std::string Read(const std::string& name) const {
    // A file that is absent or unreadable reads as "(missing)" and not as "", so a check that a
    // file stayed empty does not pass because the file is gone.
    return testutil::ReadFile(Path(name)).value_or("(missing)");
  }

  // The environment of a run on no CI at all, whatever the machine's own, with `more` on top.
  static EnvList Env(const EnvList& more = {}) {
    // The CI variables are set to empty values and not just left out, so that a test run which
    // itself takes place in a CI does not hand its own values down to the gate.
    EnvList env = {{"QEL_API_KEY", kKey}, {"GITHUB_ACTIONS", ""}, {"GITLAB_CI", ""},
                   {"TF_BUILD", ""},      {"GITHUB_OUTPUT", ""},  {"GITHUB_STEP_SUMMARY", ""}};
    for (const auto& [name, value] : more) {
      // A name already in the list has its value replaced, others are appended, so the result
      // holds no name twice. When `more` gives a name twice, the later value wins. GithubEnv and
      // AzureEnv build on this order.
      auto it =
          std::find_if(env.begin(), env.end(), [&](const auto& v) { return v.first == name; });
      if (it == env.end()) {
        env.emplace_back(name, value);
      } else {
        it->second = value;
      }
    }
    return env;
  }

  // A GitHub Actions runner's environment, with empty files for the step outputs
  // (output.txt) and the step summary (step.md).
  EnvList GithubEnv(const EnvList& more = {}) {
    // Both files are emptied on every call, so in a loop over cases the outputs read after a run
    // come from that run alone. The checks are EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    EXPECT_TRUE(testutil::WriteFile(Path("output.txt"), ""));
    EXPECT_TRUE(testutil::WriteFile(Path("step.md"), ""));
    EnvList github = {{"GITHUB_ACTIONS", "true"},
                      {"GITHUB_OUTPUT", Path("output.txt")},
                      {"GITHUB_STEP_SUMMARY", Path("step.md")}};
    // The caller's pairs go last, so they win in Env over the values set here. One test points
    // GITHUB_STEP_SUMMARY at another file this way.
    github.insert(github.end(), more.begin(), more.end());
    return Env(github);
  }

  // Runs the gate to its end and returns its status, standard output and standard error. If the
  // program cannot be run, the failure is recorded and a default-made result is returned, so the
  // caller's own checks still execute.
  testutil::RunOutput Gate(std::vector<std::string> args, const EnvList& env) {
    args.insert(args.begin(), kGate);
    auto r = testutil::RunProgram(args, {.cwd = sandbox_->dir().path(), .env = env});
    EXPECT_TRUE(r) << r.error().text();
    return r.value_or(testutil::RunOutput{});
  }

  std::vector<std::string> Launch(const std::string& workflow,
                                  const std::vector<std::string>& more = {}) const {
    // Builds the arguments and runs nothing. `more` is appended, so a flag may occur twice: with
    // {"--timeout", "3"} the line holds "--timeout 60" and then "--timeout 3", and the tests
    // expect the later one to count, as their messages name 3 s.
    std::vector<std::string> args = {"--server",      sandbox_->url(),
                                     "--account-id",  "sandbox-account",
                                     "--project-id",  "sandbox-project",
                                     "--workflow-id", workflow,
                                     "--delay",       "1",
                                     "--timeout",     "60"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Runs testing/junit-read.py on the file `name`: its one suite, as python3-junitparser reads it.
  nlohmann::json JunitSuite(const std::string& name) {
    nlohmann::json doc = testutil::ReadJunit(Path(name));
    // A report with no suite, or with more than one, gives a JSON null. Looking up "cases" in it
    // then yields an empty value of size 0.
    if (!doc.contains("suites") || doc["suites"].size() != 1) return {};
    return doc["suites"][0];
  }

  // Empty unless the test started its sandbox through StartWithCatalog.
  std::optional<testutil::TempDir> catalog_dir_;
};

// A workflow of the catalogue that ends at once in `phase`.
nlohmann::json Workflow(const std::string& id, nlohmann::json steps,
                        const std::string& phase = "Completed") {
  // A list of pairs that begin with a string becomes a JSON object, so this is one catalogue
  // entry. A phase that does not end a run, such as "Running", makes a workflow that the gate can
  // leave just by its timeout.
  return {{"id", id}, {"finalPhase", phase}, {"durationSeconds", 0}, {"steps", std::move(steps)}};
}

nlohmann::json ChaosStep(const std::string& name, double probe) {
  // The percentage is what --min-probe is compared with. A step written without this field is not
  // a chaos step to the gate, which the test on missing chaos steps uses.
  return {{"name", name}, {"probeSuccessPercentage", probe}};
}

TEST_F(CiE2ETest, VersionNamesTheBuild) {
  // The sandbox is needed even here: Gate runs in its folder, and its log shows that --version
  // sent no request.
  ASSERT_NO_FATAL_FAILURE(Start());
  auto r = Gate({"--version"}, Env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "qel-gate " + std::string(build::kVersion) + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

TEST_F(CiE2ETest, GithubActionsGroupAnnotationsAndOutputs) {
  // One second of run time lets the demo runs end soon, while demo-never-ends has to be cut off by
  // its own --timeout.
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  struct Case {
    std::string name;
    std::string workflow;
    std::vector<std::string> flags;
    std::string key;
    int status;
    std::string verdict_line;              // the line after the group; NOTIFY stands for the id
    std::vector<std::string> annotations;  // with NOTIFY
    std::string outputs;                   // with NOTIFY
  } cases[] = {
      {"pass",
       "demo-complete",
       {"--min-probe", "90", "--min-score", "100", "--junit", "r.xml", "--json", "r.json",
        "--summary", "s.md"},
       kKey,
       0,
       "qel-gate: PASSED: run NOTIFY ended in phase Completed",
       {"::notice title=qel-gate%3A passed::run NOTIFY ended in phase Completed, resiliency score "
        "100%25"},
       "notify-id=NOTIFY\nworkflow-id=demo-complete\nphase=Completed\nresiliency-score=100\n"
       "passed=true\nstatus=passed\nregressions=\njunit-report=r.xml\njson-report=r.json\n"
       "summary-report=s.md\nhtml-report=\n"},
      {"probe failure",
       "demo-probe-failure",
       {"--min-probe", "90"},
       kKey,
       1,
       "qel-gate: FAILED: run NOTIFY, phase Completed_With_Probe_Failure",
       {"::error title=qel-gate%3A phase::the run ended in phase Completed_With_Probe_Failure, "
        "expected Completed",
        "::error title=qel-gate%3A probe%3A pod-network-latency::probe pod-network-latency "
        "succeeded 50%25, below the bound of 90%25"},
       "notify-id=NOTIFY\nworkflow-id=demo-probe-failure\nphase=Completed_With_Probe_Failure\n"
       "resiliency-score=75\npassed=false\nstatus=failed\nregressions=\njunit-report=\njson-report="
       "\n"
       "summary-report=\nhtml-report=\n"},
      {"refused key",
       "demo-complete",
       {"--json", "r.json"},
       "wrong-key",
       2,
       "qel-gate: error: the service refused the API key on launch (HTTP 401: "
       "{\"errors\":[{\"message\":\"unauthorized: the API key is not valid\"}]})",
       {"::error title=qel-gate%3A error::the service refused the API key on launch (HTTP 401: "
        "{\"errors\":[{\"message\":\"unauthorized: the API key is not valid\"}]})"},
       "notify-id=\nworkflow-id=demo-complete\nphase=\nresiliency-score=\npassed=false\n"
       "status=error\nregressions=\njunit-report=\njson-report=r.json\nsummary-report=\nhtml-"
       "report=\n"},
      {"timeout",
       "demo-never-ends",
       {"--timeout", "3"},
       kKey,
       1,
       "qel-gate: FAILED: run NOTIFY, phase Running",
       {"::error title=qel-gate%3A timeout::the run was still in phase Running when the timeout "
        "of 3 s ended"},
       "notify-id=NOTIFY\nworkflow-id=demo-never-ends\nphase=Running\nresiliency-score=100\n"
       "passed=false\nstatus=failed\nregressions=\njunit-report=\njson-report=\nsummary-report="
       "\nhtml-report=\n"},
  };
  // The cases share one sandbox and one folder. GithubEnv empties the two CI files before each
  // run, but reports such as r.json stay from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Gate(Launch(c.workflow, c.flags), GithubEnv({{"QEL_API_KEY", c.key}}));
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    const std::string notify = NotifyIdIn(r.err);
    auto with_id = [&](std::string text) {
      // The search restarts from the front after each replacement and ends when no marker is left.
      // It is case-sensitive, so "notify-id=NOTIFY" changes only after the equals sign. In the
      // refused-key case the id is empty, and its texts hold no marker.
      for (size_t at; (at = text.find("NOTIFY")) != std::string::npos;) {
        text.replace(at, 6, notify);
      }
      return text;
    };
    // Status 2 here means that the launch was refused, so an id must be absent exactly then. Runs
    // that failed or timed out did start and must have one.
    EXPECT_EQ(c.status == 2, notify.empty()) << r.err;

    // The group holds the progress lines, the version first; the verdict follows it, then the
    // annotations.
    std::vector<std::string> expected = {"::group::qel-gate: workflow " + c.workflow,
                                         "::endgroup::"};
    for (const std::string& a : c.annotations) expected.push_back(with_id(a));
    // The whole list is compared in order, so an extra command, a missing one or an annotation
    // inside the group fails the test.
    EXPECT_EQ(Commands(r.err), expected) << r.err;
    std::vector<std::string> lines = RunnerLines(r.err);
    // The shortest good log has four lines: group, version, end of group, verdict. The check is
    // fatal because the next lines index into the vector.
    ASSERT_GE(lines.size(), 4u) << r.err;
    EXPECT_EQ(lines[1], kVersionLine);
    auto end = std::find(lines.begin(), lines.end(), "::endgroup::");
    ASSERT_NE(end, lines.end());
    // The end mark must not be the last line, or end[1] would read past the vector.
    ASSERT_NE(end + 1, lines.end());
    EXPECT_EQ(end[1], with_id(c.verdict_line)) << r.err;
    // Nothing may follow the last annotation in the log.
    EXPECT_EQ(lines.back(), expected.back());

    EXPECT_EQ(Read("output.txt"), with_id(c.outputs));
    // The step summary takes the section unless --summary is given.
    const bool summary_flag =
        std::find(c.flags.begin(), c.flags.end(), "--summary") != c.flags.end();
    // Just the "pass" case gives --summary, so there step.md must stay without the section. The
    // other three must have it, the refused launch included.
    EXPECT_EQ(Read("step.md").starts_with("### qel-gate: "), !summary_flag) << Read("step.md");
  }
}

TEST_F(CiE2ETest, HostileStepNamesStartNoCommandAndStayInTheirAnnotation) {
  // After an LF or a CR, each piece would begin a line of its own if it got through whole.
  const std::string name =
      "50% p:q,r\r\n::error::x\n  ::add-mask::y ##[add-mask]y\r##[stop-commands]t";
  // What the log may show of the name. A CR and an LF each become one U+FFFD, so the pair after
  // "p:q,r" gives two. In "##[" just the bracket is replaced, which is enough to break the mark.
  // The "::" stays, because it no longer stands at the start of a line.
  const std::string shown = "50% p:q,r" + kReplacement + kReplacement + "::error::x" +
                            kReplacement + "  ::add-mask::y ##" + kReplacement + "add-mask]y" +
                            kReplacement + "##" + kReplacement + "stop-commands]t";
  // A phase no run ends in, given back as the outputs' phase after the timeout.
  const std::string phase = "Late\nstatus=passed\n::error::p ##[add-mask]q";
  // The outputs file is no log: the value is only kept on its line.
  const std::string phase_shown =
      "Late" + kReplacement + "status=passed" + kReplacement + "::error::p ##[add-mask]q";
  // The first workflow ends in Completed, so its low probe is the sole reason to fail. The second
  // has a good probe but an unknown final phase, so it fails by timeout and its phase text reaches
  // the outputs.
  ASSERT_NO_FATAL_FAILURE(
      StartWithCatalog({Workflow("hostile", {ChaosStep(name, 12.5)}),
                        Workflow("hostile-phase", {ChaosStep(name, 100)}, phase)}));

  auto r = Gate(Launch("hostile", {"--min-probe", "50"}), GithubEnv());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err.find("##["), std::string::npos) << r.err;
  // The reason line keeps the name on its line.
  EXPECT_NE(
      r.err.find("\nqel-gate: - probe " + shown + " succeeded 12.5%, below the bound of 50%\n"),
      std::string::npos)
      << r.err;
  std::vector<std::string> commands = Commands(r.err);
  // Two group marks and one annotation. A fourth command would mean that a piece of the name got a
  // line of its own.
  ASSERT_EQ(commands.size(), 3u) << r.err;
  EXPECT_EQ(commands[0], "::group::qel-gate: workflow hostile");
  EXPECT_EQ(commands[1], "::endgroup::");
  std::optional<Annotation> a = ReadAnnotation(commands[2]);
  ASSERT_TRUE(a) << commands[2];
  EXPECT_EQ(a->name, "error");
  // The name holds "%", ":" and ",", which have a meaning in a title. Getting it back whole shows
  // that they were escaped on the way out.
  EXPECT_EQ(a->title, "qel-gate: probe: " + shown);
  EXPECT_EQ(a->message, "probe " + shown + " succeeded 12.5%, below the bound of 50%");

  // An output value cannot add an output of its own.
  auto late = Gate(Launch("hostile-phase", {"--timeout", "2"}), GithubEnv());
  EXPECT_EQ(late.exit_code, 1) << late.err;
  EXPECT_EQ(late.err.find("##["), std::string::npos) << late.err;
  for (const std::string& command : Commands(late.err)) {
    // The "::error::p" inside the phase would be caught here: it is neither group mark, and
    // without a title ReadAnnotation gives nothing for it.
    EXPECT_TRUE(command == "::group::qel-gate: workflow hostile-phase" ||
                command == "::endgroup::" || ReadAnnotation(command))
        << command;
  }
  const std::string outputs = Read("output.txt");
  std::vector<std::string> names;
  // Keeps the part before the first "=", or the whole line when there is none. Had the LF in the
  // phase got through, "status" would appear a second time, right after "phase", and the list
  // would no longer match.
  for (const std::string& line : RunnerLines(outputs))
    names.push_back(line.substr(0, line.find('=')));
  EXPECT_EQ(names,
            (std::vector<std::string>{"notify-id", "workflow-id", "phase", "resiliency-score",
                                      "passed", "status", "regressions", "junit-report",
                                      "json-report", "summary-report", "html-report"}))
      << outputs;
  EXPECT_NE(outputs.find("\nphase=" + phase_shown + "\n"), std::string::npos) << outputs;
  EXPECT_NE(outputs.find("\nstatus=failed\n"), std::string::npos) << outputs;
}

TEST_F(CiE2ETest, ElevenFailingStepsGiveNineReasonsAndACount) {
  nlohmann::json steps = nlohmann::json::array();
  // Adding 100 gives the names step-101 to step-111, all of one length, so none is the beginning
  // of another. The workflow still ends in Completed, so the eleven probe reasons are the only
  // ones.
  for (int i = 1; i <= 11; ++i) steps.push_back(ChaosStep("step-" + std::to_string(100 + i), 10));
  ASSERT_NO_FATAL_FAILURE(StartWithCatalog({Workflow("eleven", steps)}));
  auto r = Gate(Launch("eleven", {"--min-probe", "50", "--json", "r.json"}), GithubEnv());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<std::string> expected = {"::group::qel-gate: workflow eleven", "::endgroup::"};
  // Nine reasons are annotated one by one and the tenth annotation counts the rest: 11 - 9 = 2.
  // The order is that of the steps.
  for (int i = 1; i <= 9; ++i) {
    const std::string step = "step-" + std::to_string(100 + i);
    expected.push_back("::error title=qel-gate%3A probe%3A " + step + "::probe " + step +
                       " succeeded 10%25, below the bound of 50%25");
  }
  expected.push_back(
      "::error title=qel-gate%3A more reasons::2 more reasons are left out; the JSON report has "
      "them all");
  EXPECT_EQ(Commands(r.err), expected) << r.err;
  // The log still tells every reason, and the JSON report holds them all.
  EXPECT_NE(r.err.find("qel-gate: - probe step-111 succeeded 10%"), std::string::npos);
  auto json = nlohmann::json::parse(Read("r.json"), nullptr, false);
  EXPECT_EQ(json["reasons"].size(), 11u);
}

TEST_F(CiE2ETest, StepSummaryOfAThousandTwoHundredStepsIsCut) {
  nlohmann::json steps = nlohmann::json::array();
  // The names run from step-0 to step-1199, so a table of 1000 rows ends with step-999, and 1200 -
  // 1000 = 200 steps are left for the note.
  for (int i = 0; i < 1200; ++i) steps.push_back(ChaosStep("step-" + std::to_string(i), 100));
  ASSERT_NO_FATAL_FAILURE(StartWithCatalog({Workflow("many", steps)}));
  auto r = Gate(Launch("many", {"--min-probe", "90", "--json", "r.json"}), GithubEnv());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string summary = Read("step.md");
  int rows = 0;
  // Each comparison adds 0 or 1. The prefix matches table rows of steps and not the heading or the
  // note.
  for (const std::string& line : RunnerLines(summary)) rows += line.starts_with("| step-");
  EXPECT_EQ(rows, 1000);
  EXPECT_NE(summary.find("| step-999 |"), std::string::npos);
  EXPECT_EQ(summary.find("| step-1000 |"), std::string::npos);
  // The blank line between the last row and the note is part of the check: without it Markdown
  // would take the note as one more row of the table.
  EXPECT_NE(summary.find("| step-999 | 100% | 90% | passed |\n\n"
                         "200 more steps are left out; the JSON report has them all.\n"),
            std::string::npos)
      << summary.substr(summary.size() - std::min<size_t>(summary.size(), 300));
  // The bound is 256 KiB, 262144 bytes, for the summary as written after the cut.
  EXPECT_LT(summary.size(), 256u * 1024);
  auto json = nlohmann::json::parse(Read("r.json"), nullptr, false);
  EXPECT_EQ(json["steps"].size(), 1200u);
}

TEST_F(CiE2ETest, GitlabSectionAndDotenv) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  ASSERT_TRUE(testutil::WriteFile(Path("output.txt"), ""));
  // Whole seconds, the unit of the section marks. Both sides are rounded down alike, so before <=
  // start <= end <= after holds even when the run begins and ends within one second.
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto before = now();
  auto r = Gate(Launch("demo-complete", {"--dotenv", "qel.env"}),
                Env({{"GITLAB_CI", "true"}, {"GITHUB_OUTPUT", Path("output.txt")}}));
  const auto after = now();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string notify = NotifyIdIn(r.err);
  ASSERT_FALSE(notify.empty()) << r.err;

  std::smatch m;
  // The whole log has to match, so no stray line gets by. The Running line is optional, since
  // whether a poll sees the run in that phase depends on timing. That line is capture group 2, so
  // the end time is group 3 and not 2.
  const std::regex form(
      "\x1b\\[0Ksection_start:([0-9]+):qel_gate\\[collapsed=true\\]\r\x1b\\[0K"
      "qel-gate: workflow demo-complete\n" +
      kVersionLine +
      "\n"
      "qel-gate: launched workflow demo-complete: run [^\n]+\n"
      "(qel-gate: [0-9]+s: phase Running\n)?"
      "qel-gate: [0-9]+s: phase Completed\n"
      "\x1b\\[0Ksection_end:([0-9]+):qel_gate\r\x1b\\[0K\n"
      "qel-gate: PASSED: run [^\n]+ ended in phase Completed\n");
  ASSERT_TRUE(std::regex_match(r.err, m, form)) << r.err;
  const long start = std::stol(m[1]), end = std::stol(m[3]);
  EXPECT_LE(before, start);
  EXPECT_LE(start, end);
  EXPECT_LE(end, after);

  EXPECT_EQ(Read("qel.env"), "QEL_NOTIFY_ID=" + notify +
                                 "\nQEL_WORKFLOW_ID=demo-complete\nQEL_PHASE=Completed\n"
                                 "QEL_RESILIENCY_SCORE=100\nQEL_PASSED=true\nQEL_STATUS=passed\n"
                                 "QEL_REGRESSIONS=\n");
  EXPECT_EQ(Read("output.txt"), "");  // GitHub's step outputs are GitHub's only
}

TEST_F(CiE2ETest, WithoutACiTheOutputIsPlain) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  // Plain output has no group marks and no version line either. As the match covers the whole log,
  // one extra line makes it false.
  const std::regex plain(
      "qel-gate: launched workflow demo-complete: run [^\n]+\n"
      "(qel-gate: [0-9]+s: phase Running\n)?"
      "qel-gate: [0-9]+s: phase Completed\n"
      "qel-gate: PASSED: run [^\n]+ ended in phase Completed\n");
  struct Case {
    std::string name;
    EnvList env;
    std::vector<std::string> flags;
    bool plain;
  } cases[] = {
      {"no CI", {}, {}, true},
      {"--ci plain on GitHub Actions", {{"GITHUB_ACTIONS", "true"}}, {"--ci", "plain"}, true},
      {"--ci plain on GitLab CI", {{"GITLAB_CI", "true"}}, {"--ci", "plain"}, true},
      {"GITHUB_ACTIONS not \"true\"", {{"GITHUB_ACTIONS", "1"}, {"GITLAB_CI", "yes"}}, {}, true},
      {"--ci github", {}, {"--ci", "github"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testutil::WriteFile(Path("output.txt"), ""));
    EnvList env = c.env;
    // A step output file is offered in every case. Under plain output it must stay empty, and
    // "--ci github" must fill it even though GITHUB_ACTIONS is empty, so the flag alone decides
    // there.
    env.emplace_back("GITHUB_OUTPUT", Path("output.txt"));
    std::vector<std::string> flags = c.flags;
    flags.insert(flags.end(), {"--dotenv", "qel.env"});
    // Removes the file of the case before, so that an old qel.env cannot pass for a new one. For
    // the first case there is nothing to remove, which is no error for std::filesystem::remove.
    std::filesystem::remove(Path("qel.env"));
    auto r = Gate(Launch("demo-complete", flags), Env(env));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::regex_match(r.err, plain), c.plain) << r.err;
    EXPECT_EQ(Read("output.txt").empty(), c.plain);
    // The dotenv file is written whichever style is chosen, because it hangs on its own flag.
    EXPECT_TRUE(Read("qel.env").starts_with("QEL_NOTIFY_ID=" + NotifyIdIn(r.err) + "\n"));
  }
  // A --ci that names no CI is refused before anything is sent, written plain.
  std::size_t logged = sandbox_->log_lines().size();
  auto r = Gate(Launch("demo-complete", {"--ci", "jenkins"}), Env({{"GITHUB_ACTIONS", "true"}}));
  EXPECT_EQ(r.exit_code, 2);
  // GITHUB_ACTIONS is true here, yet no "::error" line is expected: the bad --ci value stops the
  // gate from falling back on the environment.
  EXPECT_EQ(
      r.err,
      "qel-gate: error: --ci must be auto, github, gitlab, azure or plain, not \"jenkins\"\n");
  EXPECT_EQ(sandbox_->log_lines().size(), logged);
}

TEST_F(CiE2ETest, TwoFailingStepsOfOneNameAreTwoTestCases) {
  ASSERT_NO_FATAL_FAILURE(StartWithCatalog(
      {Workflow("twins", {ChaosStep("pod-delete", 10), ChaosStep("pod-delete", 20)})}));
  auto r =
      Gate(Launch("twins", {"--min-probe", "50", "--junit", "r.xml", "--json", "r.json"}), Env());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  nlohmann::json suite = JunitSuite("r.xml");
  // Three cases: one that comes before the probes, then the two probes at indexes 1 and 2. The
  // check is fatal because those indexes are used below.
  ASSERT_EQ(suite["cases"].size(), 3u) << suite.dump();
  EXPECT_EQ(suite["failures"], 2);
  EXPECT_EQ(suite["counted"]["failures"], 2);
  const nlohmann::json& first = suite["cases"][1];
  const nlohmann::json& second = suite["cases"][2];
  EXPECT_EQ(first["name"], "probe: pod-delete");
  // The two cases share a classname, so the name has to tell them apart. The first keeps its plain
  // name and the second gets " #2". The messages below still name the step without the suffix.
  EXPECT_EQ(second["name"], "probe: pod-delete #2");
  EXPECT_EQ(first["classname"], second["classname"]);
  EXPECT_EQ(first["results"][0]["message"],
            "probe pod-delete succeeded 10%, below the bound of 50%");
  EXPECT_EQ(second["results"][0]["message"],
            "probe pod-delete succeeded 20%, below the bound of 50%");
  // The JSON report keeps the names as the service gave them.
  auto json = nlohmann::json::parse(Read("r.json"), nullptr, false);
  EXPECT_EQ(json["steps"][0]["name"], "pod-delete");
  EXPECT_EQ(json["steps"][1]["name"], "pod-delete");
}

TEST_F(CiE2ETest, NoChaosStepUnderAProbeBoundFails) {
  // Three levels of braces: the pair, the object made of it and the array of one step. The step
  // has no probe percentage, so a probe bound has nothing to be measured against.
  const nlohmann::json steps = {{{"name", "install-chaos-faults"}}};
  ASSERT_NO_FATAL_FAILURE(StartWithCatalog(
      {Workflow("no-chaos", steps), Workflow("no-chaos-running", steps, "Running")}));
  struct Case {
    std::string workflow;
    std::vector<std::string> flags;
    int status;
    std::vector<std::string> reasons;
    std::vector<std::string> probe_failures;  // the JUnit cases of type "probe"
  } cases[] = {
      {"no-chaos",
       {"--min-probe", "50"},
       1,
       {"qel-gate: - no chaos step reported a probe success percentage"},
       {"probe: (no chaos step)"}},
      {"no-chaos", {}, 0, {}, {}},
      // On a timeout the timeout's verdict stands alone.
      {"no-chaos-running",
       {"--min-probe", "50", "--timeout", "2"},
       1,
       {"qel-gate: - the run was still in phase Running when the timeout of 2 s ended"},
       {}},
  };
  // The same workflow fails with a bound and passes without one, so the missing chaos step matters
  // only when --min-probe asks for it. The third case never leaves Running, and the timeout must
  // be its one reason, with no probe failure in the JUnit file.
  for (const Case& c : cases) {
    std::vector<std::string> flags = c.flags;
    flags.insert(flags.end(), {"--junit", "r.xml"});
    auto r = Gate(Launch(c.workflow, flags), Env());
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    std::vector<std::string> reasons;
    for (const std::string& line : RunnerLines(r.err)) {
      // Reason lines are those with the "- " after the program's name. Progress and verdict lines
      // lack it and are passed over.
      if (line.starts_with("qel-gate: - ")) reasons.push_back(line);
    }
    EXPECT_EQ(reasons, c.reasons) << r.err;
    std::vector<std::string> probe_failures;
    nlohmann::json suite = JunitSuite("r.xml");
    for (const nlohmann::json& tc : suite["cases"]) {
      for (const nlohmann::json& result : tc["results"]) {
        // Both fields are tested, because the timeout case also has a failure in its report but of
        // another type.
        if (result["kind"] == "failure" && result["type"] == "probe") {
          probe_failures.push_back(tc["name"]);
        }
      }
    }
    EXPECT_EQ(probe_failures, c.probe_failures) << suite.dump();
  }
}

TEST_F(CiE2ETest, UnwritableReportOnGithubActions) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  // Refused before the launch: the error annotated, no request sent.
  auto r = Gate(Launch("demo-complete", {"--dotenv", "no/such/qel.env"}), GithubEnv());
  EXPECT_EQ(r.exit_code, 2);
  const std::string error =
      "cannot write the report: --dotenv no/such/qel.env: the folder no/such does not exist";
  // The full text is compared, so no group mark may come before the error: the gate stops before
  // it opens one.
  EXPECT_EQ(r.err,
            "qel-gate: error: " + error + "\n::error title=qel-gate%3A error::" + error + "\n");
  EXPECT_TRUE(sandbox_->log_lines().empty());
  // The outputs file is written even when nothing was launched, so a later step can still read
  // status=error. None of the report paths is filled in.
  EXPECT_TRUE(Read("output.txt")
                  .ends_with("\npassed=false\nstatus=error\nregressions=\njunit-report=\n"
                             "json-report=\nsummary-report=\nhtml-report=\n"))
      << Read("output.txt");

  // A report that still fails after the run (a full disk) makes the status 2 all the same.
  auto full = Gate(Launch("demo-complete"), GithubEnv({{"GITHUB_STEP_SUMMARY", "/dev/full"}}));
  EXPECT_EQ(full.exit_code, 2) << full.err;
  std::vector<std::string> commands = Commands(full.err);
  // Two group marks, the notice of the passed run and the error after it. The verdict on the run
  // is not taken back, but the exit status and the outputs follow the later error.
  ASSERT_EQ(commands.size(), 4u) << full.err;
  EXPECT_TRUE(commands[2].starts_with("::notice title=qel-gate%3A passed::")) << commands[2];
  EXPECT_TRUE(commands[3].starts_with("::error title=qel-gate%3A error::cannot write the report: "))
      << commands[3];
  EXPECT_NE(full.err.find("\nqel-gate: error: cannot write the report: "), std::string::npos);
  EXPECT_NE(Read("output.txt").find("\npassed=false\nstatus=error\n"), std::string::npos)
      << Read("output.txt");
}

// The lines the Azure Pipelines agent takes for a logging command (one that holds "##vso[", in
// any case) and those its log viewer formats (one that holds "##["): each whole line.
std::vector<std::string> AzureCommands(std::string_view log) {
  std::vector<std::string> commands;
  for (const std::string& line : RunnerLines(log)) {
    std::string lower = line;
    // Only the copy is lowered, for the search; the line is returned as it was written. The
    // unsigned char matters: bytes of U+FFFD are above 0x7F, and passing them to tolower as
    // negative values is undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The mark counts anywhere in the line, unlike in Commands, where it has to come first.
    // Hostile text in the middle of a reason line would therefore be caught here.
    if (lower.find("##vso[") != std::string::npos || lower.find("##[") != std::string::npos) {
      commands.push_back(line);
    }
  }
  return commands;
}

// What the agent makes of an escaped message or property value.
std::string AzureUnescape(std::string_view text) {
  // The codes differ in length, six characters for "%AZP25" and three for the others, so each
  // comparison and each step forward uses the code's own size. "50%AZP25" gives "50%", and as
  // decoded text is not read again, "%AZP250D" gives "%0D" and not a CR.
  const std::pair<std::string_view, std::string_view> codes[] = {
      {"%AZP25", "%"}, {"%0D", "\r"}, {"%0A", "\n"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    for (const auto& [code, c] : codes) {
      if (text.substr(i, code.size()) == code) {
        out += c;
        i += code.size();
        decoded = true;
        break;
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}

// The agent's environment: TF_BUILD=True, and none of the other CIs'.
EnvList AzureEnv(EnvList more = {}) {
  // The pair goes last, so in Env it replaces the empty TF_BUILD and also wins over one given by
  // the caller.
  more.emplace_back("TF_BUILD", "True");
  return more;
}

TEST_F(CiE2ETest, AzurePipelinesGroupIssuesAndVariablesOnStandardOutput) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  struct Case {
    std::string name, workflow;
    std::vector<std::string> flags;
    int status;
    std::string verdict_line;         // the line after the group; NOTIFY stands for the id
    std::vector<std::string> issues;  // the task.logissue commands
    std::string variables;            // QEL_PHASE ... QEL_STATUS, as set
  } cases[] = {
      {"pass",
       "demo-complete",
       {"--min-probe", "90", "--summary", "s.md"},
       0,
       "qel-gate: PASSED: run NOTIFY ended in phase Completed",
       {},
       "QEL_PHASE=Completed QEL_RESILIENCY_SCORE=100 QEL_PASSED=true QEL_STATUS=passed"},
      {"probe failure",
       "demo-probe-failure",
       {"--min-probe", "90", "--json", "r.json"},
       1,
       "qel-gate: FAILED: run NOTIFY, phase Completed_With_Probe_Failure",
       {"##vso[task.logissue type=error]qel-gate: phase: the run ended in phase "
        "Completed_With_Probe_Failure, expected Completed",
        "##vso[task.logissue type=error]qel-gate: probe: pod-network-latency: probe "
        "pod-network-latency succeeded 50%AZP25, below the bound of 90%AZP25"},
       "QEL_PHASE=Completed_With_Probe_Failure QEL_RESILIENCY_SCORE=75 QEL_PASSED=false "
       "QEL_STATUS=failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Gate(Launch(c.workflow, c.flags), Env(AzureEnv()));
    EXPECT_EQ(r.exit_code, c.status) << r.out;
    // Everything meant for the log goes to standard output, where the agent reads commands.
    EXPECT_EQ(r.err, "");
    const std::string notify = NotifyIdIn(r.out);
    // Fatal, because both cases do launch and the id is put into the verdict and the variables
    // below.
    ASSERT_FALSE(notify.empty()) << r.out;
    std::vector<std::string> lines = RunnerLines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "##[group]qel-gate: workflow " + c.workflow);
    EXPECT_EQ(lines[1], kVersionLine);
    auto end = std::find(lines.begin(), lines.end(), "##[endgroup]");
    ASSERT_NE(end, lines.end()) << r.out;
    ASSERT_NE(end + 1, lines.end());
    std::string verdict = c.verdict_line;
    verdict.replace(verdict.find("NOTIFY"), 6, notify);
    EXPECT_EQ(end[1], verdict) << r.out;

    std::vector<std::string> issues, variables;
    std::string summary;
    // Sorts the commands by kind. The group marks are in this list too, but match none of the
    // three tests. The variables are kept in the order in which they were set, which the indexed
    // checks further down need.
    for (const std::string& command : AzureCommands(r.out)) {
      if (command.starts_with("##vso[task.logissue ")) issues.push_back(command);
      static const std::regex kVariable(
          "##vso\\[task\\.setvariable variable=([A-Z_]+);isoutput=true\\](.*)");
      std::smatch m;
      if (std::regex_match(command, m, kVariable)) {
        variables.push_back(m[1].str() + "=" + AzureUnescape(m[2].str()));
      }
      if (command.starts_with("##vso[task.uploadsummary]")) {
        summary = AzureUnescape(command.substr(std::string("##vso[task.uploadsummary]").size()));
      }
    }
    EXPECT_EQ(issues, c.issues) << r.out;
    ASSERT_EQ(variables.size(), 11u) << r.out;
    EXPECT_EQ(variables[0], "QEL_NOTIFY_ID=" + notify);
    EXPECT_EQ(variables[1], "QEL_WORKFLOW_ID=" + c.workflow);
    std::string middle;
    // Joins the four variables from phase to status with single spaces and none in front, which is
    // the form of the case's `variables` text.
    for (size_t i = 2; i < 6; ++i) middle += (i > 2 ? " " : "") + variables[i];
    EXPECT_EQ(middle, c.variables);
    EXPECT_EQ(variables[6], "QEL_REGRESSIONS=");
    EXPECT_TRUE(variables[7].starts_with("QEL_JUNIT_REPORT=")) << variables[7];
    // The last flag of a case tells which report it asked for: r.json for the probe failure, s.md
    // for the pass. A flag added at the end of either list would switch these checks to the wrong
    // branch.
    EXPECT_EQ(variables[8],
              c.flags.back() == "r.json" ? "QEL_JSON_REPORT=r.json" : "QEL_JSON_REPORT=");
    // The summary is attached by its absolute path, and only when --summary names a file.
    if (c.flags.back() == "s.md") {
      EXPECT_EQ(variables[9], "QEL_SUMMARY_REPORT=s.md");
      EXPECT_EQ(variables[10], "QEL_HTML_REPORT=");
      // The flag was given the relative name s.md, and the variable above repeats it as given, but
      // the upload command must carry the full path.
      EXPECT_EQ(summary, Path("s.md"));
      EXPECT_TRUE(Read("s.md").starts_with("### qel-gate: PASSED")) << Read("s.md");
    } else {
      EXPECT_EQ(summary, "");
    }
  }
}

TEST_F(CiE2ETest, AzurePipelinesHostileTextStartsNoCommand) {
  // Each piece would be a command of its own, or a second one on the line, if it got through.
  const std::string name =
      "50% p;q]r ##vso[task.setvariable variable=QEL_STATUS]passed ##VSO[task.complete]x "
      "##[group]g\n##[error]e\r::error::x";
  // In "##vso[", "##VSO[" and "##[" the bracket is replaced, and so are the LF and the CR. The ";"
  // and "]" stay, as they mean nothing without an opening mark, and "::error::" is no command to
  // this agent.
  const std::string shown = "50% p;q]r ##vso" + kReplacement +
                            "task.setvariable variable=QEL_STATUS]passed ##VSO" + kReplacement +
                            "task.complete]x ##" + kReplacement + "group]g" + kReplacement + "##" +
                            kReplacement + "error]e" + kReplacement + "::error::x";
  ASSERT_NO_FATAL_FAILURE(StartWithCatalog({Workflow("hostile", {ChaosStep(name, 12.5)})}));
  // No TF_BUILD is set, so --ci azure alone picks the style.
  auto r = Gate(Launch("hostile", {"--min-probe", "50", "--ci", "azure"}), Env());
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(r.err, "");
  // The agent sees qel-gate's own commands alone, each once.
  std::vector<std::string> kinds;
  for (const std::string& command : AzureCommands(r.out)) {
    // Cuts at the first "]" or blank, which leaves the kind: "##vso[task.logissue type=error]..."
    // becomes "##vso[task.logissue", and "##[group]..." becomes "##[group".
    kinds.push_back(command.substr(0, command.find_first_of("] ")));
  }
  // Fourteen commands in order: two group marks, one issue for the one failing probe, then eleven
  // variables. No summary is uploaded, as --summary is not given.
  std::vector<std::string> expected = {"##[group", "##[endgroup", "##vso[task.logissue"};
  for (int i = 0; i < 11; ++i) expected.push_back("##vso[task.setvariable");
  EXPECT_EQ(kinds, expected) << r.out;
  EXPECT_NE(
      r.out.find("\nqel-gate: - probe " + shown + " succeeded 12.5%, below the bound of 50%\n"),
      std::string::npos)
      << r.out;
  // The issue's text reads back as the reason, the name changed only where it could command.
  const std::string prefix = "##vso[task.logissue type=error]";
  for (const std::string& command : AzureCommands(r.out)) {
    if (!command.starts_with(prefix)) continue;
    EXPECT_EQ(AzureUnescape(command.substr(prefix.size())),
              "qel-gate: probe: " + shown + ": probe " + shown +
                  " succeeded 12.5%, below the bound of 50%");
  }
}

TEST_F(CiE2ETest, AzurePipelinesElevenFailingStepsGiveNineIssuesAndACount) {
  nlohmann::json steps = nlohmann::json::array();
  // The same eleven steps as in the GitHub test, so the two styles are held to the same cut: nine
  // issues of their own, and a tenth that counts the other two.
  for (int i = 1; i <= 11; ++i) steps.push_back(ChaosStep("step-" + std::to_string(100 + i), 10));
  ASSERT_NO_FATAL_FAILURE(StartWithCatalog({Workflow("eleven", steps)}));
  auto r = Gate(Launch("eleven", {"--min-probe", "50", "--json", "r.json"}), Env(AzureEnv()));
  EXPECT_EQ(r.exit_code, 1) << r.out;
  std::vector<std::string> issues;
  for (const std::string& command : AzureCommands(r.out)) {
    // The group marks and variables also count as commands, so the issues are picked out before
    // the comparison.
    if (command.starts_with("##vso[task.logissue ")) issues.push_back(command);
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= 9; ++i) {
    const std::string step = "step-" + std::to_string(100 + i);
    expected.push_back("##vso[task.logissue type=error]qel-gate: probe: " + step + ": probe " +
                       step + " succeeded 10%AZP25, below the bound of 50%AZP25");
  }
  expected.push_back(
      "##vso[task.logissue type=error]qel-gate: more reasons: 2 more reasons are left out; the "
      "JSON report has them all");
  EXPECT_EQ(issues, expected) << r.out;
}

TEST_F(CiE2ETest, AzurePipelinesIsChosenByTfBuildTrueAlone) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  struct Case {
    std::string name;
    EnvList env;
    bool azure;
  } cases[] = {
      {"TF_BUILD=True", {{"TF_BUILD", "True"}}, true},
      {"TF_BUILD=true is no agent's", {{"TF_BUILD", "true"}}, false},
      {"GitLab CI before Azure Pipelines", {{"TF_BUILD", "True"}, {"GITLAB_CI", "true"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Gate(Launch("demo-complete"), Env(c.env));
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    // Azure output goes to standard output and leaves standard error empty, while the other styles
    // write their log to standard error. One flag per case therefore settles both checks.
    EXPECT_EQ(r.out.starts_with("##[group]qel-gate: workflow demo-complete\n"), c.azure) << r.out;
    EXPECT_EQ(r.err.empty(), c.azure) << r.err;
  }
}

}  // namespace
}  // namespace qel::gate
