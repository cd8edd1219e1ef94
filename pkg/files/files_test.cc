/*
 * Runs the file writers against real files in a temporary directory, then checks contents,
 * permission bits and error texts. The fixture gives each FileWriteTest case its own directory, so
 * listing it shows stray files as well as expected ones. An Error converts to true when it holds a
 * failure, which is why success is asserted with ASSERT_FALSE. WriteAll is tested apart, on a
 * pipe, and returns a bool with the reason in errno.
 */
#include "pkg/files/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::files {
namespace {

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-file-write-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_->path())) {
      names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<testutil::TempDir> dir_;
};

TEST_F(FileWriteTest, ReplacedAtOnceAndAppended) {
  std::string path = dir_->Join("report.xml");
  mode_t old_mask = ::umask(022);
  ASSERT_FALSE(ReplaceFileAtomically(path, "old"));
  ASSERT_FALSE(ReplaceFileAtomically(path, "new"));
  ::umask(old_mask);
  EXPECT_EQ(testutil::ReadFile(path).value_or(""), "new");
  EXPECT_EQ(testutil::ModeOf(path).value_or(0), 0644u);
  // A temporary file left beside the target would show up here as a second name.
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
  std::string onto_dir = dir_->Join("a-dir");
  std::filesystem::create_directory(onto_dir);
  std::filesystem::create_directory(onto_dir + "/keep");
  // This attempt gets as far as the rename, so the listing below also shows that a late failure
  // leaves no temporary file behind.
  e = ReplaceFileAtomically(onto_dir, "x");
  EXPECT_EQ(e.text(), "rename " + onto_dir + ": is a directory");
  EXPECT_EQ(Names(), std::vector<std::string>{"a-dir"});
}

TEST_F(FileWriteTest, OutputFileModesFollowTheMaskAndStay) {
  std::string path = dir_->Join("out.json");
  // The mask belongs to the whole process, so it is put back right after the write, before an
  // assertion can leave the test. 0666 without the bits of 027 gives 0640.
  mode_t old_mask = ::umask(027);
  Error err = WriteOutputFile(path, "{\"a\":1}");
  ::umask(old_mask);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(testutil::ModeOf(path), 0640);
  // 0604 differs from the mode the file was created with, so a second write that set the mode anew
  // would be noticed.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  ASSERT_FALSE(WriteOutputFile(path, "x"));
  EXPECT_EQ(testutil::ModeOf(path), 0604);
  EXPECT_EQ(testutil::ReadFile(path), "x");
}

TEST_F(FileWriteTest, OverwriteEndsOwnerOnlyWhenAsked) {
  // kOwnerOnly strips the group and other bits and keeps the owner's: 0644 & 0700 is 0600, 0755 &
  // 0700 is 0700. The latter also shows that the 0600 passed below does not decide the mode of an
  // existing file.
  struct Case {
    ExistingMode existing;
    mode_t before, after;
  } cases[] = {{ExistingMode::kKeep, 0644, 0644},
               {ExistingMode::kOwnerOnly, 0644, 0600},
               {ExistingMode::kOwnerOnly, 0755, 0700},
               {ExistingMode::kOwnerOnly, 0700, 0700}};
  std::string path = dir_->Join("s.sh");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << std::oct << c.before);
    // The old content is longer than the new, so bytes left over from a missing truncation would
    // fail the comparison.
    ASSERT_TRUE(testutil::WriteFile(path, std::string(100, 'x')));
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    ASSERT_FALSE(OverwriteFile(path, "new", 0600, c.existing));
    EXPECT_EQ(testutil::ReadFile(path), "new");
    EXPECT_EQ(testutil::ModeOf(path), c.after);
  }
}

TEST_F(FileWriteTest, ErrorsNameCallAndPath) {
  std::filesystem::create_directory(dir_->Join("adir"));
  struct Case {
    std::string name, want;
  } cases[] = {{"adir", "open PATH: is a directory"},
               {"nowhere/s.sh", "open PATH: no such file or directory"}};
  for (const Case& c : cases) {
    std::string path = dir_->Join(c.name);
    std::string want = c.want;
    want.replace(want.find("PATH"), 4, path);
    EXPECT_EQ(WriteOutputFile(path, "x").text(), want);
    EXPECT_EQ(OverwriteFile(path, "x", 0600, ExistingMode::kOwnerOnly).text(), want);
    EXPECT_EQ(AppendToFile(path, "x").text(), want);
  }
}

