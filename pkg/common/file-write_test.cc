/*
 * Tests whole-file replacement and appending in a temporary directory made for each test. Besides
 * contents and error text, the tests list the directory, because a new file left beside the target
 * would show up only there.
 */
#include "pkg/common/file-write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel {
namespace {

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-file-write-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  // Sorted because directory_iterator gives entries in no fixed order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_->path())) {
      names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Empty until SetUp has a directory, since creating one can fail.
  std::optional<testutil::TempDir> dir_;
};

TEST_F(FileWriteTest, ReplacedAtOnceAndAppended) {
  std::string path = dir_->Join("report.xml");
  // Fixes the mask so that the expected mode does not depend on the environment: 0644 less 022 is
  // still 0644.
  mode_t old_mask = ::umask(022);
  ASSERT_FALSE(ReplaceFileAtomically(path, "old"));
  ASSERT_FALSE(ReplaceFileAtomically(path, "new"));
  ::umask(old_mask);
  EXPECT_EQ(testutil::ReadFile(path).value_or(""), "new");
  EXPECT_EQ(testutil::ModeOf(path).value_or(0), 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"report.xml"});

  std::string summary = dir_->Join("summary.md");
  ASSERT_FALSE(AppendToFile(summary, "one\n"));
  ASSERT_FALSE(AppendToFile(summary, "two\n"));
  EXPECT_EQ(testutil::ReadFile(summary).value_or(""), "one\ntwo\n");
}

TEST_F(FileWriteTest, FailureLeavesNothingBehind) {
  std::string path = dir_->Join("missing/report.xml");
  Error e = ReplaceFileAtomically(path, "x");
  EXPECT_EQ(e.text(), "open " + path + ": no such file or directory");
  // With a directory as the target, the new file can be written beside it and the failure comes
  // only at the rename. This is the case where there is something to clean up.
  std::string onto_dir = dir_->Join("a-dir");
  std::filesystem::create_directory(onto_dir);
  std::filesystem::create_directory(onto_dir + "/keep");
  e = ReplaceFileAtomically(onto_dir, "x");
  EXPECT_EQ(e.text(), "rename " + onto_dir + ": is a directory");
  EXPECT_EQ(Names(), std::vector<std::string>{"a-dir"});
}

}  // namespace
}  // namespace qel
