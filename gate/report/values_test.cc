// The values later steps read about a gate: the fields that name its run, the lists of a suite's
// runs, and the one rule for a list in a variable.
#include "gate/report/values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate/format.h"
#include "testing/gate-records.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::Followed;
using testutil::MixedSuite;
using testutil::Passing;
using testutil::Suite;

// In UTF-8 this takes three bytes where the blank or control character it stands for took one,
// which the byte limits in the RunList cases have to count.
const std::string R(kReplacement);

// The value of the field `name` of RunFields(suite); a failure when there is none.
std::string FieldOf(const SuiteReport& suite, std::string_view name) {
  // The vector RunFields returns lives until the loop ends, and the value is copied out before
  // then.
  for (const Field& f : RunFields(suite)) {
    if (f.name == name) return f.value;
  }
  // ADD_FAILURE marks the test failed but lets it go on. Without it a missing field would read as
  // an empty one, and the checks below that expect "" would pass.
  ADD_FAILURE() << "no field " << name;
  return "";
}

// The list `name` of ListFields(suite) as a variable holds it (RunList); none when there is none.
std::optional<std::string> ListOf(const SuiteReport& suite, std::string_view name) {
  for (const ListField& list : ListFields(suite)) {
    if (list.name == name) return RunList(list.items);
  }
  // None is kept apart from an empty string: a list that exists but has no items gives "", so a
  // case expecting "" also proves that ListFields named the list.
  return std::nullopt;
}

// Each case is checked twice, as built and then as a copy whose write failed. The table fixes how
// run statuses combine: a failed run outranks one in error, an error outranks a pass, and a suite
// with no runs is in error. A run without a notify id still stands in runs but leaves no gap in
// notify-ids: the mixed suite names five runs and four ids, and the followed case gives "n-7 a"
// beside "n-7".
TEST(RunFieldsTest, StatusValuesAndLists) {
  struct Case {
    std::string name;
    SuiteReport suite;
    Status status;
    std::string runs, failed_runs, notify_ids;
  } cases[] = {
      {"all passed", Suite({Passing("a", "n-1"), Passing("a", "n-2")}), Status::kPassed, "a a", "",
       "n-1 n-2"},
      {"one failed beside an error", MixedSuite(), Status::kFailed,
       "demo-complete demo-probe-failure demo-error demo-never-ends demo-complete",
       "demo-probe-failure demo-error", "n-1 n-2 n-4 n-5"},
      {"an error beside a pass", Suite({Passing("a", "n-1"), Errored("b", "x")}), Status::kError,
       "a b", "b", "n-1"},
      {"followed runs go by their notify id",
       Suite({Followed(Failing("", "n-7")), Passing("a", "")}), Status::kFailed, "n-7 a", "n-7",
       "n-7"},
      {"no runs", Suite({}), Status::kError, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SuiteStatus(c.suite), c.status) << c.name;
    EXPECT_EQ(ListOf(c.suite, "runs"), c.runs) << c.name;
    EXPECT_EQ(ListOf(c.suite, "failed-runs"), c.failed_runs) << c.name;
    EXPECT_EQ(ListOf(c.suite, "notify-ids"), c.notify_ids) << c.name;
    // The four values joined are empty only when each of them is, so one comparison covers all the
    // fields that name a single run.
    EXPECT_EQ(FieldOf(c.suite, "notify-id") + FieldOf(c.suite, "workflow-id") +
                  FieldOf(c.suite, "phase") + FieldOf(c.suite, "resiliency-score"),
              "")
        << c.name;
    EXPECT_EQ(FieldOf(c.suite, "status"), StatusWord(c.status)) << c.name;
    EXPECT_EQ(FieldOf(c.suite, "passed"), c.status == Status::kPassed ? "true" : "false") << c.name;

    // A failed write overrides the verdict whatever it was: the first case goes from passed to
    // error, and its passed field from "true" to "false".
    SuiteReport unwritten = c.suite;
    unwritten.write_failed = true;
    EXPECT_EQ(SuiteStatus(unwritten), Status::kError) << c.name;
    EXPECT_EQ(FieldOf(unwritten, "passed"), "false") << c.name;
  }
}

