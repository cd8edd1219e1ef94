#include "gate/ci/github.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "gate/format.h"
#include "testing/files.h"
#include "testing/fake-env.h"
#include "testing/temp-dir.h"

namespace qel::gate::ci {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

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
  mappings.push_back({"%25", "%"});
  for (const auto& [from, to] : mappings) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::optional<Command> ReadCommand(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with("::")) return std::nullopt;
  size_t end = line.find("::", 2);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view info = line.substr(2, end - 2);
  Command c;
  size_t blank = info.find(' ');
  c.name = std::string(info.substr(0, blank));
  if (blank != std::string_view::npos) {
    std::string_view props = info.substr(blank + 1);
    while (!props.empty()) {
      size_t comma = props.find(',');
      std::string_view p = props.substr(0, comma);
      size_t eq = p.find('=');
      c.properties[std::string(p.substr(0, eq))] =
          Unescape(std::string(p.substr(eq == std::string_view::npos ? p.size() : eq + 1)), true);
      props = comma == std::string_view::npos ? "" : props.substr(comma + 1);
    }
  }
  c.message = Unescape(std::string(line.substr(end + 2)), false);
  return c;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

Report Judged(RunState run, Bounds bounds, std::optional<std::chrono::seconds> timed_out = {}) {
  Report r{.workflow_id = "w-1", .bounds = bounds};
  r.outcome.notify_id = "n-1";
  r.outcome.verdict = Judge(run, bounds, timed_out);
  r.outcome.status =
      r.outcome.verdict->passed ? Outcome::Status::kPassed : Outcome::Status::kFailed;
  r.outcome.run = std::move(run);
  return r;
}

Report Errored(std::string error) {
  Report r{.workflow_id = "w-1"};
  r.outcome.error = std::move(error);
  return r;
}

class GithubWriterTest : public ::testing::Test {
 protected:
  std::string Annotations(const Report& report, std::string_view whole_list = "the log") {
    StringOutput err;
    GithubWriter writer({.err = err, .clock = clock_, .version = "1.2.3"});
    writer.Annotate(report, whole_list);
    return err.text();
  }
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
  for (const Case& c : cases) {
    EXPECT_EQ(ActionsMessage(c.in), c.message) << c.in;
    EXPECT_EQ(ActionsProperty(c.in), c.property) << c.in;
    EXPECT_EQ(Unescape(ActionsMessage(c.in), false), c.in) << c.in;
    EXPECT_EQ(Unescape(ActionsProperty(c.in), true), c.in) << c.in;
  }
}

TEST_F(GithubWriterTest, Verdicts) {
  struct Case {
    std::string name;
    Report report;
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
  for (const Case& c : cases) EXPECT_EQ(Annotations(c.report), c.annotations) << c.name;
}

TEST_F(GithubWriterTest, AtMostNineReasonsThenHowManyAreLeftOut) {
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
        Lines(Annotations(Judged(run, {.min_probe = 50}), "the JSON report"));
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

TEST_F(GithubWriterTest, HostileNamesStayInTheirAnnotation) {
  RunState run{.phase = "Completed"};
  for (const std::string& name : kHostileNames) run.steps.push_back({.name = name, .probe = 1});
  Report report = Judged(run, {.min_probe = 50});
  const std::string text = Annotations(report, "the log");
  EXPECT_EQ(text.find("##["), std::string::npos) << text;
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 10u) << text;
  for (size_t i = 0; i < kMaxReasons; ++i) {
    std::optional<Command> c = ReadCommand(lines[i]);
    ASSERT_TRUE(c) << lines[i];
    EXPECT_EQ(c->name, "error") << lines[i];
    EXPECT_EQ(c->properties.size(), 1u) << lines[i];
    // What the page shows: the name on one line, the old command form changed visibly.
    std::string shown = OneLine(kHostileNames[i]);
    for (size_t at = 0; (at = shown.find("##[", at)) != std::string::npos;) {
      shown.replace(at + 2, 1, R);
    }
    EXPECT_EQ(c->properties["title"], "qel-gate: probe: " + shown) << lines[i];
    EXPECT_EQ(c->message, "probe " + shown + " succeeded 1%, below the bound of 50%") << lines[i];
  }
}

TEST_F(GithubWriterTest, GroupAroundTheProgressLines) {
  StringOutput err;
  GithubWriter writer({.err = err, .clock = clock_, .version = "1.2.3"});
  writer.EndProgress();  // no group open: nothing to close
  writer.BeginProgress(false, "w-1");
  writer.progress().Write("qel-gate: launched workflow w-1: run n-1\n");
  writer.progress().Write("qel-gate: 0s: phase ::error::x ##[add-mask]y\n");
  writer.EndProgress();
  writer.BeginProgress(true, "n%1\n##[x");
  writer.EndProgress();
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

TEST(StepOutputsTest, EveryOutputOnALineOfItsOwn) {
  Report failed =
      Judged({.phase = "Completed_With_Probe_Failure", .resiliency_score = 75}, {.min_score = 80});
  EXPECT_EQ(StepOutputs(failed, {.junit = "r.xml", .json = "r.json", .summary = "s.md"}),
            "notify-id=n-1\n"
            "workflow-id=w-1\n"
            "phase=Completed_With_Probe_Failure\n"
            "resiliency-score=75\n"
            "passed=false\n"
            "status=failed\n"
            "junit-report=r.xml\n"
            "json-report=r.json\n"
            "summary-report=s.md\n");
  EXPECT_EQ(StepOutputs(Errored("x"), {}),
            "notify-id=\nworkflow-id=w-1\nphase=\nresiliency-score=\npassed=false\nstatus=error\n"
            "junit-report=\njson-report=\nsummary-report=\n");
  EXPECT_NE(
      StepOutputs(Judged({.phase = "Completed"}, {}), {}).find("passed=true\nstatus=passed\n"),
      std::string::npos);
}

TEST(StepOutputsTest, NoValueAddsAnOutputAndNoneIsCut) {
  Report r = Judged({.phase = "P\npassed=true\r\nstatus=passed"}, {});
  r.outcome.notify_id = std::string(100000, 'n');
  r.workflow_id = "w<<EOF\nx\nEOF";
  const std::string text = StepOutputs(r, {.junit = "a\nb.xml"});
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 9u) << text;
  EXPECT_EQ(lines[0].size(), std::string("notify-id=").size() + 100000);
  EXPECT_EQ(lines[1], "workflow-id=w<<EOF" + R + "x" + R + "EOF");
  EXPECT_EQ(lines[2], "phase=P" + R + "passed=true" + R + R + "status=passed");
  EXPECT_EQ(lines[4], "passed=false");
  EXPECT_EQ(lines[6], "junit-report=a" + R + "b.xml");
}

TEST_F(GithubWriterTest, OutputsAreAppendedToTheFileNamed) {
  auto dir = testutil::TempDir::Create("qel-gate-github-");
  ASSERT_TRUE(dir) << dir.error().text();
  const std::string file = dir->Join("output");
  ASSERT_TRUE(testutil::WriteFile(file, "earlier=1\n"));
  StringOutput err;
  Report r = Judged({.phase = "Completed"}, {});
  GithubWriter writer({.err = err, .clock = clock_, .github_output = file});
  ASSERT_FALSE(writer.WriteOutputs(r, {.json = "r.json"}));
  EXPECT_EQ(testutil::ReadFile(file).value_or(""),
            "earlier=1\n" + StepOutputs(r, {.json = "r.json"}));
  EXPECT_EQ(err.text(), "");

  GithubWriter unset({.err = err, .clock = clock_});
  EXPECT_FALSE(unset.WriteOutputs(r, {}));

  const std::string missing = dir->Join("no/output");
  GithubWriter broken({.err = err, .clock = clock_, .github_output = missing});
  EXPECT_EQ(broken.WriteOutputs(r, {}).text(),
            "cannot write the step outputs: open " + missing + ": no such file or directory");
}

// Suites of runs.

Report Named(std::string workflow, std::string notify, Report r) {
  r.workflow_id = std::move(workflow);
  r.outcome.notify_id = std::move(notify);
  return r;
}

Report Skipped(std::string workflow, std::string notify) {
  Report r{.workflow_id = std::move(workflow)};
  r.outcome.notify_id = std::move(notify);
  r.outcome.status = Outcome::Status::kSkipped;
  return r;
}

Report Followed(std::string notify, Report r) {
  r = Named("", std::move(notify), std::move(r));
  r.following = true;
  return r;
}

SuiteReport SuiteOf(std::vector<Report> runs) { return {.runs = std::move(runs)}; }

// A run that passed, and one whose `failing` chaos steps each fall below the bound.
Report Passed() { return Judged({.phase = "Completed", .resiliency_score = 100}, {}); }
Report FailingSteps(size_t failing) {
  RunState run{.phase = "Completed"};
  for (size_t i = 0; i < failing; ++i) {
    run.steps.push_back({.name = "s" + std::to_string(i), .probe = 0});
  }
  return Judged(run, {.min_probe = 50});
}

std::string SuiteAnnotations(const SuiteReport& suite, std::string_view whole_list = "the log") {
  testutil::FakeClock clock;
  StringOutput err;
  GithubWriter writer({.err = err, .clock = clock, .version = "1.2.3"});
  writer.Annotate(suite, whole_list);
  return err.text();
}

TEST(GithubSuiteTest, EachAnnotationNamesItsRun) {
  struct Case {
    std::string name;
    SuiteReport suite;
    std::string annotations;
  } cases[] = {
      {"a failed run beside an error, a pass and runs not waited for",
       SuiteOf({Named("api", "n-1", Passed()),
                Named("db", "n-2",
                      Judged({.phase = "Completed_With_Probe_Failure",
                              .steps = {{.name = "cpu-hog", .probe = 50}}},
                             {.min_probe = 90})),
                Named("workers", "", Errored("the service started no run: no such workflow")),
                Skipped("cache", "n-4"), Skipped("queue", "n-5")}),
       "::error title=qel-gate%3A db%3A phase::the run ended in phase "
       "Completed_With_Probe_Failure, expected Completed\n"
       "::error title=qel-gate%3A db%3A probe%3A cpu-hog::probe cpu-hog succeeded 50%25, below the "
       "bound of 90%25\n"
       "::error title=qel-gate%3A workers%3A error::the service started no run: no such "
       "workflow\n"
       "::notice title=qel-gate%3A skipped::2 runs were not waited for (--fail-fast)\n"},
      {"all passed",
       SuiteOf(
           {Named("a", "n-1", Passed()), Named("b", "n-2", Passed()), Followed("n-3", Passed())}),
       "::notice title=qel-gate%3A passed::all 3 runs passed\n"},
      {"a workflow given twice, and a followed run",
       SuiteOf({Named("api", "n-1", Judged({.phase = "Running"}, {}, std::chrono::seconds(60))),
                Named("api", "n-2", FailingSteps(1)), Followed("n-3", Errored("HTTP 500")),
                Skipped("api", "n-4")}),
       "::error title=qel-gate%3A api%3A timeout::the run was still in phase Running when the "
       "timeout of 60 s ended\n"
       "::error title=qel-gate%3A api #2%3A probe%3A s0::probe s0 succeeded 0%25, below the bound "
       "of 50%25\n"
       "::error title=qel-gate%3A n-3%3A error::HTTP 500\n"
       "::notice title=qel-gate%3A skipped::1 run was not waited for (--fail-fast)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(SuiteAnnotations(c.suite), c.annotations) << c.name;
}

TEST(GithubSuiteTest, OneCapOfReasonsForTheWholeSuite) {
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
    std::vector<Report> runs;
    size_t reasons = 0;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      const std::string name = "w" + std::to_string(i);
      runs.push_back(Named(name, "n", c.runs[i] < 0 ? Errored("x") : FailingSteps(c.runs[i])));
      reasons += c.runs[i] < 0 ? 1 : c.runs[i];
    }
    for (size_t i = 0; i < c.skipped; ++i) runs.push_back(Skipped("k", "n"));
    std::vector<std::string> lines =
        Lines(SuiteAnnotations(SuiteOf(std::move(runs)), "the JSON report"));
    const size_t errors = std::min(reasons, kMaxReasons) + (reasons > kMaxReasons ? 1 : 0);
    ASSERT_EQ(lines.size(), errors + (c.skipped ? 1 : 0)) << reasons;
    EXPECT_EQ(std::vector<std::string>(lines.end() - c.tail.size(), lines.end()), c.tail)
        << reasons;
    EXPECT_TRUE(lines[0].starts_with("::error title=qel-gate%3A w0%3A ")) << lines[0];
  }
}

TEST(GithubSuiteTest, HostileRunNamesStayInTheirTitle) {
  std::vector<std::string> names = kHostileNames;
  names.insert(names.end(), {"a\x01"
                             "b",
                             "\xFF\xFE", "n #2", "a|b <c> & \"d\""});
  for (const std::string& name : names) {
    const std::string text = SuiteAnnotations(SuiteOf(
        {Named(name, name, Judged({.phase = "Failed"}, {})), Named(name, "", Errored(name))}));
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

TEST(GithubSuiteTest, AGroupTitledByTheNumberOfRuns) {
  testutil::FakeClock clock;
  StringOutput err;
  GithubWriter writer({.err = err, .clock = clock, .version = "1.2.3"});
  writer.BeginSuiteProgress(3);
  writer.progress().Write("qel-gate: launched workflow ::error::x: run n-1\n");
  writer.EndProgress();
  writer.BeginSuiteProgress(1);
  writer.EndProgress();
  EXPECT_EQ(err.text(),
            "::group::qel-gate: 3 runs\n"
            "qel-gate: version 1.2.3\n"
            "qel-gate: launched workflow ::error::x: run n-1\n"
            "::endgroup::\n"
            "::group::qel-gate: 1 run\n"
            "qel-gate: version 1.2.3\n"
            "::endgroup::\n");
}

TEST(StepOutputsTest, ASuiteAddsItsListsOfRuns) {
  SuiteReport suite = SuiteOf({Named("api", "n-1", Passed()), Named("db", "n-2", FailingSteps(1)),
                               Named("workers", "", Errored("x")), Skipped("cache", "n-4"),
                               Followed("n-5", Passed())});
  EXPECT_EQ(StepOutputs(suite, {.junit = "r.xml", .json = "r.json", .summary = "s.md"}),
            "notify-id=\n"
            "workflow-id=\n"
            "phase=\n"
            "resiliency-score=\n"
            "passed=false\n"
            "status=failed\n"
            "junit-report=r.xml\n"
            "json-report=r.json\n"
            "summary-report=s.md\n"
            "runs=api db workers cache n-5\n"
            "failed-runs=db workers\n"
            "notify-ids=n-1 n-2 n-4 n-5\n");
  EXPECT_EQ(StepOutputs(SuiteOf({Named("a", "n-1", Passed()), Named("b", "", Passed())}), {}),
            "notify-id=\nworkflow-id=\nphase=\nresiliency-score=\npassed=true\nstatus=passed\n"
            "junit-report=\njson-report=\nsummary-report=\nruns=a b\nfailed-runs=\n"
            "notify-ids=n-1\n");

  // Once a report could not be written, the suite is told as in error.
  suite.write_failed = true;
  const std::string told = StepOutputs(suite, {});
  EXPECT_NE(told.find("\npassed=false\nstatus=error\n"), std::string::npos) << told;
  EXPECT_NE(told.find("\nfailed-runs=db workers\n"), std::string::npos) << told;
}

TEST(StepOutputsTest, ASuiteOfOneRunHasThatRunsOutputs) {
  const Report runs[] = {Passed(), FailingSteps(2), Errored("x"), Followed("n-9", Passed())};
  for (const Report& r : runs) {
    const ReportFiles files{.junit = "r.xml", .json = "r.json"};
    EXPECT_EQ(StepOutputs(OneRun(r), files), StepOutputs(r, files));
    SuiteReport unwritten = OneRun(r);
    unwritten.write_failed = true;
    Report told = r;
    told.outcome.status = Outcome::Status::kError;
    EXPECT_EQ(StepOutputs(unwritten, files), StepOutputs(told, files));
  }
}

TEST(StepOutputsTest, NoListItemSplitsOrEndsItsLine) {
  std::vector<std::string> names = kHostileNames;
  names.insert(names.end(), {"two words", "tab\there", "\xFF", "runs=x\nstatus=passed"});
  for (const std::string& name : names) {
    const std::string text =
        StepOutputs(SuiteOf({Named(name, name, FailingSteps(1)), Named("ok", "n", Passed())}), {});
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 12u) << text;
    std::string word = OneLine(name);
    for (size_t at = 0; (at = word.find(' ', at)) != std::string::npos;) word.replace(at, 1, R);
    EXPECT_EQ(lines[5], "status=failed") << name;
    EXPECT_EQ(lines[9], "runs=" + word + " ok") << name;
    EXPECT_EQ(lines[10], "failed-runs=" + word) << name;
    EXPECT_EQ(lines[11], "notify-ids=" + word + " n") << name;
  }
}

}  // namespace
}  // namespace qel::gate::ci
