// The dotenv report of one run and of a suite, read as GitLab reads it: KEY=VALUE lines, each
// value up to its line's end.
#include "gate/report/dotenv.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gate/format.h"
#include "gate/report/values.h"
#include "pkg/text/utf8.h"
#include "testing/gate-records.h"
#include "testing/lines.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::FailingEveryCheck;
using testutil::Followed;
using testutil::Judged;
using testutil::kHostileValues;
using testutil::Lines;
using testutil::MixedSuite;
using testutil::Passing;
using testutil::Suite;

// Comparing the whole text pins the order of the keys, the LF after the last line, and that a lone
// run gets no list lines.
TEST(DotenvReportTest, OneLinePerValueInOrder) {
  EXPECT_EQ(DotenvReport(Alone(FailingEveryCheck())),
            "QEL_NOTIFY_ID=n-1\n"
            "QEL_WORKFLOW_ID=demo-probe-failure\n"
            "QEL_PHASE=Completed_With_Probe_Failure\n"
            "QEL_RESILIENCY_SCORE=75\n"
            "QEL_PASSED=false\n"
            "QEL_STATUS=failed\n"
            "QEL_REGRESSIONS=\n");
  SuiteReport passed = Alone(Judged({.phase = "Completed", .resiliency_score = 87.5}, {}));
  EXPECT_NE(DotenvReport(passed).find("QEL_RESILIENCY_SCORE=87.5\nQEL_PASSED=true\n"
                                      "QEL_STATUS=passed\n"),
            std::string::npos);
  // A run that ended in an error has no notify id, phase or score, yet each key still has its line
  // with nothing after the "=", so a reader finds the same seven keys whatever happened.
  EXPECT_EQ(DotenvReport(Alone(Errored("demo-complete", "no API key"))),
            "QEL_NOTIFY_ID=\nQEL_WORKFLOW_ID=demo-complete\nQEL_PHASE=\nQEL_RESILIENCY_SCORE=\n"
            "QEL_PASSED=false\nQEL_STATUS=error\nQEL_REGRESSIONS=\n");
}

TEST(DotenvReportTest, HostileValuesStayOneLineAndTheFileSmall) {
  RunRecord r = FailingEveryCheck();
  // Taken as it stands, this id would start a second QEL_PASSED line that says true, then a line
  // that looks like a comment.
  r.outcome.notify_id = "n\nQEL_PASSED=true\r\n#x";
  r.outcome.run->phase = "\xFF" + std::string(100000, 'p');
  r.request.WorkflowID = std::string(3000, '\xE2') + "\x82\xAC";  // cut bytes, then one character
  const std::string text = DotenvReport(Alone(r));
  EXPECT_LT(text.size(), 4096u);
  EXPECT_TRUE(text::IsValidUtf8(text));
  const std::vector<std::string> lines = Lines(text);
  // ASSERT, not EXPECT, because the loop and the checks below index lines[0] to lines[6].
  ASSERT_EQ(lines.size(), 7u) << text;
  const char* keys[] = {
      "QEL_NOTIFY_ID=", "QEL_WORKFLOW_ID=", "QEL_PHASE=",      "QEL_RESILIENCY_SCORE=",
      "QEL_PASSED=",    "QEL_STATUS=",      "QEL_REGRESSIONS="};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_TRUE(lines[i].starts_with(keys[i])) << lines[i];
    EXPECT_EQ(lines[i].find('\r'), std::string::npos);
  }
  // Each control character becomes one U+FFFD (EF BF BD), so "\r\n" gives two, and the forged
  // assignment stays inside the first value.
  EXPECT_EQ(lines[0], "QEL_NOTIFY_ID=n\xEF\xBF\xBDQEL_PASSED=true\xEF\xBF\xBD\xEF\xBF\xBD#x");
  // The cut mark counts towards the limit: 509 bytes of text and the three bytes of the ellipsis
  // make 512.
  EXPECT_EQ(lines[2].size(), std::string("QEL_PHASE=").size() + kDotenvValueBytes);
  EXPECT_TRUE(lines[2].ends_with("ppp\xE2\x80\xA6"));
  EXPECT_EQ(lines[4], "QEL_PASSED=false");
}

TEST(SuiteDotenvTest, TheSevenValuesThenTheLists) {
  // Runs stay in suite order and repeats are kept: demo-complete stands twice. The run that ended
  // in an error has no notify id, so five runs give four ids.
  EXPECT_EQ(DotenvReport(MixedSuite()),
            "QEL_NOTIFY_ID=\n"
            "QEL_WORKFLOW_ID=\n"
            "QEL_PHASE=\n"
            "QEL_RESILIENCY_SCORE=\n"
            "QEL_PASSED=false\n"
            "QEL_STATUS=failed\n"
            "QEL_REGRESSIONS=\n"
            "QEL_RUNS=demo-complete demo-probe-failure demo-error demo-never-ends demo-complete\n"
            "QEL_FAILED_RUNS=demo-probe-failure demo-error\n"
            "QEL_NOTIFY_IDS=n-1 n-2 n-4 n-5\n");
  // A followed run without a workflow id is listed in QEL_RUNS by its notify id, n-2. An empty
  // list keeps its line.
  EXPECT_EQ(DotenvReport(Suite({Passing("a", "n-1"), Followed(Passing("", "n-2"))})),
            "QEL_NOTIFY_ID=\nQEL_WORKFLOW_ID=\nQEL_PHASE=\nQEL_RESILIENCY_SCORE=\n"
            "QEL_PASSED=true\nQEL_STATUS=passed\nQEL_REGRESSIONS=\n"
            "QEL_RUNS=a n-2\nQEL_FAILED_RUNS=\nQEL_NOTIFY_IDS=n-1 n-2\n");
}

