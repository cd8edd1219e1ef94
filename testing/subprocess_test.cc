/*
 * Runs real commands through RunBash and RunProgram and checks exit code, signal, output and error
 * texts. The bash tests cover the options and large data; the RunProgram tests cover literal
 * arguments and programs that cannot start. Where a test needs a program's full path, it asks
 * FindProgram, since the place differs between machines.
 */
#include "testing/subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "pkg/process/process.h"
#include "testing/temp-dir.h"

namespace qel::testutil {
namespace {

TEST(RunBashTest, CapturesStreamsAndStatus) {
  // The NUL case gives its length, 3, because a string built from the bare literal would end at
  // the NUL and hold only "a". In the kill case $0 prints "bash", the argv[0] that RunBash passes,
  // and the signal leaves exit_code at -1.
  struct Case {
    std::string command;
    int exit_code, signal;
    std::string out, err;
  } cases[] = {
      {"echo out; echo err >&2", 0, 0, "out\n", "err\n"},
      {"printf 'a\\0b'; exit 3", 3, 0, std::string("a\0b", 3), ""},
      {"echo $0; kill -TERM $$", -1, SIGTERM, "bash\n", ""},
      // Only the three standard descriptors are open in bash; 3 is the listing's own.
      {"for fd in /proc/$$/fd/*; do echo ${fd##*/}; done", 0, 0, "0\n1\n2\n3\n", ""},
      {"no-such-command-qel", 127, 0, "", "bash: line 1: no-such-command-qel: command not found\n"},
  };
  for (const Case& c : cases) {
    Expected<RunOutput> r = RunBash(c.command);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->exit_code, c.exit_code) << c.command;
    EXPECT_EQ(r->signal, c.signal) << c.command;
    EXPECT_EQ(r->out, c.out) << c.command;
    EXPECT_EQ(r->err, c.err) << c.command;
  }
}

TEST(RunBashTest, HonoursWorkingDirectoryEnvironmentAndInput) {
  Expected<TempDir> dir = TempDir::Create();
  ASSERT_TRUE(dir);
  RunOptions options{.cwd = dir->path(),
                     .env = {{"QEL_RUN_TEST", "a b"}, {"HOME", "/nowhere"}},
                     .input = "line one\nline two\n"};
  Expected<RunOutput> r = RunBash(
      "pwd; echo \"$QEL_RUN_TEST|$HOME\"; cat; [ -n \"$PATH\" ] && echo path-kept", options);
  ASSERT_TRUE(r) << r.error().text();
  // canonical() because bash prints the folder with links resolved, which differs from path() when
  // the temporary folder lies behind a symbolic link.
  EXPECT_EQ(r->out, std::filesystem::canonical(dir->path()).string() +
                        "\na b|/nowhere\nline one\nline two\npath-kept\n");
}

TEST(RunBashTest, LargeOutputOnBothStreamsAndUnreadInputDoNotStall) {
  // One MiB of input that head never reads, plus a million bytes on each stream, is more than a
  // pipe usually holds, so serving them strictly one after another would block.
  std::string input(1 << 20, 'i');
  Expected<RunOutput> r = RunBash("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2",
                                  {.cwd = "", .env = {}, .input = input});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out.size(), 1000000u);
  EXPECT_EQ(r->err.size(), 1000000u);
}

TEST(RunBashTest, ReportsAWorkingDirectoryThatIsNotThere) {
  const char* path = std::getenv("PATH");
  Expected<std::string> bash = process::FindProgram("bash", path ? path : "");
  ASSERT_TRUE(bash) << bash.error().text();
  Expected<RunOutput> r = RunBash("true", {.cwd = "/no/such/dir", .env = {}, .input = ""});
  ASSERT_FALSE(r);
  // The text names bash although bash was found above; the missing thing is the working folder.
  EXPECT_EQ(r.error().text(), "cannot start bash (" + *bash + "): no such file or directory");
}

TEST(RunProgramTest, PassesArgumentsAsGivenWithNoShell) {
  const char* path = std::getenv("PATH");
  Expected<std::string> printf_path = process::FindProgram("printf", path ? path : "");
  ASSERT_TRUE(printf_path) << printf_path.error().text();
  // printf reuses its format for each further argument, so "[%s]" prints four bracketed values; a
  // shell would have expanded $HOME and *.
  Expected<RunOutput> r = RunProgram({*printf_path, "[%s]", "$HOME", "a b", "'", "*"});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->out, "[$HOME][a b]['][*]");
  EXPECT_EQ(r->exit_code, 0);
}

TEST(RunProgramTest, ReportsWhatCannotStart) {
  Expected<RunOutput> missing = RunProgram({"/no/such/program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "cannot start /no/such/program: no such file or directory");
  Expected<RunOutput> none = RunProgram({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "no program given");
}

}  // namespace
}  // namespace qel::testutil
