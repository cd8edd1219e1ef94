/*
 * Tests the record checks and the script file functions, the latter on real files. ScriptFileTest
 * gives each test its own directory and a known file-creation mask, so relative names such as
 * "s.sh" and exact permission bits can be compared. Expected errors are written out in full,
 * because callers see that text.
 */
#include "pkg/common/common.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pkg/build/build-settings.h"
#include "testing/files.h"
#include "testing/temp-dir-test.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Sets the mode with chmod after writing, because the file-creation mask affects creation but not
// chmod. The ASSERT macros leave only this helper, so a caller goes on after a failure here.
void MakeFile(const std::string& path, const std::string& text, mode_t mode) {
  ASSERT_TRUE(testutil::WriteFile(path, text));
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Runs each test in a fresh private working directory under a chosen file-creation mask.
class ScriptFileTest : public testutil::TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    // The mask belongs to the whole process, so the old one is kept for TearDown to put back.
    old_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_mask_);
    TempDirTest::TearDown();
  }
  mode_t old_mask_ = 0;
};

TEST(ValidateAPITunablesTest, ChecksInOrderOnTrimmedValues) {
  // Spelled out here instead of calling HintText, so a change to its wording fails the test.
  const std::string hint =
      std::string("Don't know how to derive this tunable? Visit now, Visit now ") + build::kDocsUrl;
  // Fields left out of a row are empty. The row with no-break spaces around "p" gets past the
  // project check and fails on the workflow, which shows that trimming knows Unicode spaces and
  // that a padded value counts as present.
  struct Case {
    APIDetails details;
    std::string want;  // empty: no error
  } cases[] = {
      {{}, "Account ID can't be empty, please provide a valid account id"},
      {{.AccoundID = " \t\n"}, "Account ID can't be empty, please provide a valid account id"},
      {{.AccoundID = "", .ProjectID = "  "},
       "Account ID can't be empty, please provide a valid account id"},
      {{.AccoundID = "a"}, "ProjectID can't be empty. " + hint},
      {{.AccoundID = "a", .ProjectID = "\xC2\xA0p\xC2\xA0", .WorkflowID = " "},
       "WorkflowID can't be empty " + hint},
      {{.AccoundID = "a", .ApiKey = "k", .ProjectID = "p", .WorkflowID = "w"}, ""},
      {{.AccoundID = "a", .ApiKey = "\r\n", .ProjectID = "p", .WorkflowID = "w"},
       "AccessKey can't be empty " + hint},
  };
  for (const Case& c : cases) {
    Error err = ValidateAPITunables(c.details);
    EXPECT_EQ(err.text(), c.want);
    EXPECT_EQ(static_cast<bool>(err), !c.want.empty());
  }
}

TEST_F(ScriptFileTest, CheckFileCreatesOnlyMissingFiles) {
  // Text and mode both differ from what creation would give, an empty file with 0600, so either
  // one would reveal that the file was touched.
  MakeFile("existing.sh", "keep me", 0755);
  struct Case {
    std::string file_name, want_path;
  } cases[] = {{"", "qel-api.sh"},        {"mine.sh", "mine.sh"}, {"  ", "qel-api.sh"},
               {"\t", "qel-api.sh"},      {" x ", " x "},         {"existing.sh", "existing.sh"}};
  // Three of the names lead to qel-api.sh: the first creates it and the later two find it there.
  for (const Case& c : cases) {
    Expected<std::string> path = CheckFile({.FileName = c.file_name});
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(*path, c.want_path);
    EXPECT_TRUE(fs::exists(c.want_path));
  }
  EXPECT_FALSE(fs::exists("  "));
  EXPECT_FALSE(fs::exists("\t"));
  EXPECT_EQ(testutil::ReadFile("qel-api.sh"), "");
  EXPECT_EQ(testutil::ModeOf("qel-api.sh"), 0600);
  EXPECT_EQ(testutil::ReadFile("existing.sh"), "keep me");
  EXPECT_EQ(testutil::ModeOf("existing.sh"), 0755);
}

