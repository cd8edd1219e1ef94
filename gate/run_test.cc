// The run record's names: how a run is named, and names made unique within a suite.
#include "gate/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::gate {
namespace {

// The last two cases show that the id not chosen is never a fallback: a followed run without a
// notify id is "qel-gate", even though a workflow id is there.
TEST(RunNameTest, TheRunGivenOrTheWorkflowLaunched) {
  struct Case {
    std::string workflow, notify;
    bool followed;
    std::string name;
  } cases[] = {
      {"w", "n-5", false, "w"},
      {"", "n-5", true, "n-5"},
      {"", "n-5", false, "qel-gate"},
      {"w", "", true, "qel-gate"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunName(c.workflow, c.notify, c.followed), c.name)
        << c.workflow << " " << c.notify << " " << c.followed;
  }
  // A record is named so from the start; a followed one knows its run at once.
  RunRecord followed = NewRun({.NotifyID = "n-5", .WorkflowID = ""}, true, {});
  EXPECT_EQ(followed.name, "n-5");
  EXPECT_EQ(followed.outcome.notify_id, "n-5");
  // For a followed run id() reads the outcome, not the request, so this holds only because NewRun
  // copies the notify id across.
  EXPECT_EQ(followed.id(), "n-5");
  RunRecord launched = NewRun({.NotifyID = "", .WorkflowID = "w"}, false, {});
  EXPECT_EQ(launched.name, "w");
  EXPECT_EQ(launched.outcome.notify_id, "");
  EXPECT_EQ(launched.id(), "w");
}

TEST(UniqueNamesTest, SmallestFreeSuffixInOrder) {
  using Names = std::vector<std::string>;
  // Suffixes are added to the whole name, so a repeated "a #2" becomes "a #2 #2" instead of
  // counting on to "a #3". That leaves "a #3" for the second "a", which must skip the "a #2"
  // already given.
  struct Case {
    std::string name;
    Names in, out;
  } cases[] = {
      {"all different", {"a", "b"}, {"a", "b"}},
      {"two of one name", {"a", "a"}, {"a", "a #2"}},
      {"three of one name", {"a", "a", "a"}, {"a", "a #2", "a #3"}},
      {"a real suffix later on is skipped", {"a", "a", "a #2"}, {"a", "a #3", "a #2"}},
      {"a real suffix first is skipped", {"a #2", "a", "a"}, {"a #2", "a", "a #3"}},
      {"a repeated real suffix", {"a #2", "a #2", "a", "a"}, {"a #2", "a #2 #2", "a", "a #3"}},
      {"names of their own each", {"a", "b", "a", "b"}, {"a", "b", "a #2", "b #2"}},
      {"the empty name", {"", ""}, {"", " #2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UniqueNames(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace qel::gate
