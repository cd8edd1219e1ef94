#include "gate/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// 2026-01-02T03:04:05Z
const system_clock::time_point kWhen{seconds(1767323045)};

HistoryEntry Entry() {
  return {.time = kWhen,
          .server = "https://app.qel.example",
          .account_id = "acc",
          .project_id = "proj",
          .workflow_id = "wf",
          .notify_id = "n-1",
          .phase = "Completed",
          .passed = true,
          .resiliency_score = 87.5,
          .steps = {{"pod-delete", 95}, {"cpu-hog", std::nullopt}},
          .gate_version = "0.1.0"};
}

const char kLine[] =
    R"({"accountID":"acc","gateVersion":"0.1.0","notifyID":"n-1","passed":true,"phase":"Completed",)"
    R"("projectID":"proj","regressed":false,"resiliencyScore":87.5,"server":"https://app.qel.example",)"
    R"("steps":[{"name":"pod-delete","probeSuccessPercentage":95.0},)"
    R"({"name":"cpu-hog","probeSuccessPercentage":null}],"time":"2026-01-02T03:04:05Z","workflowID":"wf"})"
    "\n";

TEST(HistoryLineTest, OneJsonLineThatReadsBack) {
  EXPECT_EQ(HistoryLine(Entry()), kLine);
  HistoryEntry reset = Entry();
  reset.reset = true;
  reset.regressed = true;
  reset.resiliency_score.reset();
  reset.workflow_id = "wf\"\n</td><script>\x01";  // only data
  reset.phase = "%0A::error::x";
  for (const HistoryEntry& e : {Entry(), reset}) {
    std::string line = HistoryLine(e);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    History h = ParseHistory(line, "h.jsonl");
    EXPECT_EQ(h.warnings, std::vector<std::string>{});
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0], e);
  }
  HistoryEntry bad = Entry();
  bad.phase = "\xFF";
  EXPECT_EQ(ParseHistory(HistoryLine(bad), "h").entries.at(0).phase, "\xEF\xBF\xBD");
}

TEST(ParseHistoryTest, SkipsWhatItCannotReadWithOneWarningALine) {
  const std::string line = kLine;
  auto with = [&](std::string_view from, std::string_view to) {
    std::string s = line;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    size_t entries;
    std::vector<std::string> warnings;
  } cases[] = {
      {"", 0, {}},
      {line + "\n  \n" + line, 2, {}},
      {"garbage\n" + line, 1, {"history h.jsonl:1: skipped: not JSON"}},
      {line + "[1]\n", 1, {"history h.jsonl:2: skipped: not a JSON object"}},
      {line + line.substr(0, 40), 1, {"history h.jsonl:2: skipped: the line was cut off"}},
      {line.substr(0, line.size() - 1), 0, {"history h.jsonl:1: skipped: the line was cut off"}},
      {with(R"("passed":true)", R"("passed":"yes")"),
       0,
       {"history h.jsonl:1: skipped: passed is not true or false"}},
      {with(R"("workflowID":"wf")", R"("workflowID":7)"),
       0,
       {"history h.jsonl:1: skipped: workflowID is not a string"}},
      {with(R"("gateVersion":"0.1.0",)", ""),
       0,
       {"history h.jsonl:1: skipped: gateVersion is not a string"}},
      {with("2026-01-02T03:04:05Z", "yesterday"),
       0,
       {"history h.jsonl:1: skipped: time is not a UTC time such as 2026-01-02T03:04:05Z"}},
      {with("2026-01-02T03:04:05Z", "2026-02-30T03:04:05Z"),
       0,
       {"history h.jsonl:1: skipped: time is not a UTC time such as 2026-01-02T03:04:05Z"}},
      {with("87.5", "\"high\""),
       0,
       {"history h.jsonl:1: skipped: resiliencyScore is not a number or null"}},
      {with("95.0", "true"),
       0,
       {"history h.jsonl:1: skipped: a step's probeSuccessPercentage is not a number or null"}},
      {with(R"("name":"pod-delete",)", ""), 0, {"history h.jsonl:1: skipped: a step has no name"}},
      {with(R"("steps":[)", R"("steps":7,"x":[)"),
       0,
       {"history h.jsonl:1: skipped: steps is not an array"}},
      {with(R"("regressed":false)", R"("regressed":false,"reset":1)"),
       0,
       {"history h.jsonl:1: skipped: reset is not true or false"}},
  };
  for (const Case& c : cases) {
    History h = ParseHistory(c.text, "h.jsonl");
    EXPECT_EQ(h.entries.size(), c.entries) << c.text;
    EXPECT_EQ(h.warnings, c.warnings) << c.text;
  }
}