TEST_F(ScriptFileTest, CheckFileReportsCreationFailure) {
  // Opening with O_CREAT makes a file but not its folder, so the lookup and then the open both
  // fail.
  Expected<std::string> path = CheckFile({.FileName = "missing/run.sh"});
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().text(), "open missing/run.sh: no such file or directory");
}

TEST_F(ScriptFileTest, PathsWithNulNameNoFile) {
  // The explicit length carries the zero byte into the string; without it the string would end at
  // "run".
  const std::string path("run\0.sh", 6);
  Expected<std::string> checked = CheckFile({.FileName = path});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), "open " + path + ": invalid argument");
  EXPECT_EQ(WriteCmdToFile(path, "x").text(), "open " + path + ": invalid argument");
  // A system call handed this path would have stopped at the zero byte and created "run".
  EXPECT_FALSE(fs::exists("run"));
}

TEST_F(ScriptFileTest, CheckFileIgnoresLookupFailuresOtherThanMissing) {
  // A plain file used as a folder makes stat fail with ENOTDIR, not ENOENT, so no creation is
  // tried and the path comes back as given.
  MakeFile("plain", "x", 0644);
  Expected<std::string> path = CheckFile({.FileName = "plain/run.sh"});  // not a directory
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "plain/run.sh");
}

TEST_F(ScriptFileTest, WriteCmdToFileReplacesContentsAndEndsOwnerOnly) {
  struct Case {
    // An existing file ends with its old mode less the group and other bits: 0755 becomes 0700 and
    // 0644 becomes 0600. A new file gets 0600 under each of the masks tried.
    mode_t umask, before;  // before == 0: no file yet
    mode_t after;
  } cases[] = {{022, 0, 0600}, {077, 0, 0600}, {0, 0, 0600}, {022, 0755, 0700},
               {077, 0644, 0600}, {022, 0700, 0700}, {022, 0400, 0400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << c.umask << " before " << c.before);
    // Clears the file of the case before, so that a case with before == 0 really starts without
    // one.
    fs::remove("s.sh");
    if (c.before != 0) {
      // The old text is 110 bytes and the new one 16, so a missing truncation would leave a
      // visible tail.
      MakeFile("s.sh", std::string(100, 'x') + "\nold text\n", c.before);
    }
    ::umask(c.umask);
    Error err = WriteCmdToFile("s.sh", "\n\tcurl 'a' \\\n--x");
    ::umask(022);
    if (c.before == 0400) {
      // Root may write anyway; otherwise the open fails. Either way no half-written text.
      if (err) {
        EXPECT_EQ(err.text(), "open s.sh: permission denied");
      }
      continue;
    }
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(testutil::ReadFile("s.sh"), "\n\tcurl 'a' \\\n--x");
    EXPECT_EQ(testutil::ModeOf("s.sh"), c.after);
  }
}

TEST_F(ScriptFileTest, BlankFileNameMeansDefaultScriptForWriterAndChecker) {
  for (const char* name : {"", " ", "\t \n"}) {  // every one means the default script
    EXPECT_EQ(ScriptPath(name), "qel-api.sh");
    // The name doubles as the text to write. Each round therefore leaves different contents, and
    // reading them back proves that this round reached the default script.
    ASSERT_FALSE(WriteCmdToFile(name, name));
    EXPECT_EQ(testutil::ReadFile("qel-api.sh"), name);
  }
  EXPECT_EQ(ScriptPath(" x "), " x ");
}

TEST_F(ScriptFileTest, WriteErrorsNameCallAndPath) {
  fs::create_directory("adir");
  struct Case {
    std::string name, want;
  } cases[] = {{"adir", "open adir: is a directory"},
               {"nowhere/s.sh", "open nowhere/s.sh: no such file or directory"}};
  for (const Case& c : cases) {
    EXPECT_EQ(WriteCmdToFile(c.name, "x").text(), c.want);
  }
}

}  // namespace
}  // namespace qel
