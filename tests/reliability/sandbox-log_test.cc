// The sandbox's request log is this suite's witness of what reached the service, so it must show
// each request exactly as received (sandbox/request-log.h).
//
// Header values are not shown so yet: the HTTP library under the sandbox (cpp-httplib 0.11)
// percent-decodes every header value but Location while it parses the request, before the
// sandbox sees it, so "x-api-key: %41" is logged, and compared, as "A". The hostile values suite
// checks a key holding "%" at curl's arguments only until this passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/sandbox.h"
#include "tests/reliability/process.h"

namespace qel::reliability {
namespace {

TEST(SandboxLogTest, HeaderValuesAreLoggedAsSent) {
  Expected<testutil::Sandbox> sandbox = testutil::Sandbox::Start();
  ASSERT_TRUE(sandbox) << sandbox.error().text();
  Expected<std::string> curl = FindProgram("curl");
  ASSERT_TRUE(curl) << curl.error().text();
  const std::string key = "%41%2541%zz%";
  Expected<ProcessResult> sent =
      RunProcess({*curl, "-s", "-o", "/dev/null", "--header", "x-api-key: " + key, "--data", "{}",
                  sandbox->url() + "?accountIdentifier=a"});
  ASSERT_TRUE(sent) << sent.error().text();
  ASSERT_EQ(sent->exit_code, 0);
  std::vector<nlohmann::json> lines = sandbox->log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testutil::LoggedHeader(lines[0], "x-api-key"), key);
}

}  // namespace
}  // namespace qel::reliability