TEST(ServerOfTest, SchemeHostAndPort) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://app.qel.example/api/query", "https://app.qel.example"},
      {"http://127.0.0.1:8080/query?x=1", "http://127.0.0.1:8080"},
      {"HTTPS://App.Qel.Example:443#f", "https://app.qel.example:443"},
      {"https://user:secret@host:1/p", "https://host:1"},
      {"host:9/p", "host:9"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerOf(c.in), c.out) << c.in;
}

TEST(SameWorkflowTest, ServerAccountProjectAndWorkflow) {
  HistoryEntry other = Entry();
  other.notify_id = "n-2";
  other.phase = "Error";
  EXPECT_TRUE(SameWorkflow(Entry(), other));
  for (auto field : {&HistoryEntry::server, &HistoryEntry::account_id, &HistoryEntry::project_id,
                     &HistoryEntry::workflow_id}) {
    HistoryEntry e = Entry();
    e.*field += "x";
    EXPECT_FALSE(SameWorkflow(Entry(), e));
  }
}

TEST(HistoryFileTest, AppendedAndReadBack) {
  auto dir = testutil::TempDir::Create("qel-history-");
  ASSERT_TRUE(dir) << dir.error().text();
  std::string path = dir->Join("history.jsonl");
  auto empty = ReadHistory(path);
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  ASSERT_TRUE(testutil::WriteFile(path, "garbage\n{\"time\":"));
  HistoryEntry second = Entry();
  second.notify_id = "n-2";
  ASSERT_FALSE(AppendHistory(path, {Entry(), second}));
  auto read = ReadHistory(path);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->entries, (std::vector<HistoryEntry>{Entry(), second}));
  EXPECT_EQ(read->warnings, (std::vector<std::string>{
                                "history " + path + ":1: skipped: not JSON",
                                "history " + path + ":2: skipped: not JSON",
                            }));
  EXPECT_EQ(testutil::ReadFile(path).value_or("").substr(0, 18), "garbage\n{\"time\":\n{");

  EXPECT_EQ(ReadHistory(dir->path()).error().text(), "read " + dir->path() + ": is a directory");
  EXPECT_EQ(ReadHistory(std::string("a\0b", 3)).error().text(),
            std::string("read a\0b: invalid argument", 26));
}

// A line of workflow "wf" `minutes` after kWhen with the step "pod-delete" at `probe` and the
// score at `score`.
HistoryEntry Line(int minutes, double probe, bool passed = true, std::optional<double> score = {}) {
  HistoryEntry e = Entry();
  e.time = kWhen + std::chrono::minutes(minutes);
  e.passed = passed;
  e.steps = {{"pod-delete", probe}};
  e.resiliency_score = score;
  return e;
}

HistoryEntry Regressed(HistoryEntry e) {
  e.regressed = true;
  return e;
}

HistoryEntry Reset(HistoryEntry e) {
  e.reset = true;
  return e;
}

HistoryEntry Other(HistoryEntry e, std::string HistoryEntry::*field) {
  e.*field = "other";
  return e;
}

