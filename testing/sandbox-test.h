// A test fixture that runs each test in the private folder of its own sandbox.
//
//   class MonitorE2ETest : public testutil::SandboxTest {};
//   TEST_F(MonitorE2ETest, ...) {
//     ASSERT_NO_FATAL_FAILURE(StartSandbox({"--run-seconds", "0"}));
//     ... sandbox_->url() ...
//   }
#ifndef QEL_TESTING_SANDBOX_TEST_H_
#define QEL_TESTING_SANDBOX_TEST_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/sandbox.h"
#include "testing/temp-dir.h"

namespace qel::testutil {

class SandboxTest : public ::testing::Test {
 protected:
  // Starts a sandbox with `args`, stopping the one started before, and makes its folder the
  // working folder until the test ends.
  void StartSandbox(const std::vector<std::string>& args = {}) {
    cwd_.reset();
    sandbox_.reset();
    auto s = Sandbox::Start(args);
    ASSERT_TRUE(s) << s.error().text();
    sandbox_.emplace(std::move(*s));
    cwd_.emplace(sandbox_->dir().path());
  }
  void TearDown() override { cwd_.reset(); }

  std::optional<Sandbox> sandbox_;

 private:
  std::optional<WorkingDir> cwd_;  // declared after sandbox_, so it goes first
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_SANDBOX_TEST_H_
