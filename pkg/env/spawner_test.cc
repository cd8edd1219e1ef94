/*
 * Checks ProcessSpawner with real bash children that report which process group they are in. Each
 * child leaves a mark in a shared folder and waits for a second mark, so a batch succeeds only if
 * its two programs overlap in time. The same marks show, by their absence, that nothing was
 * started after a stop.
 */
#include "pkg/env/spawner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp-dir.h"

namespace qel {
namespace {

// Falls back to /bin/bash when PATH is unset or has no bash in it.
std::string Bash() {
  const char* path = std::getenv("PATH");
  return process::FindProgram("bash", path ? path : "").value_or("/bin/bash");
}

// Marks its arrival in folder $2, waits (a minute at most, else exit status 100) until two have
// arrived, and prints whether it leads a process group of its own.
process::Command MeetingCommand(const std::string& dir, int n, bool own_group) {
  // The loop makes 3000 tries 0.02 seconds apart, about 60 seconds. "child" fills $0, so that `n`
  // becomes $1 and `dir` becomes $2.
  return {.program = Bash(),
          .argv = {"bash", "-c",
                   R"sh(shopt -s nullglob; touch "$2/$1"
for ((t = 0; t < 3000; t++)); do f=("$2"/*); ((${#f[@]} >= 2)) && break; sleep 0.02; done
((${#f[@]} >= 2)) || exit 100
read -r _ _ _ _ pgid _ </proc/$$/stat; [[ $pgid == $$ ]] && echo own || echo shared)sh",
                   "child", std::to_string(n), dir},
          .own_group = own_group};
}

TEST(ProcessSpawnerTest, RunAllRunsAtOnceEachInAGroupAsRunPutsIt) {
  Expected<std::unique_ptr<process::StopLatch>> latch = process::StopLatch::Create();
  ASSERT_TRUE(latch);
  struct Case {
    std::string name;
    const process::StopSource* stop;
    bool own_group;
    std::string want;
  } cases[] = {
      {"no stop source, no group asked", nullptr, false, "shared\n"},
      {"no stop source, a group asked", nullptr, true, "own\n"},
      {"a stop source", latch->get(), false, "own\n"},
      {"a stop source, a group asked", latch->get(), true, "own\n"},
  };
  for (const Case& c : cases) {
    ProcessSpawner spawner(c.stop);
    // A fresh folder for each case, so marks from an earlier case do not count as arrivals.
    Expected<testutil::TempDir> dir = testutil::TempDir::Create();
    ASSERT_TRUE(dir);
    // Run alone meets no one: it is told it has already met the other.
    ASSERT_TRUE(std::filesystem::create_directory(dir->Join("met")));
    ASSERT_TRUE(std::filesystem::create_directory(dir->Join("pair")));
    // Creates an empty file that counts as the first arrival; the lone child's own mark "0" is the
    // second.
    std::ofstream(dir->Join("met/other"));
    Expected<process::Result> alone = spawner.Run(MeetingCommand(dir->Join("met"), 0, c.own_group));
    ASSERT_TRUE(alone) << c.name << ": " << alone.error().text();
    EXPECT_EQ(alone->out, c.want) << c.name;

    const process::Command pair[] = {MeetingCommand(dir->Join("pair"), 0, c.own_group),
                                     MeetingCommand(dir->Join("pair"), 1, c.own_group)};
    // The limit must be at least 2 here: with 1, the first child would wait out its minute alone
    // and exit with status 100.
    std::vector<Expected<process::Result>> results = spawner.RunAll(pair, 2);
    ASSERT_EQ(results.size(), 2u) << c.name;
    for (const Expected<process::Result>& r : results) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().text();
      EXPECT_EQ(r->status.exit_code, 0) << c.name << ": " << r->err;
      EXPECT_EQ(r->out, c.want) << c.name;
    }
  }
}

TEST(ProcessSpawnerTest, RunAllAfterAStopStartsNothing) {
  Expected<std::unique_ptr<process::StopLatch>> latch = process::StopLatch::Create();
  ASSERT_TRUE(latch);
  (*latch)->Set(SIGTERM);
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  ProcessSpawner spawner(latch->get());
  // One command asks for a group and the other does not, so RunAll takes the branch that copies
  // the commands and sets the flag.
  const process::Command commands[] = {MeetingCommand(dir->path(), 0, false),
                                       MeetingCommand(dir->path(), 1, true)};
  std::vector<Expected<process::Result>> results = spawner.RunAll(commands, 2);
  ASSERT_EQ(results.size(), 2u);
  for (const Expected<process::Result>& r : results) {
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->stopped_by, SIGTERM);
  }
  // A child touches its mark before anything else, so an empty folder means that neither ran.
  EXPECT_TRUE(std::filesystem::is_empty(dir->path()));
}

}  // namespace
}  // namespace qel
