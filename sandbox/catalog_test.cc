/*
 * Checks the built-in workflows, the catalogue parser, the laying of a file over a base, and the
 * reading of percentages. Parser failures are compared by their full text, so the wording and the
 * entry and step numbers are part of what is fixed here. The file test writes real files into a
 * temporary directory.
 */
#include "sandbox/catalog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp-dir.h"

namespace qel::sandbox {
namespace {

using nlohmann::json;

TEST(BuiltinCatalogTest, HoldsTheDemoWorkflows) {
  struct Case {
    std::string id, final_phase;
    // The percentages of the chaos steps alone, in step order.
    std::vector<json> percentages;
  } cases[] = {
      {"demo-complete", "Completed", {100, 100}},
      {"demo-probe-failure", "Completed_With_Probe_Failure", {100, 50}},
      {"demo-stopped", "Stopped", {0}},
      {"demo-never-ends", "Running", {100}},
      {"demo-error", "Error", {0}},
  };
  Catalog catalog = BuiltinCatalog();
  for (const Case& c : cases) {
    auto it = catalog.find(c.id);
    // Stops the test here when the id is missing, because the lines below dereference `it`.
    ASSERT_NE(it, catalog.end()) << c.id;
    EXPECT_EQ(it->second.final_phase, c.final_phase);
    EXPECT_EQ(it->second.duration, std::chrono::seconds(3));
    std::vector<json> got;
    for (const Step& s : it->second.steps) {
      // The install and cleanup steps carry no percentage and are passed over, so demo-complete
      // gives two values from four steps.
      if (s.is_chaos()) got.push_back(*s.probe_success_percentage);
    }
    EXPECT_EQ(got, c.percentages) << c.id;
  }
}

// The first entry has only an id and so shows every workflow default; the second sets each member,
// and its first step shows that a step without a percentage is not a chaos step.
TEST(ParseCatalogTest, ReadsEntriesWithDefaults) {
  Expected<Catalog> c = ParseCatalog(R"([
    {"id": "w1"},
    {"id": "w2", "name": "Two", "finalPhase": "Error", "durationSeconds": 0,
     "steps": [{"name": "a"}, {"name": "b", "probeSuccessPercentage": "87.5", "weightage": 3}]}
  ])");
  ASSERT_TRUE(c) << c.error().text();
  const Workflow& w1 = c->at("w1");
  EXPECT_EQ(w1.name, "w1");
  EXPECT_EQ(w1.final_phase, "Completed");
  EXPECT_EQ(w1.duration, std::chrono::seconds(3));
  EXPECT_TRUE(w1.steps.empty());
  const Workflow& w2 = c->at("w2");
  EXPECT_EQ(w2.name, "Two");
  EXPECT_EQ(w2.final_phase, "Error");
  // An explicit 0 must be kept and not mistaken for an absent member, which would give 3 seconds.
  EXPECT_EQ(w2.duration, std::chrono::seconds(0));
  ASSERT_EQ(w2.steps.size(), 2u);
  EXPECT_FALSE(w2.steps[0].is_chaos());
  // Compared as a JSON string: the number 87.5 would not be equal, so this proves that the written
  // form is kept.
  EXPECT_EQ(*w2.steps[1].probe_success_percentage, json("87.5"));
  EXPECT_EQ(w2.steps[1].weightage, 3);
}

// Each row breaks one rule and expects the exact message. Entries and steps count from 0, and a
// duplicate id is reported at the later entry, number 1 here. The percentage "nan" parses as a
// floating-point value but is refused because it is not finite.
TEST(ParseCatalogTest, RefusesMalformedEntries) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"[", "catalogue is not valid JSON"},
      {R"({"id":"w"})", "catalogue must be a JSON array of workflows"},
      {R"([1])", "catalogue entry 0: a workflow must be an object"},
      {R"([{}])", "catalogue entry 0: \"id\" is missing"},
      {R"([{"id":""}])", "catalogue entry 0: \"id\" must be a non-empty string"},
      {R"([{"id":"a"},{"id":"a"}])", "catalogue entry 1: duplicate id \"a\""},
      {R"([{"id":"a","phase":"x"}])", "catalogue entry 0: unknown member \"phase\""},
      {R"([{"id":"a","finalPhase":""}])",
       "catalogue entry 0: \"finalPhase\" must be a non-empty string"},
      {R"([{"id":"a","durationSeconds":-1}])",
       "catalogue entry 0: \"durationSeconds\" must be a whole number from 0 to 31536000"},
      {R"([{"id":"a","durationSeconds":1.5}])",
       "catalogue entry 0: \"durationSeconds\" must be a whole number from 0 to 31536000"},
      {R"([{"id":"a","steps":{}}])", "catalogue entry 0: \"steps\" must be an array"},
      {R"([{"id":"a","steps":[{}]}])",
       "catalogue entry 0 step 0: \"name\" must be a non-empty string"},
      {R"([{"id":"a","steps":[{"name":"s","probeSuccessPercentage":"high"}]}])",
       "catalogue entry 0 step 0: \"probeSuccessPercentage\" must be a number or numeric string"},
      {R"([{"id":"a","steps":[{"name":"s","probeSuccessPercentage":true}]}])",
       "catalogue entry 0 step 0: \"probeSuccessPercentage\" must be a number or numeric string"},
      {R"([{"id":"a","steps":[{"name":"s","probeSuccessPercentage":"nan"}]}])",
       "catalogue entry 0 step 0: \"probeSuccessPercentage\" must be a number or numeric string"},
      {R"([{"id":"a","steps":[{"name":"s","weightage":-2}]}])",
       "catalogue entry 0 step 0: \"weightage\" must be a whole number from 0 to 1000000"},
  };
  for (const Case& c : cases) {
    Expected<Catalog> got = ParseCatalog(c.text);
    // ASSERT, because reading the error below makes sense only when parsing has failed.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().text(), c.error);
  }
}

