#include "testing/sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "testing/subprocess.h"

namespace qel::testutil {
namespace {

using nlohmann::json;

TEST(SandboxFixtureTest, StartsReadyAndStopsCleanly) {
  Expected<Sandbox> s = Sandbox::Start();
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_TRUE(std::regex_match(
      s->url(), std::regex(R"(http://127\.0\.0\.1:[0-9]+/gateway/chaos/manager/api/query)")))
      << s->url();
  EXPECT_EQ(s->origin(), "http://127.0.0.1:" + std::to_string(s->port()));
  EXPECT_GT(s->port(), 0);
  EXPECT_TRUE(s->log_lines().empty());

  // Ready as soon as Start returns: the very first request is answered.
  Expected<RunOutput> r = RunBash("curl -s -o /dev/null -w '%{http_code}' '" + s->url() +
                                  "?accountIdentifier=sandbox-account' -H 'x-api-key: " +
                                  std::string(sandbox::kDefaultApiKey) + "' --data '{}'");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "200");
  ASSERT_EQ(s->log_lines().size(), 1u);

  std::string dir = s->dir().path();
  pid_t pid = s->pid();
  EXPECT_EQ(s->Stop(), 0);
  EXPECT_FALSE(s->Stop());  // already stopped
  EXPECT_EQ(s->pid(), -1);
  EXPECT_EQ(::kill(pid, 0), -1);              // gone and reaped
  EXPECT_TRUE(std::filesystem::exists(dir));  // the folder lasts as long as the object
}

TEST(SandboxFixtureTest, ExtraArgumentsWin) {
  Expected<Sandbox> s = Sandbox::Start({"--api-key", "other", "--lifetime", "0"});
  ASSERT_TRUE(s) << s.error().text();
  Expected<RunOutput> r = RunBash("curl -s -o /dev/null -w '%{http_code}' '" + s->url() +
                                  "?accountIdentifier=sandbox-account' -H 'x-api-key: other' "
                                  "--data '{}'");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "200");
}

TEST(SandboxFixtureTest, ReportsAProgramThatWillNotStart) {
  Expected<Sandbox> s = Sandbox::Start({"--fault", "sometimes"});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("printed no URL"), std::string::npos) << s.error().text();
  EXPECT_NE(s.error().text().find("exit status 2"), std::string::npos) << s.error().text();
}

TEST(SandboxFixtureTest, MovingKeepsOneOwner) {
  Expected<Sandbox> s = Sandbox::Start();
  ASSERT_TRUE(s) << s.error().text();
  pid_t pid = s->pid();
  Sandbox moved(std::move(*s));
  EXPECT_EQ(moved.pid(), pid);
  EXPECT_FALSE(s->Stop());  // the moved-from object owns nothing
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_EQ(moved.Stop(), 0);
}

TEST(SandboxFixtureTest, LogLinesKeepWhatIsNotJson) {
  Expected<Sandbox> s = Sandbox::Start();
  ASSERT_TRUE(s) << s.error().text();
  std::ofstream(s->log_path(), std::ios::app)
      << R"({"headers":[{"name":"X-Key","value":"?","value_b64":"/w=="}],"body_b64":"YQ=="})"
      << "\nnot json\n";
  std::vector<json> lines = s->log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(LoggedHeader(lines[0], "x-key"), "\xFF");
  EXPECT_EQ(LoggedHeader(lines[0], "x-other"), std::nullopt);
  EXPECT_EQ(LoggedBytes(lines[0], "body"), "a");
  EXPECT_EQ(LoggedBytes(lines[0], "target"), "");
  EXPECT_EQ(lines[1], json("not json"));
}

// The sandbox must not outlive the process that started it, even one that never ran its
// destructors. This process adopts orphans meanwhile, so it can wait for the sandbox it orphans.
TEST(SandboxFixtureTest, DiesWithItsParent) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(report[0]);
    Expected<Sandbox> s = Sandbox::Start();
    pid_t pid = s ? s->pid() : -1;
    std::string dir = s ? s->dir().path() : "";
    (void)!::write(report[1], &pid, sizeof pid);
    (void)!::write(report[1], dir.data(), dir.size());
    ::_exit(0);  // no destructors
  }
  ::close(report[1]);
  pid_t sandbox = -1;
  ASSERT_EQ(::read(report[0], &sandbox, sizeof sandbox), static_cast<ssize_t>(sizeof sandbox));
  std::string dir;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) dir.append(buf, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  ASSERT_GT(sandbox, 0);
  ASSERT_EQ(::waitpid(sandbox, &status, 0), sandbox);  // adopted, and ended by SIGTERM
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  // The folder outlives a parent that skipped its destructors; tidy up after this one.
  ASSERT_TRUE(dir.starts_with("/")) << dir;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qel::testutil
