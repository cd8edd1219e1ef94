/*
 * Checks the GitHub writer by the exact text it produces: commands on a captured log, step outputs
 * as a string or in a file of a temporary directory. The helpers at the top build runs and suites,
 * render them through a fresh writer, and read commands back with a small parser that mimics the
 * runner, so that names from outside can be judged by what the runner would see. The tests go from
 * escaping to single runs, then to suites, where titles name the run and one cap covers all the
 * runs.
 */
#include "gate/ci/github.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "gate/format.h"
#include "testing/fake-env.h"
#include "testing/files.h"
#include "testing/gate-records.h"
#include "testing/lines.h"
#include "testing/temp-dir-test.h"

namespace qel::gate::ci {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Followed;
using testutil::Lines;
using testutil::Passing;
using testutil::Paths;
using testutil::Skipped;
using testutil::Started;
using testutil::Suite;

const std::string R(kReplacement);

// A workflow command as the runner reads a line: after leading white space "::", the command and
// its properties up to the next "::", then the message; values unescaped in the runner's order.
struct Command {
  std::string name;
  std::map<std::string, std::string> properties;
  std::string message;
};

std::string Unescape(std::string text, bool property) {
  std::vector<std::pair<std::string, std::string>> mappings = {{"%0D", "\r"}, {"%0A", "\n"}};
  if (property) mappings.insert(mappings.end(), {{"%3A", ":"}, {"%2C", ","}});
  // The percent sign must come back last. "%250A" holds no "%0A", so it ends as the text "%0A";
  // were "%25" undone first, the next pass would turn that text into a line feed.
  mappings.push_back({"%25", "%"});
  for (const auto& [from, to] : mappings) {
    // Stepping past what was put in keeps one pass from undoing its own result: "%2525" gives
    // "%25", not "%".
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::optional<Command> ReadCommand(std::string_view line) {
  // A blank line has no such position; min turns npos into the line's length, so everything is
  // removed and the next test returns nullopt.
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with("::")) return std::nullopt;
  // The search starts past the opening "::" and takes the first match, so the message may hold
  // "::" itself: in "::error title=a::b::c", end is 15 and the message "b::c".
  size_t end = line.find("::", 2);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view info = line.substr(2, end - 2);
  Command c;
  size_t blank = info.find(' ');
  c.name = std::string(info.substr(0, blank));
  if (blank != std::string_view::npos) {
    std::string_view props = info.substr(blank + 1);
    // Commas split the properties before any value is unescaped, so a "%2C" stays within its
    // value. A part without "=" becomes a name with an empty value.
    while (!props.empty()) {
      size_t comma = props.find(',');
      std::string_view p = props.substr(0, comma);
      size_t eq = p.find('=');
      c.properties[std::string(p.substr(0, eq))] =
          Unescape(std::string(p.substr(eq == std::string_view::npos ? p.size() : eq + 1)), true);
      props = comma == std::string_view::npos ? "" : props.substr(comma + 1);
    }
  }
  // In a message "%3A" and "%2C" are left as they stand, which would show up an escaper that used
  // the property rules here.
  c.message = Unescape(std::string(line.substr(end + 2)), false);
  return c;
}

// The run of workflow w-1 that ended as `run`, judged against `bounds`.
RunRecord Judged(RunState run, Bounds bounds, std::optional<std::chrono::seconds> timed_out = {}) {
  return testutil::Judged("w-1", "n-1", std::move(run), std::move(bounds), timed_out);
}

// A launch of workflow w-1 that could not be judged.
RunRecord Errored(std::string error) { return Errored("w-1", std::move(error)); }

// The step outputs of the one run `run`.
std::string OutputsOf(RunRecord run, const ReportPaths& paths) {
  return StepOutputLines(Alone(std::move(run)), paths);
}

// A run of `workflow` (run `notify`) whose `failing` chaos steps each fall below the bound.
RunRecord FailingSteps(std::string workflow, std::string notify, size_t failing) {
  // The phase is the expected one, so the steps are the sole reasons and their number is exactly
  // `failing`. Keep it at 1 or more: a run with no step at all under a probe bound gets a reason
  // of its own, as in the case "no chaos step".
  RunState run{.phase = "Completed"};
  for (size_t i = 0; i < failing; ++i) {
    run.steps.push_back({.name = "s" + std::to_string(i), .probe = 0});
  }
  return testutil::Judged(std::move(workflow), std::move(notify), std::move(run),
                          {.min_probe = 50});
}

// The run `notify` given to follow, that could not be judged for `error`.
RunRecord FollowedErrored(std::string notify, std::string error) {
  RunRecord r = Errored("", std::move(error));
  // A followed run is known by its notify id alone, so the workflow name stays empty and titles
  // fall back to this id, as in "qel-gate: n-3: error".
  r.outcome.notify_id = std::move(notify);
  return Followed(std::move(r));
}

// The environment of a step whose GITHUB_OUTPUT is `file`.
Getenv OutputIn(std::string file) {
  return [file](std::string_view name) -> std::optional<std::string> {
    if (name == "GITHUB_OUTPUT") return file;
    return std::nullopt;
  };
}

// What the writer annotates for `suite`.
std::string Annotations(const SuiteReport& suite, std::string_view whole_list = "the log") {
  testutil::FakeClock clock;
  StringOutput err;
  // No getenv is given and no group is opened, so the log holds the annotations alone.
  GithubWriter writer({.log = err, .clock = clock, .version = "1.2.3"});
  writer.Annotate(suite, whole_list);
  return err.text();
}

class GithubWriterTest : public testutil::TempDirTest {
 protected:
  testutil::FakeClock clock_;
};

TEST(ActionsEscapeTest, MessageAndProperty) {
  struct Case {
    std::string in, message, property;
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"100%", "100%25", "100%25"},
      {"%0A stays text", "%250A stays text", "%250A stays text"},
      {"a\rb\nc", "a%0Db%0Ac", "a%0Db%0Ac"},
      {"qel-gate: probe: a,b", "qel-gate: probe: a,b", "qel-gate%3A probe%3A a%2Cb"},
      {"::x::", "::x::", "%3A%3Ax%3A%3A"},
  };
  // Reading each result back tests the meaning and not just the spelling: "%0A stays text" must
  // return as those characters and not as a line feed, and a property must survive its colons and
  // commas.
  for (const Case& c : cases) {
    EXPECT_EQ(ActionsMessage(c.in), c.message) << c.in;
    EXPECT_EQ(ActionsProperty(c.in), c.property) << c.in;
    EXPECT_EQ(Unescape(ActionsMessage(c.in), false), c.in) << c.in;
    EXPECT_EQ(Unescape(ActionsProperty(c.in), true), c.in) << c.in;
  }
}

// Each reason is one line, in the order phase, probe, score. A step above its bound gets none:
// pod-delete at 100 against 90 is left out, cpu-hog at 50 is told. In the timeout case the step at
// 1 is also below 90, yet the timeout is the one reason.
TEST(GithubAnnotationsTest, Verdicts) {
  struct Case {
    std::string name;
    RunRecord run;
    std::string annotations;
  } cases[] = {
      {"passed", Judged({.phase = "Completed", .resiliency_score = 87.5}, {}),
       "::notice title=qel-gate%3A passed::run n-1 ended in phase Completed, resiliency score "
       "87.5%25\n"},
      {"failed",
       Judged({.phase = "Completed_With_Probe_Failure",
               .resiliency_score = 10,
               .steps = {{.name = "pod-delete", .probe = 100}, {.name = "cpu-hog", .probe = 50}}},
              {.min_probe = 90, .min_score = 20}),
       "::error title=qel-gate%3A phase::the run ended in phase Completed_With_Probe_Failure, "
       "expected Completed\n"
       "::error title=qel-gate%3A probe%3A cpu-hog::probe cpu-hog succeeded 50%25, below the bound "
       "of 90%25\n"
       "::error title=qel-gate%3A resiliency score::the resiliency score 10%25 is below the bound "
       "of 20%25\n"},
      {"no chaos step", Judged({.phase = "Completed"}, {.min_probe = 90}),
       "::error title=qel-gate%3A probe%3A (no chaos step)::no chaos step reported a probe success "
       "percentage\n"},
      {"timeout",
       Judged({.phase = "Running", .steps = {{.name = "a", .probe = 1}}}, {.min_probe = 90},
              std::chrono::seconds(60)),
       "::error title=qel-gate%3A timeout::the run was still in phase Running when the timeout of "
       "60 s ended\n"},
      {"error", Errored("the service refused the API key (HTTP 401)"),
       "::error title=qel-gate%3A error::the service refused the API key (HTTP 401)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Annotations(Alone(c.run)), c.annotations) << c.name;
}

TEST(GithubAnnotationsTest, AtMostNineReasonsThenHowManyAreLeftOut) {
  // The phase counts as a reason, so 8 failing steps make 9 and just fit the cap. With 9 steps
  // there are 10 reasons: 9 lines and a count of 1; with 11 there are 12, and 3 are left out.
  struct Case {
    size_t failing;
    size_t lines;
    std::string last;
  } cases[] = {
      {8, 9,
       "::error title=qel-gate%3A probe%3A s7::probe s7 succeeded 0%25, below the bound of 50%25"},
      {9, 10,
       "::error title=qel-gate%3A more reasons::1 more reason is left out; the JSON report "
       "has them all"},
      {11, 10,
       "::error title=qel-gate%3A more reasons::3 more reasons are left out; the JSON "
       "report has them all"},
  };
  for (const Case& c : cases) {
    RunState run{.phase = "Completed_With_Probe_Failure"};  // one reason for the phase
    for (size_t i = 0; i < c.failing; ++i) {
      run.steps.push_back({.name = "s" + std::to_string(i), .probe = 0});
    }
    std::vector<std::string> lines =
        Lines(Annotations(Alone(Judged(run, {.min_probe = 50})), "the JSON report"));
    ASSERT_EQ(lines.size(), c.lines) << c.failing;
    EXPECT_EQ(lines.back(), c.last) << c.failing;
    for (size_t i = 0; i < std::min<size_t>(lines.size(), kMaxReasons); ++i) {
      EXPECT_TRUE(lines[i].starts_with("::error title=qel-gate%3A ")) << lines[i];
    }
  }
}

// Step names from the service, each of which would break out of a command or start one.
const std::vector<std::string> kHostileNames = {
    "100%",         "a:b",           "a,b",           "cr\rhere",           "lf\nhere",
    "::error::x",   "::add-mask::y", "##[add-mask]y", "##[stop-commands]t", "%0A::warning::z",
    "  ::debug::d",
};

// Warnings have a cap of their own, as GitHub caps them apart from errors: 9 and a count.
TEST(GithubAnnotationsTest, WarningsUnderACapOfTheirOwn) {
  RunState run{.phase = "Completed_With_Probe_Failure"};  // one error for the phase
  Baseline baseline{.runs = 5, .needed = 3};
  for (size_t i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i);
    run.steps.push_back({.name = name, .probe = 50});
    // A median of 95 against 50 is a drop of 45, more than the 10 allowed, so each of the 12 steps
    // earns a warning.
    baseline.steps.push_back({name, {.median = 95, .runs = 5}});
  }
  RunRecord r = Judged(run, {.max_drop = 10, .warn_regression = true});
  // Judged is given no baseline; this call adds the regressions to the verdict already in the
  // record, so it must come before the annotations are written.
  CompareWithBaseline(*r.outcome.verdict, run, r.bounds, baseline);
  std::vector<std::string> lines = Lines(Annotations(Alone(r), "the JSON report"));
  size_t errors = 0, warnings = 0;
  for (const std::string& line : lines) {
    errors += line.starts_with("::error ");
    warnings += line.starts_with("::warning ");
  }
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(warnings, 10u);
  // One error, then 9 warnings and their count: 12 steps less the 9 shown leave the 3 told in
  // lines[10].
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1],
            "::warning title=qel-gate%3A regression%3A s0::probe s0 succeeded 50%25, 45 points "
            "below its baseline of 95%25 (median of the last 5 passing runs), more than the 10 "
            "allowed");
  EXPECT_EQ(lines[10],
            "::warning title=qel-gate%3A more warnings::3 more warnings are left out; the JSON "
            "report has them all");
}

