// qel-gate over HTTPS: the built program and real curl against a sandbox that serves a
// certificate of the test's own authority, made at run time, trusted through --cacert or curl's
// environment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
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

// A listener on 127.0.0.1 that reads what a client sends first, then closes the connection: a
// TLS handshake cut halfway. It stops with the test.
class CuttingListener {
 public:
  CuttingListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([fd = fd_] {
      for (;;) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;  // the listener was shut down
        char hello[64];
        (void)::recv(c, hello, sizeof hello, 0);
        ::close(c);
      }
    });
  }
  ~CuttingListener() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A TLS handshake that is cut (exit 35) may well succeed later: it is told and tried again until
// --timeout. One with a server that speaks plain HTTP on that port (exit 35 too, "wrong version
// number") will not: it ends the gate at once, saying what to fix.
TEST_F(GateTlsE2ETest, ACutHandshakeIsTriedAgainAPlainServerIsNot) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CuttingListener cutting;
  ASSERT_NE(cutting.port(), 0);
  auto args = [](const std::string& server) {
    return std::vector<std::string>{"--server",     server,          "--account-id",
                                    "sandbox-account", "--project-id", "sandbox-project",
                                    "--notify-id",  "n-1",           "--delay",
                                    "1",            "--jitter",      "0",
                                    "--timeout",    "3"};
  };

  auto cut = Gate(args("https://127.0.0.1:" + std::to_string(cutting.port()) + "/q"),
                  NetworkEnv({}));
  EXPECT_EQ(cut.exit_code, 2) << cut.err;
  EXPECT_GE(testutil::Occurrences(cut.err, ": poll failed: curl: (35) "), 2u) << cut.err;
  EXPECT_NE(cut.err.find("qel-gate: error: no poll of run n-1 reached the service within the "
                         "timeout of 3 s; the last failed: curl: (35) "),
            std::string::npos)
      << cut.err;

  auto plain = Gate(args("https" + sandbox_->url().substr(4)), NetworkEnv({}));
  EXPECT_EQ(plain.exit_code, 2) << plain.err;
  EXPECT_EQ(testutil::Occurrences(plain.err, "curl: (35)"), 1u) << plain.err;
  EXPECT_NE(plain.err.find("qel-gate: error: the poll failed: the TLS handshake with the service "
                           "failed (curl: (35) "),
            std::string::npos)
      << plain.err;
  EXPECT_TRUE(plain.err.ends_with("); check that --server names the port of its HTTPS (http:// "
                                  "for a plain server), and that the server speaks a TLS version "
                                  "curl speaks\n"))
      << plain.err;
}

}  // namespace
}  // namespace qel::gate
