// The table of reports: every file the paths name written (or appended to), the first failure
// named, and what a shorter list names as holding every step.
#include "gate/report/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gate/report/dotenv.h"
#include "gate/report/json.h"
#include "gate/report/junit.h"
#include "gate/report/summary.h"
#include "testing/files.h"
#include "testing/gate-records.h"
#include "testing/temp-dir-test.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::FailingEveryCheck;
using testutil::Followed;
using testutil::Judged;
using testutil::ManySteps;
using testutil::MixedSuite;
using testutil::Passing;
using testutil::Paths;
using testutil::StepSummary;

class ReportFilesTest : public testutil::TempDirTest {};

TEST_F(ReportFilesTest, WriteReportsWritesEachAndNamesTheFirstFailure) {
  const SuiteReport failing = Alone(FailingEveryCheck());
  const SuiteReport errored = Alone(Errored("demo-complete", "x"));
  ReportPaths paths = Paths({{"junit", dir_->Join("r.xml")},
                             {"json", dir_->Join("r.json")},
                             {"summary", dir_->Join("s.md")}});
  // Set refuses an empty flag, so the path of the row without one is assigned through this helper
  // and not by name.
  StepSummary(paths) = dir_->Join("step.md");
  // An Error tests true when it holds a failure, so ASSERT_FALSE here means that each write
  // succeeded.
  ASSERT_FALSE(WriteReports(paths, failing));
  EXPECT_EQ(testutil::ReadFile(paths.Of("junit")).value_or(""), JunitReport(failing));
  EXPECT_EQ(testutil::ReadFile(paths.Of("json")).value_or(""), JsonReport(failing));
  EXPECT_EQ(testutil::ReadFile(paths.Of("summary")).value_or(""), SummaryReport(failing));
  EXPECT_EQ(testutil::ReadFile(StepSummary(paths)).value_or(""), SummaryReport(failing));

  // Just the json path moves, into a directory that does not exist. The other paths keep the files
  // of the first call, which lets the checks below tell replacing from appending.
  ASSERT_TRUE(paths.Set("json", dir_->Join("no/such/r.json")));
  Error e = WriteReports(paths, errored);
  EXPECT_EQ(e.text(),
            "cannot write the report: open " + paths.Of("json") + ": no such file or directory");
  // The file of the first call is replaced: nothing of `failing` is left in it.
  EXPECT_EQ(testutil::ReadFile(paths.Of("junit")).value_or(""),
            JunitReport(errored));  // the others are written
  // The step summary holds both texts in the order of the calls, since its row appends. Its row
  // also comes after json's, so this shows that the loop went on past the failed write.
  EXPECT_EQ(testutil::ReadFile(StepSummary(paths)).value_or(""),
            SummaryReport(failing) + SummaryReport(errored));
}

TEST_F(ReportFilesTest, WriteReportsWritesTheDotenvReport) {
  const SuiteReport failing = Alone(FailingEveryCheck());
  const std::string dotenv = dir_->Join("qel.env");
  ASSERT_FALSE(WriteReports(Paths({{"dotenv", dotenv}}), failing));
  EXPECT_EQ(testutil::ReadFile(dotenv).value_or(""), DotenvReport(failing));
  Error e = WriteReports(Paths({{"dotenv", dir_->Join("no/qel.env")}}), failing);
  // WriteReports adds the prefix; the rest, with the path in it, comes from the error of the file
  // write.
  EXPECT_EQ(e.text(), "cannot write the report: open " + dir_->Join("no/qel.env") +
                          ": no such file or directory");
}

TEST_F(ReportFilesTest, TheSummaryNamesTheReportThatHoldsEveryStep) {
  struct Case {
    ReportPaths paths;
    std::string whole_list;
  } cases[] = {
      {Paths({{"junit", "r.xml"}, {"json", "r.json"}}), "the JSON report"},
      {Paths({{"junit", "r.xml"}}), "the JUnit report"},
      {Paths({{"summary", "s.md"}}), "the log"},
  };
  // WholeListIn looks at whether a slot is empty and touches no file, so bare relative names will
  // do. In the first case json's rank of 1 beats junit's 2; in the last, summary has rank 0 and
  // the log is the fallback.
  for (const Case& c : cases) EXPECT_EQ(WholeListIn(c.paths), c.whole_list);

  ReportPaths paths = Paths({{"junit", dir_->Join("r.xml")}, {"summary", dir_->Join("s.md")}});
  // One step more than the summary has room for, so exactly one is left out and the sentence is in
  // the singular. With junit set and json not, the phrase travels from WholeListIn through the
  // row's `make` into the text.
  SuiteReport many = Alone(ManySteps(1001, [](size_t i) { return "s" + std::to_string(i); }));
  ASSERT_FALSE(WriteReports(paths, many));
  EXPECT_NE(testutil::ReadFile(paths.Of("summary"))
                .value_or("")
                .find("1 more step is left out; the JUnit report has them all."),
            std::string::npos);
}

TEST_F(ReportFilesTest, WriteReportsWritesTheSuitesReports) {
  ReportPaths paths = Paths({{"junit", dir_->Join("r.xml")},
                             {"json", dir_->Join("r.json")},
                             {"summary", dir_->Join("s.md")},
                             {"dotenv", dir_->Join("qel.env")}});
  StepSummary(paths) = dir_->Join("step.md");
  ASSERT_FALSE(WriteReports(paths, MixedSuite()));
  EXPECT_EQ(testutil::ReadFile(paths.Of("junit")).value_or(""), JunitReport(MixedSuite()));
  EXPECT_EQ(testutil::ReadFile(paths.Of("json")).value_or(""), JsonReport(MixedSuite()));
  // The json path is set, so WriteReports passes "the JSON report" to both summary rows; the
  // expected texts must be made with the same phrase.
  EXPECT_EQ(testutil::ReadFile(paths.Of("summary")).value_or(""),
            SummaryReport(MixedSuite(), "the JSON report"));
  EXPECT_EQ(testutil::ReadFile(StepSummary(paths)).value_or(""),
            SummaryReport(MixedSuite(), "the JSON report"));
  EXPECT_EQ(testutil::ReadFile(paths.Of("dotenv")).value_or(""), DotenvReport(MixedSuite()));
}

// With one run, every report is that run's, byte for byte, whatever the suite's own times.
TEST(ReportKindsTest, OneRunWritesThatRunsReportsWhateverTheSuitesTimes) {
  // Judged while its phase is still Running and its step has no probe value, so the writers also
  // meet a run that did not finish.
  RunRecord timed_out = Judged("w", "n", {.phase = "Running", .steps = {{.name = "a"}}},
                               {.min_probe = 1}, std::chrono::seconds(30));
  const RunRecord runs[] = {Passing("demo-complete", "n-1"), Failing("demo-probe-failure", "n-2"),
                            Errored("demo-error", "no API key"), Followed(Passing("", "n-3")),
                            timed_out};
  for (const RunRecord& run : runs) {
    const SuiteReport own = Alone(run);
    SuiteReport other = own;
    // The run inside stays as it was. A writer that printed the suite's time where the single
    // run's belongs would now give another text.
    other.elapsed = std::chrono::hours(1);
    other.started = {};
    for (const ReportKind& kind : ReportKinds()) {
      for (std::string_view whole_list : {"the log", "the JSON report"}) {
        // The message joins flag and variable because the row without a flag can be told by its
        // variable alone.
        EXPECT_EQ(kind.make(other, whole_list), kind.make(own, whole_list))
            << run.name << " " << kind.flag << kind.variable << " " << whole_list;
      }
    }
  }
}

}  // namespace
}  // namespace qel::gate