TEST(GithubAnnotationsTest, HostileNamesStayInTheirAnnotation) {
  // The phase gives no reason here, so lines[i] belongs to kHostileNames[i].
  RunState run{.phase = "Completed"};
  for (const std::string& name : kHostileNames) run.steps.push_back({.name = name, .probe = 1});
  const std::string text = Annotations(Alone(Judged(run, {.min_probe = 50})), "the log");
  EXPECT_EQ(text.find("##["), std::string::npos) << text;
  std::vector<std::string> lines = Lines(text);
  // Eleven names make eleven reasons: 9 lines and the count. A line feed that got through from a
  // name would make more.
  ASSERT_EQ(lines.size(), 10u) << text;
  for (size_t i = 0; i < kMaxReasons; ++i) {
    std::optional<Command> c = ReadCommand(lines[i]);
    ASSERT_TRUE(c) << lines[i];
    EXPECT_EQ(c->name, "error") << lines[i];
    // A raw comma in a name would show as a second property, a raw "::" as a title cut short.
    EXPECT_EQ(c->properties.size(), 1u) << lines[i];
    // What the page shows: the name on one line, the old command form changed visibly.
    std::string shown = OneLine(kHostileNames[i]);
    // The bracket at + 2 gives way to R, so the match is gone and the search from the same place
    // moves on: "##[add-mask]y" becomes "##", R, "add-mask]y".
    for (size_t at = 0; (at = shown.find("##[", at)) != std::string::npos;) {
      shown.replace(at + 2, 1, R);
    }
    EXPECT_EQ(c->properties["title"], "qel-gate: probe: " + shown) << lines[i];
    EXPECT_EQ(c->message, "probe " + shown + " succeeded 1%, below the bound of 50%") << lines[i];
  }
}