// Every writer refuses a path with a NUL byte, which would name a shorter path, and writes nothing.
TEST_F(FileWriteTest, PathsWithNulNameNoFile) {
  // The explicit length carries the NUL into the string; built from the literal alone, it would
  // end after "run".
  const std::string path = dir_->Join(std::string("run\0.sh", 6));
  const std::string want = "open " + path + ": invalid argument";
  EXPECT_EQ(CheckPath(path).text(), want);
  EXPECT_FALSE(CheckPath(dir_->Join("run.sh")));
  EXPECT_EQ(WriteOutputFile(path, "x").text(), want);
  EXPECT_EQ(OverwriteFile(path, "x", 0600, ExistingMode::kOwnerOnly).text(), want);
  EXPECT_EQ(ReplaceFileAtomically(path, "x").text(), want);
  EXPECT_EQ(AppendToFile(path, "x").text(), want);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(FileWriteTest, LinesAppendedWholeUnderTheLock) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
  };
  // A last line without its newline is ended first, so the new lines do not join it: the cut off
  // {"x": becomes a line of its own, followed by a and b.
  const Case cases[] = {
      {"missing", std::nullopt, "a\nb\n"},
      {"empty", "", "a\nb\n"},
      {"whole", "x\n", "x\na\nb\n"},
      {"cut off", "{\"x\":", "{\"x\":\na\nb\n"},
  };
  for (const Case& c : cases) {
    std::string path = dir_->Join(std::string(c.name) + ".jsonl");
    if (c.before) {
      ASSERT_TRUE(testutil::WriteFile(path, *c.before));
    }
    ASSERT_FALSE(AppendLinesLocked(path, {"a\n", "b\n"})) << c.name;
    EXPECT_EQ(testutil::ReadFile(path).value_or("?"), c.after) << c.name;
  }
  std::string untouched = dir_->Join("none.jsonl");
  ASSERT_FALSE(AppendLinesLocked(untouched, {}));
  EXPECT_FALSE(std::filesystem::exists(untouched));
  EXPECT_EQ(AppendLinesLocked(dir_->path(), {"a\n"}).text(),
            "open " + dir_->path() + ": is a directory");
}

TEST_F(FileWriteTest, AppendersAtOnceLoseNoLine) {
  std::string path = dir_->Join("history.jsonl");
  std::vector<std::thread> appenders;
  for (int t = 0; t < 4; ++t) {
    appenders.emplace_back([&path, t] {
      for (int i = 0; i < 50; ++i) {
        // Every line repeats one letter, thread 0 writing a and thread 3 writing d, so bytes of
        // two appends mixed in one line fail the comparison below.
        std::string line = std::string(200, static_cast<char>('a' + t)) + "\n";
        ASSERT_FALSE(AppendLinesLocked(path, {line}));
      }
    });
  }
  for (std::thread& a : appenders) a.join();
  std::istringstream in(testutil::ReadFile(path).value_or(""));
  std::map<char, int> counts;
  for (std::string line; std::getline(in, line);) {
    ASSERT_EQ(line, std::string(200, line.front()));
    ++counts[line.front()];
  }
  EXPECT_EQ(counts, (std::map<char, int>{{'a', 50}, {'b', 50}, {'c', 50}, {'d', 50}}));
}

TEST_F(FileWriteTest, FailedAppendTakesTheFileBack) {
  // A child under a file size limit of 1 KiB, with SIGXFSZ ignored: the write past it is short,
  // then fails with EFBIG.
  std::string path = dir_->Join("history.jsonl");
  // Seven bytes without a final newline: taking the file back must also remove the newline that
  // would have ended "two".
  const std::string before = "one\ntwo";
  ASSERT_TRUE(testutil::WriteFile(path, before));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      .rlim_cur = 1024, .rlim_max = 1024
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Seven old bytes and over 2000 new ones cannot fit in 1024, so the append must fail. The
    // child answers by exit status, 2 for the expected text and 0 otherwise, as its assertions
    // would not reach the parent.
    Error err = AppendLinesLocked(path, {"a\n", std::string(2000, 'b') + "\n"});
    ::_exit(err.text() == "write " + path + ": file too large" ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(testutil::ReadFile(path).value_or("?"), before);
}

TEST(WriteAllTest, WritesEverythingToAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string data(1 << 20, 'q');  // more than a pipe holds: many partial writes
  std::string read;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) read.append(buf, static_cast<size_t>(n));
  });
  // EXPECT lets the test go on to the join; returning with the reader still joinable would end the
  // process.
  EXPECT_TRUE(WriteAll(fds[1], data));
  ::close(fds[1]);
  // The reader sees the end of the data only once the write end is closed, so the close has to
  // come before this join.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(read, data);
  EXPECT_FALSE(WriteAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace qel::files
