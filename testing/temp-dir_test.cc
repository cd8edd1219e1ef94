/*
 * Checks on the real file system that a TempDir is private, has one owner at a time and disappears
 * with its contents, and that a failed Create explains itself. Folders are destroyed by leaving a
 * scope or handed over by a move, then looked up again through a path string saved beforehand.
 */
#include "testing/temp-dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace qel::testutil {
namespace {

namespace fs = std::filesystem;

TEST(TempDirTest, IsPrivateAndGoesAwayWithEverythingInIt) {
  // Plays the folder that cleanup must not touch; "kept" would vanish if removal went through the
  // link made below.
  Expected<TempDir> outside = TempDir::Create();
  ASSERT_TRUE(outside) << outside.error().text();
  std::ofstream(outside->Join("kept")) << "x";
  std::string path;
  {
    Expected<TempDir> dir = TempDir::Create("qel-tempdir-test-");
    ASSERT_TRUE(dir) << dir.error().text();
    path = dir->path();
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("qel-tempdir-test-"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(dir->Join("a"), path + "/a");

    // What a test may leave behind: nested files, a locked folder, a link to another folder.
    fs::create_directories(dir->Join("sub/deeper"));
    std::ofstream(dir->Join("sub/deeper/file")) << "x";
    fs::create_directory(dir->Join("locked"));
    std::ofstream(dir->Join("locked/file")) << "x";
    // With no permissions an ordinary user cannot list or empty this folder, so removing it takes
    // the OpenUp retry.
    fs::permissions(dir->Join("locked"), fs::perms::none);
    fs::create_directory_symlink(outside->path(), dir->Join("link"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(outside->Join("kept")));  // the link was removed, not followed
}

TEST(TempDirTest, MovingHandsOverTheFolder) {
  Expected<TempDir> a = TempDir::Create();
  Expected<TempDir> b = TempDir::Create();
  ASSERT_TRUE(a && b);
  std::string a_path = a->path(), b_path = b->path();
  *b = std::move(*a);  // b's own folder goes, a's folder is b's now
  EXPECT_FALSE(fs::exists(b_path));
  EXPECT_EQ(b->path(), a_path);
  EXPECT_TRUE(fs::exists(a_path));
  TempDir c(std::move(*b));
  EXPECT_EQ(c.path(), a_path);
  // An empty path means c is the sole owner, so b's destructor removes nothing.
  EXPECT_EQ(b->path(), "");
}

TEST(TempDirTest, ReportsAnUnusableParent) {
  Expected<TempDir> parent = TempDir::Create();
  ASSERT_TRUE(parent);
  std::string tmpdir = parent->Join("missing");
  const char* old = ::getenv("TMPDIR");
  // Copied, since the setenv below may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
  Expected<TempDir> dir = TempDir::Create("x-");
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // Checked only after TMPDIR is restored, because a failed ASSERT returns at once and would leave
  // the bad value to later tests.
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().text(), "mkdtemp " + tmpdir + "/x-XXXXXX: no such file or directory");
}

}  // namespace
}  // namespace qel::testutil