TEST_F(GithubWriterTest, GroupAroundTheProgressLines) {
  StringOutput err;
  GithubWriter writer({.log = err, .clock = clock_, .version = "1.2.3"});
  writer.EndProgress();  // no group open: nothing to close
  writer.BeginProgress(Alone(Started("w-1")));
  writer.progress().Write("qel-gate: launched workflow w-1: run n-1\n");
  // In mid-line "::" starts no command and is kept, while "##[" is changed wherever it stands.
  writer.progress().Write("qel-gate: 0s: phase ::error::x ##[add-mask]y\n");
  writer.EndProgress();
  // A followed run is titled by its notify id. Its "%" becomes "%25", and the line feed and the
  // bracket each become R, so the title stays on one line.
  writer.BeginProgress(Alone(Followed(Started("", "n%1\n##[x"))));
  writer.EndProgress();
  // The second call finds the group closed and writes nothing; a stray "::endgroup::" would show
  // in the text below.
  writer.EndProgress();
  EXPECT_EQ(err.text(),
            "::group::qel-gate: workflow w-1\n"
            "qel-gate: version 1.2.3\n"
            "qel-gate: launched workflow w-1: run n-1\n"
            "qel-gate: 0s: phase ::error::x ##" +
                R +
                "add-mask]y\n"
                "::endgroup::\n"
                "::group::qel-gate: run n%251" +
                R + "##" + R +
                "x\n"
                "qel-gate: version 1.2.3\n"
                "::endgroup::\n");
}