TEST(BaselineTest, MedianOfTheLastPassingRunsOfTheWorkflow) {
  using Steps = std::vector<BaselineStep>;
  auto probe = [](double median, size_t runs) {
    return Steps{{"pod-delete", {.median = median, .runs = runs}}};
  };
  struct Case {
    const char* name;
    std::vector<HistoryEntry> history;
    BaselineRule rule;
    Baseline want;
  } cases[] = {
      {"none", {}, {}, {.runs = 0, .needed = 3}},
      {"five",
       {Line(1, 95), Line(2, 100), Line(3, 95), Line(4, 100), Line(5, 95)},
       {},
       {.runs = 5, .needed = 3, .steps = probe(95, 5)}},
      {"an outlier moves nothing",
       {Line(1, 95), Line(2, 100), Line(3, 0), Line(4, 100), Line(5, 95)},
       {},
       {.runs = 5, .needed = 3, .steps = probe(95, 5)}},
      {"failed runs do not count",
       {Line(1, 95), Line(2, 50, false), Line(3, 100), Line(4, 50, false), Line(5, 95),
        Line(6, 50, false)},
       {},
       {.runs = 3, .needed = 3, .steps = probe(95, 3)}},
      {"regressed runs do not count",
       {Line(1, 95), Regressed(Line(2, 10)), Line(3, 95), Regressed(Line(4, 10)), Line(5, 90)},
       {},
       {.runs = 3, .needed = 3, .steps = probe(95, 3)}},
      {"too few", {Line(1, 95), Line(2, 100)}, {}, {.runs = 2, .needed = 3}},
      {"fewer needed",
       {Line(1, 95), Line(2, 100)},
       {.runs = 5, .needed = 2},
       {.runs = 2, .needed = 2, .steps = probe(97.5, 2)}},
      {"the last K by time, file order among equal times",
       {Line(9, 10), Line(9, 20), Line(1, 90), Line(2, 90), Line(9, 30), Line(3, 90)},
       {.runs = 3, .needed = 3},
       {.runs = 3, .needed = 3, .steps = probe(20, 3)}},
      {"even count: mean of the middle two",
       {Line(1, 90), Line(2, 100), Line(3, 80), Line(4, 70)},
       {.runs = 4, .needed = 3},
       {.runs = 4, .needed = 3, .steps = probe(85, 4)}},
      {"a reset starts again",
       {Line(1, 95), Line(2, 95), Line(3, 95), Reset(Line(4, 60)), Line(5, 62)},
       {.runs = 5, .needed = 2},
       {.runs = 2, .needed = 2, .steps = probe(61, 2)}},
      {"the last reset counts, a failed one does not",
       {Reset(Line(1, 10)), Line(2, 95), Reset(Line(3, 60)), Line(4, 62), Reset(Line(5, 0, false))},
       {.runs = 5, .needed = 2},
       {.runs = 2, .needed = 2, .steps = probe(61, 2)}},
      {"other workflows, projects, accounts and servers never mix",
       {Line(1, 90), Other(Line(2, 0), &HistoryEntry::workflow_id),
        Other(Line(3, 0), &HistoryEntry::project_id), Other(Line(4, 0), &HistoryEntry::account_id),
        Other(Line(5, 0), &HistoryEntry::server), Line(6, 90), Line(7, 90)},
       {},
       {.runs = 3, .needed = 3, .steps = probe(90, 3)}},
      {"scores, and runs without one",
       {Line(1, 90, true, 80), Line(2, 90, true, 90), Line(3, 90, true), Line(4, 90, true, 70)},
       {},
       {.runs = 4,
        .needed = 3,
        .resiliency_score = BaselineValue{.median = 80, .runs = 3},
        .steps = probe(90, 4)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaselineOf(c.history, Entry(), c.rule), c.want) << c.name;
  }
}

TEST(BaselineTest, StepsByName) {
  HistoryEntry a = Line(1, 90), b = Line(2, 80), c = Line(3, 70);
  a.steps.push_back({"cpu-hog", 50});
  b.steps = {{"cpu-hog", 60}, {"pod-delete", 80}, {"no-probe", std::nullopt}};
  Baseline baseline = BaselineOf({a, b, c}, Entry(), {});
  EXPECT_EQ(baseline.step("pod-delete"), (BaselineValue{.median = 80, .runs = 3}));
  EXPECT_EQ(baseline.step("cpu-hog"), (BaselineValue{.median = 55, .runs = 2}));
  EXPECT_EQ(baseline.step("no-probe"), std::nullopt);
  EXPECT_EQ(baseline.step("never"), std::nullopt);
}

}  // namespace
}  // namespace qel::gate
