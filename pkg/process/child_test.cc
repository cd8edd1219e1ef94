/*
 * Runs real bash children through Child and checks that a signal ends one, that its status can be
 * taken once, and that leaving scope kills and reaps one still running.
 */
#include "pkg/process/child.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "pkg/process/process.h"

namespace qel::process {
namespace {

std::string Bash() {
  const char* path = std::getenv("PATH");
  return FindProgram("bash", path ? path : "").value_or("/bin/bash");
}

// True when this process has no child left to wait for.
bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(ChildTest, StartSignalAndWait) {
  Expected<Child> child = Child::Start({.program = Bash(),
                                        .argv = {"bash", "-c", "echo ready; exec sleep 30"},
                                        .capture = Capture::kOutputOnly});
  ASSERT_TRUE(child) << child.error().text();
  char line[6] = {};
  // The line shows that the script is running before it is signalled. Its exec keeps everything in
  // one process, so SIGTERM leaves no sleep behind.
  ASSERT_EQ(::read(child->out().get(), line, sizeof line), 6);
  EXPECT_EQ(std::string(line, 6), "ready\n");
  EXPECT_EQ(child->Exited(), false);
  EXPECT_FALSE(child->Signal(SIGTERM));
  Expected<Status> status = child->Wait();
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_FALSE(child->Wait());  // once only
  EXPECT_EQ(child->Signal(SIGTERM).text(), "no running program to signal");
}

TEST(ChildTest, DestroyingOneNotWaitedForKillsIt) {
  pid_t pid;
  {
    Expected<Child> child = Child::Start({.program = Bash(), .argv = {"bash", "-c", "sleep 30"}});
    ASSERT_TRUE(child) << child.error().text();
    pid = child->pid();
    Child moved = std::move(*child);
    EXPECT_EQ(moved.pid(), pid);
    EXPECT_EQ(child->pid(), -1);
  }
  // Signal 0 only checks that the process exists; a program killed but not yet reaped would still
  // count as existing.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace qel::process