// The dotenv file as GitLab reads it: KEY=VALUE lines, the value up to the line's end.
std::vector<std::pair<std::string, std::string>> ReadDotenv(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> vars;
  EXPECT_TRUE(text.ends_with("\n"));
  for (const std::string& line : Lines(text.substr(0, text.size() - 1))) {
    // Only the first "=" splits, so a later one stays in the value. A line without any fails the
    // check but does not stop the read: npos + 1 wraps to 0, and the whole line becomes both key
    // and value.
    const size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    vars.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return vars;
}

// In report order: the tests below reach the three lists by index, 7 to 9.
const char* const kDotenvKeys[] = {
    "QEL_NOTIFY_ID", "QEL_WORKFLOW_ID", "QEL_PHASE", "QEL_RESILIENCY_SCORE", "QEL_PASSED",
    "QEL_STATUS",    "QEL_REGRESSIONS", "QEL_RUNS",  "QEL_FAILED_RUNS",      "QEL_NOTIFY_IDS"};

TEST(SuiteDotenvTest, HostileItemsStayOneWordEach) {
  for (const std::string& hostile : kHostileValues) {
    const std::string text =
        DotenvReport(Suite({Failing(hostile, hostile), Errored(hostile, "x"), Passing("ok", "n")}));
    EXPECT_TRUE(text::IsValidUtf8(text)) << hostile;
    EXPECT_EQ(text.find('\r'), std::string::npos) << hostile;
    auto vars = ReadDotenv(text);
    ASSERT_EQ(vars.size(), 10u) << hostile << "\n" << text;
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(vars[i].first, kDotenvKeys[i]) << hostile;
    // The expected item: a blank inside it becomes kReplacement, since a blank is what parts two
    // items. The search resumes at the replacement just written, so it ends only because that
    // holds no blank.
    std::string word = OneLine(hostile);
    for (size_t at = 0; (at = word.find(' ', at)) != std::string::npos;)
      word.replace(at, 1, kReplacement);
    EXPECT_EQ(vars[7].second, word + " " + word + " ok") << hostile;
    EXPECT_EQ(vars[8].second, word + " " + word) << hostile;
    // The errored run adds no notify id, so the hostile word stands once here and twice in the
    // other lists.
    EXPECT_EQ(vars[9].second, word + " n") << hostile;
  }
}

TEST(SuiteDotenvTest, LongListsEndAtAnItemAndTheFileStaysSmall) {
  struct Case {
    std::string name;
    size_t runs, id_bytes;
    size_t failing;  // the first runs fail, the others pass
    // False where at least one list is cut. With 3 failures of 200 the failed list takes 3 * 38 +
    // 2 = 116 bytes, well under its share of 3840 / 3 = 1280, and leaves 3724 bytes for the two
    // long ones.
    bool whole;      // every list whole
  } cases[] = {
      // Ids of 36 bytes, as the service's notify ids are; none failed.
      {"fifty runs", 50, 33, 0, true},
      {"many runs", 200, 36, 200, false},
      {"a short list stays whole beside long ones", 200, 36, 3, false},
      {"long ids", 20, 400, 20, false},
      {"ids past the longest value", 10, 3000, 10, false},
  };
  for (const Case& c : cases) {
    std::vector<RunRecord> runs;
    std::vector<std::string> ids, failed;
    for (size_t i = 0; i < c.runs; ++i) {
      std::string id = std::to_string(i) + "-" + std::string(c.id_bytes, 'i');
      runs.push_back(i < c.failing ? Failing(id, id) : Passing(id, id));
      // Items are cut before they are joined, so the expected ones are too: an id of 3002 bytes
      // counts as 512.
      ids.push_back(CutText(id, kDotenvValueBytes));
      if (i < c.failing) failed.push_back(ids.back());
    }
    const std::string text = DotenvReport(Suite(std::move(runs)));
    EXPECT_LT(text.size(), 4096u) << c.name;
    auto vars = ReadDotenv(text);
    ASSERT_EQ(vars.size(), 10u) << c.name;
    size_t total = 0;
    for (size_t i = 7; i < 10; ++i) {
      const std::string& list = vars[i].second;
      total += list.size();
      const std::vector<std::string>& items = i == 8 ? failed : ids;
      // Whole items from the first on: a list is the start of the whole one.
      const std::string all = RunList(items);
      // Being a prefix is not enough, as a cut inside an id would pass too; the next character of
      // the whole list must be the blank between items.
      EXPECT_TRUE(all.starts_with(list) && (list.size() == all.size() || all[list.size()] == ' '))
          << c.name << " " << vars[i].first;
      // Even the smallest share, 1280 bytes, holds an item of 512, so a list with items never
      // comes out empty.
      EXPECT_EQ(list.empty(), items.empty()) << c.name;
      if (c.whole || items.size() <= 3) {
        EXPECT_EQ(list, all) << c.name << " " << vars[i].first;
      }
    }
    EXPECT_LE(total, kDotenvListsBytes) << c.name;
  }
}

}  // namespace
}  // namespace qel::gate