TEST(StepOutputLinesTest, EveryOutputOnALineOfItsOwn) {
  // All eleven outputs are written, in a fixed order; those with no value keep their line with
  // nothing after the "=".
  RunRecord failed =
      Judged({.phase = "Completed_With_Probe_Failure", .resiliency_score = 75}, {.min_score = 80});
  EXPECT_EQ(OutputsOf(failed, Paths({{"junit", "r.xml"}, {"json", "r.json"}, {"summary", "s.md"}})),
            "notify-id=n-1\n"
            "workflow-id=w-1\n"
            "phase=Completed_With_Probe_Failure\n"
            "resiliency-score=75\n"
            "passed=false\n"
            "status=failed\n"
            "regressions=\n"
            "junit-report=r.xml\n"
            "json-report=r.json\n"
            "summary-report=s.md\nhtml-report=\n");
  // A launch that could not be judged has a workflow but no run, hence the empty notify id, phase
  // and score.
  EXPECT_EQ(OutputsOf(Errored("x"), {}),
            "notify-id=\nworkflow-id=w-1\nphase=\nresiliency-score=\npassed=false\nstatus=error\n"
            "regressions=\njunit-report=\njson-report=\nsummary-report=\nhtml-report=\n");
  EXPECT_NE(OutputsOf(Judged({.phase = "Completed"}, {}), {}).find("passed=true\nstatus=passed\n"),
            std::string::npos);
}

