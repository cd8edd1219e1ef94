// Certificates for tests of HTTPS, made at run time by the openssl program in a private folder:
// a certificate authority of the test's own and the server certificates it signs. No key exists
// before the test runs or after it ends.
//
//   Expected<TestCa> ca = TestCa::Create();
//   Expected<CertFiles> server = ca->Issue("server");  // for 127.0.0.1 and localhost
//   Sandbox::Start({"--tls-cert", server->cert, "--tls-key", server->key});
//   ... curl --cacert ca->cert() ...
#ifndef QEL_TESTING_TLS_H_
#define QEL_TESTING_TLS_H_

#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"
#include "testing/temp-dir.h"

namespace qel::testutil {

// A certificate and its private key, each a PEM file.
struct CertFiles {
  std::string cert{};
  std::string key{};
};

struct IssueOptions {
  // The names the certificate is for: an IPv4 address becomes an IP entry of its subject's
  // alternative names, anything else a DNS entry.
  std::vector<std::string> hosts = {"127.0.0.1", "localhost"};
  // How long it is valid from now; -1 makes one that expired a day ago.
  int days = 1;
};

class TestCa {
 public:
  // Makes a new authority, named `name`, with an EC P-256 key, in a private folder of its own.
  static Expected<TestCa> Create(std::string_view name = "qel test CA");

  // The authority's certificate: a CA bundle that trusts it, for --cacert or CURL_CA_BUNDLE.
  const std::string& cert() const { return cert_; }
  // The private folder; the files Issue makes are there too.
  const TempDir& dir() const { return dir_; }

  // A server certificate, signed by this authority, and its key, as DIR/NAME.pem and
  // DIR/NAME.key.
  Expected<CertFiles> Issue(std::string_view name, const IssueOptions& options = {});

  // A folder that holds the authority's certificate under its hash name, as OpenSSL looks
  // certificates up in a folder (SSL_CERT_DIR, curl --capath).
  Expected<std::string> HashedDir() const;

 private:
  explicit TestCa(TempDir dir) : dir_(std::move(dir)) {}
  TempDir dir_;
  std::string cert_;
  std::string key_;
  int next_serial_ = 1;
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_TLS_H_