// Covers the three outcomes for an id: in both maps (the file wins), only in the file (added),
// only in the base (kept). Then come the errors for a file that cannot be opened and for one with
// bad content.
TEST(LoadCatalogFileTest, LaysTheFileOverTheBuiltIns) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir) << dir.error().text();
  std::string path = dir->Join("catalog.json");
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before it is loaded.
  std::ofstream(path) << R"([{"id":"demo-complete","finalPhase":"Stopped"},{"id":"mine"}])";

  Expected<Catalog> c = LoadCatalogFile(path, BuiltinCatalog());
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->at("demo-complete").final_phase, "Stopped");
  EXPECT_TRUE(c->contains("mine"));
  EXPECT_TRUE(c->contains("demo-stopped"));

  Expected<Catalog> missing = LoadCatalogFile(dir->Join("none.json"), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "open " + dir->Join("none.json") + ": no such file or directory");

  // Overwrites the same file with an array whose entry is a number, so that opening succeeds and
  // parsing fails.
  std::ofstream(path, std::ios::trunc) << "[1]";
  Expected<Catalog> bad = LoadCatalogFile(path, {});
  ASSERT_FALSE(bad);
  // The parser's own message follows the path, so the user learns which file holds the bad entry.
  EXPECT_EQ(bad.error().text(), path + ": catalogue entry 0: a workflow must be an object");
}

TEST(PercentageValueTest, AcceptsNumbersAndNumericStrings) {
  EXPECT_EQ(PercentageValue(json(100)), 100.0);
  EXPECT_EQ(PercentageValue(json(87.5)), 87.5);
  EXPECT_EQ(PercentageValue(json("87.5")), 87.5);
  EXPECT_EQ(PercentageValue(json("0")), 0.0);
  // Refused for different reasons: "" holds no number, " 1" starts with a blank, "1%" has text
  // left over, "inf" is not finite, and null and true are neither numbers nor strings.
  for (const json& bad :
       {json(""), json(" 1"), json("1%"), json("inf"), json(nullptr), json(true)}) {
    EXPECT_EQ(PercentageValue(bad), std::nullopt) << bad.dump();
  }
}

}  // namespace
}  // namespace qel::sandbox
