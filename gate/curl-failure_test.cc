#include "gate/curl-failure.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::gate {
namespace {

// What curl 7.88 writes after a certificate it could not verify.
constexpr std::string_view kAdvice =
    "More details here: https://curl.se/docs/sslcerts.html\n\n"
    "curl failed to verify the legitimacy of the server and therefore could not\n"
    "establish a secure connection to it. To learn more about this situation and\n"
    "how to fix it, please visit the web page mentioned above.\n";

TEST(CurlFailureTest, EachFailureIsCurlsOwnLineAndWhatItMeans) {
  const std::string trust =
      "give --cacert FILE with the certificate of the authority that signed it";
  struct Case {
    std::string name;
    int exit_code;
    std::string err;
    bool transient;
    std::string text;
  } cases[] = {
      {"unknown authority", 60,
       "curl: (60) SSL certificate problem: unable to get local issuer certificate\n" +
           std::string(kAdvice),
       false,
       "the service's certificate is not signed by an authority curl trusts (curl: (60) SSL "
       "certificate problem: unable to get local issuer certificate); " +
           trust},
      {"self-signed", 60,
       "curl: (60) SSL certificate problem: self-signed certificate\n" + std::string(kAdvice),
       false,
       "the service's certificate is not signed by an authority curl trusts (curl: (60) SSL "
       "certificate problem: self-signed certificate); " +
           trust},
      {"wrong host name", 60,
       "curl: (60) SSL: no alternative certificate subject name matches target host name "
       "'127.0.0.1'\n" +
           std::string(kAdvice),
       false,
       "the service's certificate is not for the host --server names (curl: (60) SSL: no "
       "alternative certificate subject name matches target host name '127.0.0.1'); give "
       "--server a host name the certificate names (--cacert does not help)"},
      {"expired", 60,
       "curl: (60) SSL certificate problem: certificate has expired\n" + std::string(kAdvice),
       false,
       "the service's certificate has expired (curl: (60) SSL certificate problem: certificate "
       "has expired); the service must renew it, or this machine's clock is wrong (--cacert "
       "does not help)"},
      {"not valid yet", 60,
       "curl: (60) SSL certificate problem: certificate is not yet valid\n" + std::string(kAdvice),
       false,
       "the service's certificate is not valid yet (curl: (60) SSL certificate problem: "
       "certificate is not yet valid); this machine's clock is wrong, or the certificate was "
       "dated ahead (--cacert does not help)"},
      {"any other certificate problem", 60,
       "curl: (60) SSL certificate problem: certificate revoked\n", false,
       "curl could not verify the service's certificate (curl: (60) SSL certificate problem: "
       "certificate revoked); check it, or " +
           trust},
      {"unreadable CA bundle", 77, "curl: (77) error setting certificate file: /none\n", false,
       "curl: (77) error setting certificate file: /none; the CA bundle comes from --cacert, "
       "else CURL_CA_BUNDLE, else SSL_CERT_FILE and SSL_CERT_DIR"},
      {"cut handshake", 35,
       "curl: (35) OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:8443 \n", true,
       "curl: (35) OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:8443"},
      {"proxy down", 7,
       "curl: (7) Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server\n",
       true,
       "curl: (7) Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"},
      {"proxy refuses the tunnel", 56, "curl: (56) CONNECT tunnel failed, response 403\n", false,
       "the proxy refused to reach the service (curl: (56) CONNECT tunnel failed, response 403); "
       "ask for the service's host to be allowed through the proxy, or set NO_PROXY to reach it "
       "directly"},
      {"proxy wants credentials", 56, "curl: (56) CONNECT tunnel failed, response 407\n", false,
       "the proxy refused its credentials (curl: (56) CONNECT tunnel failed, response 407); give "
       "the proxy's user and password in HTTPS_PROXY (http://USER:PASSWORD@HOST:PORT)"},
      {"proxy timed out", 56, "curl: (56) CONNECT tunnel failed, response 408\n", true,
       "curl: (56) CONNECT tunnel failed, response 408"},
      {"proxy overloaded", 56, "curl: (56) CONNECT tunnel failed, response 503\n", true,
       "curl: (56) CONNECT tunnel failed, response 503"},
      {"connection reset", 56, "curl: (56) Recv failure: Connection reset by peer\n", true,
       "curl: (56) Recv failure: Connection reset by peer"},
      {"https to a plain server", 35,
       "curl: (35) error:0A00010B:SSL routines::wrong version number\n", false,
       "the TLS handshake with the service failed (curl: (35) error:0A00010B:SSL routines::wrong "
       "version number); check that --server names the port of its HTTPS (http:// for a plain "
       "server), and that the server speaks a TLS version curl speaks"},
      {"warnings before curl's line", 6,
       "Warning: something\r\ncurl: (6) Could not resolve host: x\r\n\nmore advice\n", true,
       "curl: (6) Could not resolve host: x"},
      {"no line of curl's own", 3, "first\nlast words  \n\n", false, "last words"},
      {"nothing said", 1, "\n \n", false, "curl: exit status 1"},
      {"a control character", 3, "curl: (3) bad \x1B[2J URL\n", false,
       "curl: (3) bad \xEF\xBF\xBD[2J URL"},
  };
  for (const Case& c : cases) {
    CurlFailure f = ReadCurlFailure(c.exit_code, c.err);
    EXPECT_EQ(f.transient, c.transient) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
  }
}

}  // namespace
}  // namespace qel::gate
