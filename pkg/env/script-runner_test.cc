/*
 * Runs small scripts through qel::RunScript with real processes and compares the output, the
 * captured stderr, the failure text and the stop signal in the RunResult. The fixture's Run writes
 * the text to script.sh in the temporary folder and hands its path to the fixture's RunScript,
 * which builds an Env around a fresh ProcessSpawner. Tests that need a stop source build their own
 * spawner and call qel::RunScript directly. The Env answers PATH from `path_`, so a test picks
 * which bash is found by changing that field before it runs a script.
 */
#include "pkg/env/script-runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "testing/fake-env.h"
#include "testing/temp-dir.h"

namespace qel::runner {
namespace {

namespace fs = std::filesystem;

// A private working folder holding the scripts. Scripts run for real, with the bash found in
// `path_`, the seam's PATH (the process's own unless a test changes it).
class RunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    Expected<testutil::TempDir> tmp = testutil::TempDir::Create("qel-runner-");
    // A fatal failure here keeps the test body from running, so tests use `dir_` without checking
    // it.
    ASSERT_TRUE(tmp) << tmp.error().text();
    tmp_.emplace(std::move(*tmp));
    dir_ = tmp_->path();
    path_ = ProcessVariable("PATH").value_or("");
  }
  // The seam: real programs started by `spawner`, PATH from path_.
  Env EnvWith(Spawner& spawner) {
    return Env{.out = out_,
               .err = out_,
               .spawner = spawner,
               .sleep = Sleeper(),
               .getenv = [this](std::string_view name) -> std::optional<std::string> {
                 // Read through `this` at the time of the call, so a later change to `path_`
                 // counts.
                 if (name == "PATH") return path_;
                 return std::nullopt;
               },
               .clock = clock_,
               .stopped = StopSignal()};
  }
  RunResult RunScript(std::string_view script, Capture capture) {
    ProcessSpawner spawner;
    return qel::RunScript(EnvWith(spawner), script, capture);
  }
  // Creates missing parent folders, so a name such as bin/bash works, and sets the mode with
  // chmod, which the file-creation mask does not touch. The default 0600 has no execute bit: a
  // script is read by bash, not executed itself.
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0600) {
    std::string path = (dir_ / name).string();
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  RunResult Run(const std::string& script, Capture capture = Capture::kCombined) {
    return RunScript(Write("script.sh", script), capture);
  }

  std::optional<testutil::TempDir> tmp_;
  fs::path dir_;
  std::string path_;
  StringOutput out_;
  testutil::FakeClock clock_;
};

// An empty `want` stands for success. The core limit of 0 keeps SIGSEGV from dumping a core, which
// would add " (core dumped)" to the text.
TEST_F(RunnerTest, ExitStatusAndSignals) {
  struct Case {
    std::string script, want;
  } cases[] = {
      {"exit 0", ""},
      {"exit 3", "exit status 3"},
      {"exit 255", "exit status 255"},
      {"false | cat", "exit status 1"},  // pipefail: a failed curl in front of jq fails the run
      {"ulimit -c 0; kill -KILL $$", "signal: killed"},
      {"ulimit -c 0; kill -TERM $$", "signal: terminated"},
      {"ulimit -c 0; kill -SEGV $$", "signal: segmentation fault"},
      {"ulimit -c 0; kill -INT $$", "signal: interrupt"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.script);
    EXPECT_EQ(r.failure.text(), c.want) << c.script;
    EXPECT_EQ(static_cast<bool>(r.failure), !c.want.empty()) << c.script;
  }
}

TEST_F(RunnerTest, CoreDumpIsNamed) {
  std::ifstream pattern("/proc/sys/kernel/core_pattern");
  std::string first;
  std::getline(pattern, first);
  // With a leading '|' the kernel pipes the core to a program instead of writing a file.
  if (first.empty() || first[0] == '|') GTEST_SKIP() << "cores go to a helper: " << first;
  // A relative core pattern is resolved against the working folder of the crashing process, so the
  // core lands in the temporary folder.
  fs::current_path(dir_);
  RunResult r = Run("ulimit -c unlimited; kill -SEGV $$");
  fs::current_path("/");
  if (r.failure.text() == "signal: segmentation fault") GTEST_SKIP() << "the system wrote no core";
  EXPECT_EQ(r.failure.text(), "signal: segmentation fault (core dumped)");
}

// "three" has no newline, so "four" from the other stream must follow on the same line: this holds
// only if both streams share one ordered channel.
TEST_F(RunnerTest, CombinedCaptureKeepsWriteOrderAndSurvivesFailure) {
  RunResult r = Run("echo one; echo two >&2; printf three; echo four >&2; exit 7");
  EXPECT_EQ(r.output, "one\ntwo\nthreefour\n");
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(r.failure.text(), "exit status 7");
}

TEST_F(RunnerTest, SeparateCaptureSplitsStreams) {
  RunResult r = Run("echo out; echo err >&2; echo out2", Capture::kSeparate);
  EXPECT_EQ(r.output, "out\nout2\n");
  EXPECT_EQ(r.stderr_text, "err\n");
  EXPECT_FALSE(r.failure);
}

