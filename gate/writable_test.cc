/*
 * Checks CheckReportTargets against real files and folders, since its answer depends on what the
 * disk holds. SetUp builds a small tree in a temporary directory: a writable folder with one file,
 * a folder without write permission, and a plain file. The tests pass pairs of flag and path and
 * compare the whole error text, or expect no error where the path can be written.
 */
#include "gate/writable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "testing/files.h"
#include "testing/temp-dir-test.h"

namespace qel::gate {
namespace {

namespace fs = std::filesystem;

class CheckReportTargetsTest : public testutil::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory(dir_->Join("out"));
    fs::create_directory(dir_->Join("locked"));
    // The default mode of fs::permissions replaces all bits, leaving read and execute. The folder
    // can still be entered, so looking up locked/r.json succeeds in reaching it and only the
    // missing write bit is at fault.
    fs::permissions(dir_->Join("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_TRUE(testutil::WriteFile(dir_->Join("file"), "x"));
    ASSERT_TRUE(testutil::WriteFile(dir_->Join("out/old.xml"), "old"));
  }
  std::string Path(std::string_view name) { return dir_->Join(name); }
};

TEST_F(CheckReportTargetsTest, EachFaultIsOneLineNamingTheFlag) {
  struct Case {
    std::string name, flag, path, why;  // why: empty when the path may be written
    bool stops_only_others = false;     // permission bits, which do not stop root
  } cases[] = {
      {"a new file", "--junit", Path("out/r.xml"), ""},
      {"a file replaced", "--json", Path("out/old.xml"), ""},
      {"a missing folder", "--junit", Path("none/r.xml"),
       "the folder " + Path("none") + " does not exist"},
      {"a missing folder deeper", "--summary", Path("none/deeper/s.md"),
       "the folder " + Path("none/deeper") + " does not exist"},
      {"a file in place of the folder", "--dotenv", Path("file/qel.env"),
       Path("file") + " is not a folder"},
      {"a folder in place of the file", "--junit", Path("out"), "it is a folder"},
      {"a folder, written with a slash", "--junit", Path("out") + "/", "it is a folder"},
      {"a missing folder, written with a slash", "--json", Path("new") + "/", "it names a folder"},
      {"a folder that cannot be written", "--json", Path("locked/r.json"),
       "the folder " + Path("locked") + " is not writable", true},
  };
  for (const Case& c : cases) {
    if (c.stops_only_others && ::geteuid() == 0) continue;  // permission bits do not stop root
    // One target per case, so an error can come only from this path.
    std::vector<ReportTarget> targets = {{c.flag, c.path}};
    Error e = CheckReportTargets(targets);
    if (c.why.empty()) {
      EXPECT_FALSE(e) << c.name << ": " << e.text();
    } else {
      // The path is repeated as it was given, so the case with a slash expects "out/" in the text,
      // not "out".
      EXPECT_EQ(e.text(), "cannot write the report: " + c.flag + " " + c.path + ": " + c.why)
          << c.name;
    }
  }
}

TEST_F(CheckReportTargetsTest, RelativePathsUseTheWorkingFolder) {
  testutil::WorkingDir in(dir_->path());
  // "r.xml" has no folder part, so the working folder itself has to serve as its folder.
  std::vector<ReportTarget> good = {{"--junit", "r.xml"}, {"--json", "out/r.json"}};
  EXPECT_FALSE(CheckReportTargets(good));
  std::vector<ReportTarget> bad = {{"--junit", "out"}};
  EXPECT_EQ(CheckReportTargets(bad).text(), "cannot write the report: --junit out: it is a folder");
}

TEST_F(CheckReportTargetsTest, FirstFaultInOrderAndPathsNotAskedForAreSkipped) {
  // The empty path is passed over and the second target is good. The third and fourth are both
  // faulty, and only the third may be reported, since the list is checked in order.
  std::vector<ReportTarget> targets = {{"--junit", ""},
                                       {"--json", Path("out/r.json")},
                                       {"--summary", Path("no/s.md")},
                                       {"--dotenv", Path("out")}};
  EXPECT_EQ(CheckReportTargets(targets).text(), "cannot write the report: --summary " +
                                                    Path("no/s.md") + ": the folder " + Path("no") +
                                                    " does not exist");
  EXPECT_FALSE(fs::exists(Path("out/r.json")));  // checking writes nothing
  EXPECT_FALSE(CheckReportTargets({}));
}

}  // namespace
}  // namespace qel::gate
