#include "gate/curl-failure.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "gate/format.h"

namespace qel::gate {
namespace {

// curl's exit statuses after which the same request may well succeed later.
constexpr int kTransientExits[] = {5, 6, 7, 16, 18, 28, 35, 52, 55, 56, 92};

constexpr int kPeerFailedVerification = 60;
constexpr int kCaBundleUnreadable = 77;

// A certificate that could not be verified, told apart by the words of curl's message.
struct CertificateProblem {
  std::vector<std::string_view> words;  // any of them in curl's line
  std::string_view what;
  std::string_view fix;
};

const CertificateProblem kCertificateProblems[] = {
    {{"certificate has expired"},
     "the service's certificate has expired",
     "the service must renew it, or this machine's clock is wrong (--cacert does not help)"},
    {{"not yet valid"},
     "the service's certificate is not valid yet",
     "this machine's clock is wrong, or the certificate was dated ahead (--cacert does not "
     "help)"},
    {{"target host name"},
     "the service's certificate is not for the host --server names",
     "give --server a host name the certificate names (--cacert does not help)"},
    {{"issuer certificate", "self-signed", "self signed", "verify the first certificate"},
     "the service's certificate is not signed by an authority curl trusts",
     "give --cacert FILE with the certificate of the authority that signed it"},
};

// A failure under a transient exit that curl's message shows will not mend by itself: a proxy
// that refuses the tunnel for the request (a 4xx answer to CONNECT, but 408 and 429), and a TLS
// handshake with a server that does not speak TLS on that port or no version curl speaks.
struct LastingFailure {
  int exit_code;
  std::vector<std::string_view> words;  // any of them in curl's line
  std::string_view what;
  std::string_view fix;
};

const LastingFailure kLastingFailures[] = {
    {56,
     {"CONNECT tunnel failed, response 401", "CONNECT tunnel failed, response 407"},
     "the proxy refused its credentials",
     "give the proxy's user and password in HTTPS_PROXY (http://USER:PASSWORD@HOST:PORT)"},
    {56,
     {"CONNECT tunnel failed, response 4"},
     "the proxy refused to reach the service",
     "ask for the service's host to be allowed through the proxy, or set NO_PROXY to reach it "
     "directly"},
    {35,
     {"wrong version number", "packet length too long", "unsupported protocol"},
     "the TLS handshake with the service failed",
     "check that --server names the port of its HTTPS (http:// for a plain server), and that "
     "the server speaks a TLS version curl speaks"},
};

// The lasting failure `line` of a curl that ended with `exit_code` tells, or nothing.
const LastingFailure* LastingFailureOf(int exit_code, std::string_view line) {
  for (const LastingFailure& f : kLastingFailures) {
    if (f.exit_code != exit_code) continue;
    for (std::string_view w : f.words) {
      if (w.ends_with("response 4")) {
        // Any 4xx but 408 (the proxy timed out) and 429 (too many requests): those mend.
        size_t at = line.find(w);
        if (at == std::string_view::npos) continue;
        std::string_view code = line.substr(at + w.size() - 1, 3);
        if (code == "408" || code == "429") continue;
        return &f;
      }
      if (line.find(w) != std::string_view::npos) return &f;
    }
  }
  return nullptr;
}

// Why any other certificate could not be verified.
constexpr CertificateProblem kOtherCertificateProblem = {
    {},
    "curl could not verify the service's certificate",
    "check it, or give --cacert FILE with the certificate of the authority that signed it"};

// The last line of `err` that starts with "curl: (", else the last one that holds anything.
std::string_view CurlLine(std::string_view err) {
  std::string_view last;
  std::string_view own;
  while (!err.empty()) {
    size_t nl = err.find('\n');
    std::string_view line = err.substr(0, nl);
    err = nl == std::string_view::npos ? std::string_view() : err.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    last = line;
    if (line.starts_with("curl: (")) own = line;
  }
  return own.empty() ? last : own;
}

const CertificateProblem& ProblemOf(std::string_view line) {
  for (const CertificateProblem& p : kCertificateProblems) {
    for (std::string_view w : p.words) {
      if (line.find(w) != std::string_view::npos) return p;
    }
  }
  return kOtherCertificateProblem;
}

}  // namespace

CurlFailure ReadCurlFailure(int exit_code, std::string_view err) {
  std::string line = OneLine(CurlLine(err));
  if (line.empty()) line = "curl: exit status " + std::to_string(exit_code);
  CurlFailure failure{
      .transient = std::ranges::find(kTransientExits, exit_code) != std::end(kTransientExits),
      .text = line};
  if (const LastingFailure* lasting = LastingFailureOf(exit_code, line)) {
    failure.transient = false;
    failure.text = std::string(lasting->what) + " (" + line + "); " + std::string(lasting->fix);
  } else if (exit_code == kPeerFailedVerification) {
    const CertificateProblem& p = ProblemOf(line);
    failure.text = std::string(p.what) + " (" + line + "); " + std::string(p.fix);
  } else if (exit_code == kCaBundleUnreadable) {
    failure.text = line +
                   "; the CA bundle comes from --cacert, else CURL_CA_BUNDLE, else SSL_CERT_FILE "
                   "and SSL_CERT_DIR";
  }
  return failure;
}

}  // namespace qel::gate