TEST_F(RunnerTest, MegabytesOnBothStreamsDoNotDeadlock) {
  // 8388608 bytes (8 MiB) per stream is far more than a pipe holds, so reading one stream to its
  // end before the other would block the script for good. `wait` keeps bash alive until the
  // background half is done.
  const char* script =
      "head -c 8388608 /dev/zero | tr '\\0' o & head -c 8388608 /dev/zero | tr '\\0' e >&2; wait";
  RunResult sep = Run(script, Capture::kSeparate);
  ASSERT_FALSE(sep.failure) << sep.failure.text();
  EXPECT_EQ(sep.output, std::string(8388608, 'o'));
  EXPECT_EQ(sep.stderr_text, std::string(8388608, 'e'));
  RunResult both = Run(script, Capture::kCombined);
  ASSERT_FALSE(both.failure) << both.failure.text();
  // Only the size is compared, 16777216 bytes, because the two writers interleave in no fixed
  // order.
  EXPECT_EQ(both.output.size(), 2u * 8388608);
}

TEST_F(RunnerTest, ChildGetsNullInputAndNoExtraDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(leaked, 0);
  // `cat` ends at once and prints nothing when its input is /dev/null, so the readlink line is the
  // whole output unless the descriptor got through.
  RunResult r = Run("cat; [ -e /proc/$$/fd/" + std::to_string(leaked) +
                    " ] && echo leaked; readlink /proc/$$/fd/0");
  ::close(leaked);
  EXPECT_EQ(r.output, "/dev/null\n");
}

// The path has to be relative to start with a dash, hence the change of folder. Without the "--"
// before it, bash would take "-o" as an option.
TEST_F(RunnerTest, ScriptPathStartingWithDashIsAPath) {
  Write("-o", "echo dashed");
  fs::path old = fs::current_path();
  fs::current_path(dir_);
  RunResult r = RunScript("-o", Capture::kCombined);
  fs::current_path(old);
  EXPECT_EQ(r.output, "dashed\n");
  EXPECT_FALSE(r.failure);
}

TEST_F(RunnerTest, StartsBashWithPipefailAndTheScriptAsOnlyOperand) {
  Write("bin/bash", "#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\"\n", 0755);
  path_ = (dir_ / "bin").string();
  RunResult r = RunScript("my script.sh", Capture::kCombined);
  EXPECT_FALSE(r.failure) << r.failure.text();
  EXPECT_EQ(r.output, "[" + (dir_ / "bin/bash").string() + "][-o][pipefail][--][my script.sh]");
}

// The search rules themselves are process::FindProgram's.
TEST_F(RunnerTest, FindBashLooksForBash) {
  // An empty file with execute bits is enough to be found. The folder listed first holds only sh,
  // so the search has to go on to the second.
  Write("bin/bash", "", 0755);
  Write("other/sh", "", 0755);
  EXPECT_EQ(FindBash((dir_ / "other").string() + ":" + (dir_ / "bin").string()).value_or(""),
            (dir_ / "bin/bash").string());
  Expected<std::string> none = FindBash((dir_ / "other").string());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "exec: \"bash\": executable file not found in $PATH");
}

TEST_F(RunnerTest, NoBashOnPathStartsNothing) {
  Write("marker-script", "touch ran");
  // This folder is never created, so the search for bash comes up empty.
  path_ = (dir_ / "empty").string();
  RunResult r = RunScript((dir_ / "marker-script").string(), Capture::kCombined);
  EXPECT_EQ(r.failure.text(), "exec: \"bash\": executable file not found in $PATH");
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

TEST_F(RunnerTest, AStopSourcePutsTheScriptInAGroupOfItsOwn) {
  Expected<std::unique_ptr<process::StopLatch>> latch = process::StopLatch::Create();
  ASSERT_TRUE(latch);
  // The fifth field of /proc/PID/stat is the process group, and a process leads its group when
  // that equals its own pid.
  const std::string script = "read -r _ _ _ _ pgid _ < /proc/$$/stat; [ $pgid = $$ ] && echo own";
  RunResult plain = Run(script);
  // The failure is not checked here: the comparison is the script's last command, so when it does
  // not hold the script exits with status 1.
  EXPECT_EQ(plain.output, "");  // with no stop source, nothing changes
  ProcessSpawner stoppable(latch->get());
  RunResult watched =
      qel::RunScript(EnvWith(stoppable), Write("script.sh", script), Capture::kCombined);
  EXPECT_FALSE(watched.failure) << watched.failure.text();
  EXPECT_EQ(watched.output, "own\n");
  EXPECT_EQ(watched.stopped_by, 0);
}

// The latch is set before the run begins, so the stop is already pending when the spawner is asked
// to start bash.
TEST_F(RunnerTest, AStopIsAFailureThatNamesTheSignal) {
  Expected<std::unique_ptr<process::StopLatch>> latch = process::StopLatch::Create();
  ASSERT_TRUE(latch);
  (*latch)->Set(SIGTERM);
  ProcessSpawner stoppable(latch->get());
  RunResult r =
      qel::RunScript(EnvWith(stoppable), Write("script.sh", "touch ran"), Capture::kCombined);
  EXPECT_EQ(r.failure.text(), "stopped by signal: terminated");
  EXPECT_EQ(r.stopped_by, SIGTERM);
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

}  // namespace
}  // namespace qel::runner
