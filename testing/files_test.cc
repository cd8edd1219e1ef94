/*
 * Checks the file helpers on real files, a folder and a link: contents come back byte for byte,
 * and failure stays distinct from an empty file.
 */
#include "testing/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/temp-dir-test.h"

namespace qel::testutil {
namespace {

namespace fs = std::filesystem;

class FilesTest : public TempDirTest {};

TEST_F(FilesTest, TellsAnEmptyFileFromOneThatCannotBeRead) {
  ASSERT_TRUE(WriteFile("empty", ""));
  // The explicit length keeps the NUL and what follows it; from the bare literal the string would
  // be just "a".
  ASSERT_TRUE(WriteFile("bytes", std::string("a\0b\n", 4)));
  fs::create_directory("folder");
  EXPECT_EQ(ReadFile("empty"), "");
  EXPECT_EQ(ReadFile("bytes"), std::string("a\0b\n", 4));
  EXPECT_EQ(ReadFile("missing"), std::nullopt);
  // Linux lets a directory be opened for reading and fails only the read, so opening alone proves
  // nothing.
  EXPECT_EQ(ReadFile("folder"), std::nullopt);
  EXPECT_FALSE(WriteFile("folder", "x"));
  EXPECT_FALSE(WriteFile("missing/file", "x"));
  ASSERT_TRUE(WriteFile("bytes", "shorter"));
  EXPECT_EQ(ReadFile("bytes"), "shorter");
}

TEST_F(FilesTest, ModeOfIsTheEntrysOwnBits) {
  ASSERT_TRUE(WriteFile("script", "x"));
  ASSERT_EQ(::chmod("script", 0640), 0);
  fs::create_symlink("script", "link");
  EXPECT_EQ(ModeOf("script"), 0640u);
  EXPECT_EQ(ModeOf("link"), 0777u);  // the link, not its target
  EXPECT_EQ(ModeOf("missing"), std::nullopt);
}

TEST(ReadGoldenTest, ReadsFromTheSourceTree) {
  // An unreadable file becomes "", where the search finds nothing, so the test fails cleanly.
  EXPECT_NE(ReadGolden("testing/files.h").value_or("").find("ReadGolden"), std::string::npos);
  EXPECT_EQ(ReadGolden("testing/no-such-file"), std::nullopt);
}

}  // namespace
}  // namespace qel::testutil