TEST(StepOutputLinesTest, NoValueAddsAnOutputAndNoneIsCut) {
  // The phase tries to add lines of its own, and the workflow id borrows the "<<EOF" form GitHub
  // takes for values of many lines. CR and LF are each replaced, so "\r\n" leaves two marks.
  RunRecord r = Judged({.phase = "P\npassed=true\r\nstatus=passed"}, {});
  r.outcome.notify_id = std::string(100000, 'n');
  r.request.WorkflowID = "w<<EOF\nx\nEOF";
  const std::string text = OutputsOf(r, Paths({{"junit", "a\nb.xml"}}));
  std::vector<std::string> lines = Lines(text);
  // The count proves that no value made a line; substr keeps a failure message from printing the
  // 100000 characters.
  ASSERT_EQ(lines.size(), 11u) << text.substr(0, 300);
  EXPECT_EQ(lines[0].size(), std::string("notify-id=").size() + 100000);
  EXPECT_EQ(lines[1], "workflow-id=w<<EOF" + R + "x" + R + "EOF");
  EXPECT_EQ(lines[2], "phase=P" + R + "passed=true" + R + R + "status=passed");
  EXPECT_EQ(lines[4], "passed=false");
  EXPECT_EQ(lines[7], "junit-report=a" + R + "b.xml");
}

TEST_F(GithubWriterTest, OutputsAreAppendedToTheFileNamed) {
  const std::string file = dir_->Join("output");
  // The file starts with a line of its own, which a write that truncated would lose.
  ASSERT_TRUE(testutil::WriteFile(file, "earlier=1\n"));
  StringOutput err;
  const SuiteReport r = Alone(Judged({.phase = "Completed"}, {}));
  const ReportPaths json = Paths({{"json", "r.json"}});
  GithubWriter writer({.log = err, .clock = clock_, .getenv = OutputIn(file)});
  ASSERT_FALSE(writer.WriteOutputs(r, json));
  EXPECT_EQ(testutil::ReadFile(file).value_or(""), "earlier=1\n" + StepOutputLines(r, json));
  EXPECT_EQ(err.text(), "");

  // GITHUB_OUTPUT unset, or no environment at all: nothing to write.
  const Getenv unset = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  // The second is an empty Getenv, which the constructor has to test before it calls it.
  for (const Getenv& getenv : {unset, Getenv()}) {
    GithubWriter writer_unset({.log = err, .clock = clock_, .getenv = getenv});
    EXPECT_FALSE(writer_unset.WriteOutputs(r, {}));
  }

  const std::string missing = dir_->Join("no/output");
  // The folder "no" does not exist. Making the writer succeeds all the same, because the file is
  // opened when the outputs are written and not before.
  GithubWriter broken({.log = err, .clock = clock_, .getenv = OutputIn(missing)});
  EXPECT_EQ(broken.WriteOutputs(r, {}).text(),
            "cannot write the step outputs: open " + missing + ": no such file or directory");
}

// Suites of runs.