// A suite of one run has its own fields filled and no lists, the reverse of the suites above.
// Setting write_failed then touches the verdict alone: status moves from "failed" to "error",
// while passed is "false" before and after because this run failed anyway.
TEST(RunFieldsTest, OneRunIsThatRunWhenWrittenAndAnErrorWhenNot) {
  SuiteReport suite = Alone(Failing("w", "n-1"));
  EXPECT_TRUE(ListFields(suite).empty());
  EXPECT_EQ(FieldOf(suite, "notify-id"), "n-1");
  EXPECT_EQ(FieldOf(suite, "phase"), "Completed_With_Probe_Failure");
  EXPECT_EQ(FieldOf(suite, "status"), "failed");
  suite.write_failed = true;
  EXPECT_EQ(FieldOf(suite, "notify-id"), "n-1");  // the run's own values stay
  EXPECT_EQ(FieldOf(suite, "phase"), "Completed_With_Probe_Failure");
  EXPECT_EQ(FieldOf(suite, "passed"), "false");
  EXPECT_EQ(FieldOf(suite, "status"), "error");
}

// An empty count and "0" differ: empty when no drop was asked about, "0" when the run was compared
// and nothing dropped too far. The count is of values, not runs, so one run whose step and score
// both dropped gives "2". In the suite, the failed and the warned run add one each, and the run
// between them, which was not compared, neither adds to the total nor blanks it.
TEST(RunFieldsTest, RegressionsCountTheDropsOfEveryRun) {
  using testutil::BaselineOf;
  using testutil::Compared;
  struct Case {
    std::string name;
    SuiteReport suite;
    std::string regressions;
  } cases[] = {
      {"without --max-drop", Alone(Failing("w", "n-1")), ""},
      {"no drop", Alone(Compared(90, BaselineOf(5, 95))), "0"},
      {"no baseline yet", Alone(Compared(0, BaselineOf(2, 95))), "0"},
      {"failed", Alone(Compared(70, BaselineOf(5, 95))), "1"},
      {"warned, step and score", Alone(Compared(70, BaselineOf(5, 95, 90), 10, true, 50)), "2"},
      {"a suite",
       Suite({Compared(70, BaselineOf(5, 95)), Passing("a", ""),
              Compared(70, BaselineOf(5, 95), 10, true)}),
       "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldOf(c.suite, "regressions"), c.regressions) << c.name;
}

TEST(RunListTest, EveryItemOneWordOnOneLine) {
  using Items = std::vector<std::string>;
  // The limit is in bytes, separators included: "aaa bbb" is 3 + 1 + 3 = 7, so it fits 7 exactly,
  // and " ccc" would make 11, past 8. The list stops at the first item that does not fit, even if
  // a later one would: "c" is not taken after the long item, nor "b" after the first. Size is
  // measured after replacement: "a b" becomes 1 + 3 + 1 = 5 bytes and " c" would make 7, past 6,
  // though the raw text would have fitted.
  struct Case {
    std::string name;
    Items items;
    size_t max_bytes;
    std::string list;
  } cases[] = {
      {"plain", {"a", "b-1", "c_2"}, std::string::npos, "a b-1 c_2"},
      {"empty items are left out", {"", "a", "", "b", ""}, std::string::npos, "a b"},
      {"blanks",
       {"two words", "tab\there", " lead", "trail "},
       std::string::npos,
       "two" + R + "words tab" + R + "here " + R + "lead trail" + R},
      {"line ends", {"a\nb", "c\r\nd"}, std::string::npos, "a" + R + "b c" + R + R + "d"},
      {"invalid UTF-8",
       {"\xFF", "caf\xC3\xA9", "\xC3"},
       std::string::npos,
       R + " caf\xC3\xA9 " + R},
      {"other text stays",
       {"::error::x", "##[y]", "$(rm)", "a|b"},
       std::string::npos,
       "::error::x ##[y] $(rm) a|b"},
      {"cut at an item", {"aaa", "bbb", "ccc"}, 8, "aaa bbb"},
      {"cut before a long item", {"aaa", "bbbbbbbbbb", "c"}, 8, "aaa"},
      {"exactly full", {"aaa", "bbb"}, 7, "aaa bbb"},
      {"an item longer than the list", {"aaaaaaaaa", "b"}, 8, ""},
      {"a blank counts as its replacement", {"a b", "c"}, 6, "a" + R + "b"},
  };
  for (const Case& c : cases) {
    const std::string list = RunList(c.items, c.max_bytes);
    EXPECT_EQ(list, c.list) << c.name;
    // With npos, the largest size_t, this holds for any list; it bites only in the cases that set
    // a limit.
    EXPECT_LE(list.size(), c.max_bytes) << c.name;
  }
}

}  // namespace
}  // namespace qel::gate
