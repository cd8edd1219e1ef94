// qel-gate over HTTPS: the built program and real curl against a sandbox that serves a
// certificate of the test's own authority, made at run time, trusted through --cacert or curl's
// environment.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/gate-e2e.h"
#include "testing/lines.h"

namespace qel::gate {
namespace {

using Vars = std::map<std::string, std::string>;

// Which authority curl trusts, and how: --cacert wins over the whole environment, CURL_CA_BUNDLE
// over SSL_CERT_FILE and SSL_CERT_DIR, which otherwise both count. Each case clears the variables
// it does not set.
TEST_F(GateTlsE2ETest, CacertOrTheEnvironmentChoosesWhomCurlTrusts) {
  ASSERT_NO_FATAL_FAILURE(StartHttps({"--run-seconds", "0"}));
  Expected<std::string> hashed = ca_->HashedDir();
  ASSERT_TRUE(hashed) << hashed.error().text();
  const std::string ours = ca_->cert(), theirs = other_->cert();
  struct Case {
    std::string name;
    Vars vars;
    std::vector<std::string> flags;
    bool passes;
  } cases[] = {
      {"--cacert", {}, {"--cacert", ours}, true},
      {"--cacert over every variable",
       {{"CURL_CA_BUNDLE", theirs}, {"SSL_CERT_FILE", theirs}},
       {"--cacert", ours},
       true},
      {"--cacert alone: the environment's authority is not added",
       {{"CURL_CA_BUNDLE", ours}},
       {"--cacert", theirs},
       false},
      {"CURL_CA_BUNDLE", {{"CURL_CA_BUNDLE", ours}}, {}, true},
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", ours}}, {}, true},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", *hashed}}, {}, true},
      {"SSL_CERT_FILE and SSL_CERT_DIR both count",
       {{"SSL_CERT_FILE", theirs}, {"SSL_CERT_DIR", *hashed}},
       {},
       true},
      {"CURL_CA_BUNDLE over SSL_CERT_FILE",
       {{"CURL_CA_BUNDLE", theirs}, {"SSL_CERT_FILE", ours}},
       {},
       false},
      {"CURL_CA_BUNDLE over SSL_CERT_DIR",
       {{"CURL_CA_BUNDLE", theirs}, {"SSL_CERT_DIR", *hashed}},
       {},
       false},
  };
  for (const Case& c : cases) {
    auto r = Gate(Launch("demo-complete", c.flags), NetworkEnv(c.vars));
    EXPECT_EQ(r.exit_code, c.passes ? 0 : 2) << c.name << "\n" << r.err;
    if (c.passes) {
      EXPECT_NE(r.err.find("qel-gate: PASSED: run "), std::string::npos) << c.name << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err,
                "qel-gate: error: the launch failed: the service's certificate is not signed by "
                "an authority curl trusts (curl: (60) SSL certificate problem: unable to get "
                "local issuer certificate); give --cacert FILE with the certificate of the "
                "authority that signed it\n")
          << c.name;
    }
  }
}

// A certificate curl cannot verify says what failed, in one line, and ends the wait at once: a
// poll meets it as a launch does, long before --timeout, and it is never tried again.
TEST_F(GateTlsE2ETest, CertificateFaultsSayWhatFailedAndEndTheWaitAtOnce) {
  struct Case {
    std::string name;
    testutil::IssueOptions cert;
    std::string trusted;  // "ours" or "theirs"
    std::string text;
  } cases[] = {
      {"unknown authority",
       {},
       "theirs",
       "the service's certificate is not signed by an authority curl trusts (curl: (60) SSL "
       "certificate problem: unable to get local issuer certificate); give --cacert FILE with "
       "the certificate of the authority that signed it"},
      {"another host's",
       {.hosts = {"other.example"}},
       "ours",
       "the service's certificate is not for the host --server names (curl: (60) SSL: no "
       "alternative certificate subject name matches target host name '127.0.0.1'); give "
       "--server a host name the certificate names (--cacert does not help)"},
      {"expired",
       {.days = -1},
       "ours",
       "the service's certificate has expired (curl: (60) SSL certificate problem: certificate "
       "has expired); the service must renew it, or this machine's clock is wrong (--cacert does "
       "not help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartHttps({}, c.cert));
    const std::string trusted = c.trusted == "ours" ? ca_->cert() : other_->cert();
    std::vector<std::string> args = Target();
    args.insert(args.end(), {"--delay", "1", "--timeout", "20", "--cacert", trusted});
    std::vector<std::string> launch = args, follow = args;
    launch.insert(launch.end(), {"--workflow-id", "demo-complete"});
    follow.insert(follow.end(), {"--notify-id", "n-1"});
    auto launched = Gate(launch, NetworkEnv({}));
    EXPECT_EQ(launched.exit_code, 2);
    EXPECT_EQ(launched.err, "qel-gate: error: the launch failed: " + c.text + "\n");
    auto followed = Gate(follow, NetworkEnv({}));
    EXPECT_EQ(followed.exit_code, 2);
    EXPECT_EQ(followed.err,
              "qel-gate: following run n-1\nqel-gate: error: the poll failed: " + c.text + "\n");
    EXPECT_TRUE(sandbox_->log_lines().empty());  // no request got through
  }
}

// A TLS handshake that fails (here against a server that speaks plain HTTP, exit 35) may well
// succeed later: it is told and tried again until --timeout.
TEST_F(GateTlsE2ETest, AFailedHandshakeIsTransient) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> args = {"--server",     "https" + sandbox_->url().substr(4),
                                   "--account-id", "sandbox-account",
                                   "--project-id", "sandbox-project",
                                   "--notify-id",  "n-1",
                                   "--delay",      "1",
                                   "--jitter",     "0",
                                   "--timeout",    "3"};
  auto r = Gate(args, NetworkEnv({}));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_GE(testutil::Occurrences(r.err, ": poll failed: curl: (35) "), 2u) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "qel-gate: error: the service never listed run n-1 within the timeout of 3 s\n"))
      << r.err;
}

}  // namespace
}  // namespace qel::gate