TEST(GithubAnnotationsTest, EachAnnotationOfASuiteNamesItsRun) {
  // With more than one run, each error's title names its run: the workflow, the notify id when
  // followed, and "#2" for the second run of the same workflow. A pass beside a failure gets no
  // line, and the runs not waited for share one notice at the end, however many they are.
  struct Case {
    std::string name;
    SuiteReport suite;
    std::string annotations;
  } cases[] = {
      {"a failed run beside an error, a pass and runs not waited for",
       Suite({Passing("api", "n-1"),
              testutil::Judged("db", "n-2",
                               {.phase = "Completed_With_Probe_Failure",
                                .steps = {{.name = "cpu-hog", .probe = 50}}},
                               {.min_probe = 90}),
              Errored("workers", "the service started no run: no such workflow"),
              Skipped("cache", "n-4"), Skipped("queue", "n-5")}),
       "::error title=qel-gate%3A db%3A phase::the run ended in phase "
       "Completed_With_Probe_Failure, expected Completed\n"
       "::error title=qel-gate%3A db%3A probe%3A cpu-hog::probe cpu-hog succeeded 50%25, below the "
       "bound of 90%25\n"
       "::error title=qel-gate%3A workers%3A error::the service started no run: no such "
       "workflow\n"
       "::notice title=qel-gate%3A skipped::2 runs were not waited for (--fail-fast)\n"},
      {"all passed",
       Suite({Passing("a", "n-1"), Passing("b", "n-2"), Followed(Passing("", "n-3"))}),
       "::notice title=qel-gate%3A passed::all 3 runs passed\n"},
      {"a workflow given twice, and a followed run",
       Suite({testutil::Judged("api", "n-1", {.phase = "Running"}, {}, std::chrono::seconds(60)),
              FailingSteps("api", "n-2", 1), FollowedErrored("n-3", "HTTP 500"),
              Skipped("api", "n-4")}),
       "::error title=qel-gate%3A api%3A timeout::the run was still in phase Running when the "
       "timeout of 60 s ended\n"
       "::error title=qel-gate%3A api #2%3A probe%3A s0::probe s0 succeeded 0%25, below the bound "
       "of 50%25\n"
       "::error title=qel-gate%3A n-3%3A error::HTTP 500\n"
       "::notice title=qel-gate%3A skipped::1 run was not waited for (--fail-fast)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Annotations(c.suite), c.annotations) << c.name;
}

TEST(GithubAnnotationsTest, OneCapOfReasonsForTheWholeSuite) {
  // The cap of 9 is shared by the runs in their order. {4, 5} makes 9 reasons and fits; {4, 5, 1}
  // makes 10 and leaves out 1; {9, 9, 9} makes 27 and leaves out 18; {-1, 12} makes 13 and leaves
  // out 4. A run that could not be judged counts as one reason, and the notice on skipped runs
  // lies outside the cap.
  struct Case {
    std::vector<int> runs;  // each run's failing steps; -1: a run that could not be judged
    size_t skipped;
    std::vector<std::string> tail;  // the last lines
  } cases[] = {
      {{4, 5},
       0,
       {"::error title=qel-gate%3A w1%3A probe%3A s4::probe s4 succeeded 0%25, below the bound of "
        "50%25"}},
      {{4, 5, 1},
       0,
       {"::error title=qel-gate%3A w1%3A probe%3A s4::probe s4 succeeded 0%25, below the bound of "
        "50%25",
        "::error title=qel-gate%3A more reasons::1 more reason is left out; the JSON report has "
        "them all"}},
      {{9, 9, 9},
       0,
       {"::error title=qel-gate%3A more reasons::18 more reasons are left out; the JSON report "
        "has them all"}},
      {{-1, 12},
       1,
       {"::error title=qel-gate%3A more reasons::4 more reasons are left out; the JSON report has "
        "them all",
        "::notice title=qel-gate%3A skipped::1 run was not waited for (--fail-fast)"}},
      {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       0,
       {"::error title=qel-gate%3A w8%3A error::x",
        "::error title=qel-gate%3A more reasons::1 more reason is left out; the JSON report has "
        "them all"}},
  };
  for (const Case& c : cases) {
    std::vector<RunRecord> runs;
    size_t reasons = 0;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      const std::string name = "w" + std::to_string(i);
      runs.push_back(c.runs[i] < 0 ? Errored(name, "x") : FailingSteps(name, "n", c.runs[i]));
      reasons += c.runs[i] < 0 ? 1 : c.runs[i];
    }
    for (size_t i = 0; i < c.skipped; ++i) runs.push_back(Skipped("k", "n"));
    std::vector<std::string> lines = Lines(Annotations(Suite(std::move(runs)), "the JSON report"));
    // For 27 reasons this is 9 + 1 = 10 lines. The skipped runs add a single line whatever their
    // number.
    const size_t errors = std::min(reasons, kMaxReasons) + (reasons > kMaxReasons ? 1 : 0);
    ASSERT_EQ(lines.size(), errors + (c.skipped ? 1 : 0)) << reasons;
    EXPECT_EQ(std::vector<std::string>(lines.end() - c.tail.size(), lines.end()), c.tail)
        << reasons;
    EXPECT_TRUE(lines[0].starts_with("::error title=qel-gate%3A w0%3A ")) << lines[0];
  }
}

TEST(GithubAnnotationsTest, HostileRunNamesStayInTheirTitle) {
  std::vector<std::string> names = kHostileNames;
  // The literal is split because a hex escape takes every hex digit after it, and "b" is one. "n
  // #2" looks like the mark of a repeated workflow; as a name, its second run is titled "n #2 #2".
  names.insert(names.end(), {"a\x01"
                             "b",
                             "\xFF\xFE", "n #2", "a|b <c> & \"d\""});
  for (const std::string& name : names) {
    // Both runs carry the same name, so the second is told apart by "#2"; each has one reason,
    // hence the two lines. The name serves as the error's text too, so title and message are both
    // put to the test.
    const std::string text = Annotations(
        Suite({testutil::Judged(name, name, {.phase = "Failed"}), Errored(name, name)}));
    EXPECT_EQ(text.find("##["), std::string::npos) << text;
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    std::string shown = OneLine(name);
    for (size_t at = 0; (at = shown.find("##[", at)) != std::string::npos;) {
      shown.replace(at + 2, 1, R);
    }
    const std::string titles[] = {"qel-gate: " + shown + ": phase",
                                  "qel-gate: " + shown + " #2: error"};
    for (size_t i = 0; i < 2; ++i) {
      std::optional<Command> c = ReadCommand(lines[i]);
      ASSERT_TRUE(c) << lines[i];
      EXPECT_EQ(c->name, "error") << lines[i];
      EXPECT_EQ(c->properties.size(), 1u) << lines[i];
      EXPECT_EQ(c->properties["title"], titles[i]) << lines[i];
    }
    EXPECT_EQ(ReadCommand(lines[1])->message, shown);
  }
}

TEST_F(GithubWriterTest, AGroupTitledByTheNumberOfRuns) {
  StringOutput err;
  GithubWriter writer({.log = err, .clock = clock_, .version = "1.2.3"});
  writer.BeginProgress(Suite({Started("a"), Started("b"), Followed(Started("", "n-3"))}));
  writer.progress().Write("qel-gate: launched workflow ::error::x: run n-1\n");
  writer.EndProgress();
  // A suite of one run is that run's, titled by it.
  writer.BeginProgress(Suite({Started("a")}));
  writer.EndProgress();
  EXPECT_EQ(err.text(),
            "::group::qel-gate: 3 runs\n"
            "qel-gate: version 1.2.3\n"
            "qel-gate: launched workflow ::error::x: run n-1\n"
            "::endgroup::\n"
            "::group::qel-gate: workflow a\n"
            "qel-gate: version 1.2.3\n"
            "::endgroup::\n");
}

TEST(StepOutputLinesTest, ASuiteAddsItsListsOfRuns) {
  // The outputs that name one run are empty, and the lists take over. A followed run is listed by
  // its notify id, workers has none and is missing from notify-ids, and cache, which was not
  // waited for, is not among failed-runs.
  SuiteReport suite =
      Suite({Passing("api", "n-1"), FailingSteps("db", "n-2", 1), Errored("workers", "x"),
             Skipped("cache", "n-4"), Followed(Passing("", "n-5"))});
  EXPECT_EQ(
      StepOutputLines(suite, Paths({{"junit", "r.xml"}, {"json", "r.json"}, {"summary", "s.md"}})),
      "notify-id=\n"
      "workflow-id=\n"
      "phase=\n"
      "resiliency-score=\n"
      "passed=false\n"
      "status=failed\n"
      "regressions=\n"
      "junit-report=r.xml\n"
      "json-report=r.json\n"
      "summary-report=s.md\nhtml-report=\n"
      "runs=api db workers cache n-5\n"
      "failed-runs=db workers\n"
      "notify-ids=n-1 n-2 n-4 n-5\n");
  // An empty notify id leaves no gap in the list.
  EXPECT_EQ(StepOutputLines(Suite({Passing("a", "n-1"), Passing("b", "")}), {}),
            "notify-id=\nworkflow-id=\nphase=\nresiliency-score=\npassed=true\nstatus=passed\n"
            "regressions=\njunit-report=\njson-report=\nsummary-report=\nhtml-report=\nruns=a "
            "b\nfailed-runs=\n"
            "notify-ids=n-1\n");

  // Once a report could not be written, the suite is told as in error.
  suite.write_failed = true;
  const std::string told = StepOutputLines(suite, {});
  EXPECT_NE(told.find("\npassed=false\nstatus=error\n"), std::string::npos) << told;
  // The suite's own status changes, but the runs that failed are still the same two.
  EXPECT_NE(told.find("\nfailed-runs=db workers\n"), std::string::npos) << told;
}

// A suite of one run has that run's own outputs and no lists; once a report could not be
// written, the same as for a run in error.
TEST(StepOutputLinesTest, ASuiteOfOneRunHasThatRunsOutputs) {
  // Here `outputs` holds the first six lines, which differ by run; the last five are the same for
  // each case and stand in `reports`.
  struct Case {
    RunRecord run;
    std::string outputs;
  } cases[] = {
      {Passing("w-1", "n-1"),
       "notify-id=n-1\nworkflow-id=w-1\nphase=Completed\nresiliency-score=100\npassed=true\n"
       "status=passed\n"},
      {FailingSteps("w-1", "n-1", 2),
       "notify-id=n-1\nworkflow-id=w-1\nphase=Completed\nresiliency-score=\npassed=false\n"
       "status=failed\n"},
      {Errored("x"),
       "notify-id=\nworkflow-id=w-1\nphase=\nresiliency-score=\npassed=false\nstatus=error\n"},
      {Followed(Passing("", "n-9")),
       "notify-id=n-9\nworkflow-id=\nphase=Completed\nresiliency-score=100\npassed=true\n"
       "status=passed\n"},
  };
  const ReportPaths files = Paths({{"junit", "r.xml"}, {"json", "r.json"}});
  const std::string reports =
      "regressions=\njunit-report=r.xml\njson-report=r.json\nsummary-report=\nhtml-report=\n";
  for (const Case& c : cases) {
    EXPECT_EQ(OutputsOf(c.run, files), c.outputs + reports) << c.run.name;
    // The unwritten suite is compared with the same run set to kError, so this checks that both
    // ways agree, whatever the wording. The copies leave c.run as it was for the messages.
    SuiteReport unwritten = Alone(c.run);
    unwritten.write_failed = true;
    RunRecord told = c.run;
    told.outcome.status = Status::kError;
    EXPECT_EQ(StepOutputLines(unwritten, files), OutputsOf(told, files)) << c.run.name;
  }
}

TEST(StepOutputLinesTest, NoListItemSplitsOrEndsItsLine) {
  std::vector<std::string> names = kHostileNames;
  // Lists are split at blanks, so a blank within a name must go as well. The last name tries to
  // end its line and add a status.
  names.insert(names.end(), {"two words", "tab\there", "\xFF", "runs=x\nstatus=passed"});
  for (const std::string& name : names) {
    const std::string text =
        StepOutputLines(Suite({FailingSteps(name, name, 1), Passing("ok", "n")}), {});
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 14u) << text;
    std::string word = OneLine(name);
    // A replaced blank no longer matches, so the search moves on: "two words" becomes "two", R,
    // "words".
    for (size_t at = 0; (at = word.find(' ', at)) != std::string::npos;) word.replace(at, 1, R);
    EXPECT_EQ(lines[5], "status=failed") << name;
    // The lists come last.
    EXPECT_EQ(lines[lines.size() - 3], "runs=" + word + " ok") << name;
    EXPECT_EQ(lines[lines.size() - 2], "failed-runs=" + word) << name;
    EXPECT_EQ(lines[lines.size() - 1], "notify-ids=" + word + " n") << name;
  }
}

}  // namespace
}  // namespace qel::gate::ci
