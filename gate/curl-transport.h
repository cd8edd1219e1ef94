// The transport over the curl program.
//
// Each request runs
//   curl -q --silent --show-error --compressed --proto =http,https --max-time SECONDS
//        --write-out "\n%header{retry-after}\n%{http_code}" --config -
// and hands curl, on its standard input, a configuration that names the URL, the CA bundle of
// --cacert when there is one, the two headers (the API key among them) and the body. So the key
// is never among any process's arguments and never on disk. -q keeps curl from reading a
// .curlrc; redirects are not followed, so the key goes to no other host. curl still reads its
// environment: the proxy variables, and the CA variables unless --cacert is given. The answer's
// body comes on curl's standard output, followed by a line with the Retry-After header's value
// (empty without one) and a last line with the HTTP status. A failure is told as
// curl-failure.h says, with the credentials of a proxy hidden.
#ifndef QEL_GATE_CURL_TRANSPORT_H_
#define QEL_GATE_CURL_TRANSPORT_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gate/proxy-credentials.h"
#include "gate/transport.h"
#include "pkg/env/spawner.h"

namespace qel::gate {

// What every request of a transport shares.
struct CurlSettings {
  // The CA bundle curl trusts (--cacert), or empty: curl's own choice, from its environment.
  std::string ca_bundle{};
  // Texts that never show in an error line (proxy-credentials.h).
  std::vector<std::string> hidden{};
};

// `value` as a double-quoted string of curl's configuration syntax.
std::string CurlConfigString(std::string_view value);

// The configuration curl reads on its standard input for `request`.
std::string CurlConfig(const Request& request, const CurlSettings& settings = {});

// curl's argument vector for `request`, argv[0] included.
std::vector<std::string> CurlArguments(const Request& request);

// What curl's run means: the reply, or why there is none.
PostResult ReadCurlResult(const Expected<process::Result>& result);

class CurlTransport final : public Transport {
 public:
  // Runs the curl at `curl_path` with `spawner`, which must outlive the transport.
  CurlTransport(Spawner& spawner, std::string curl_path, CurlSettings settings = {})
      : spawner_(spawner), curl_path_(std::move(curl_path)), settings_(std::move(settings)) {}
  PostResult Post(const Request& request) override;
  // Every curl through the spawner's RunAll, kMaxRequestsAtOnce at a time.
  std::vector<PostResult> PostAll(std::span<const Request> requests) override;

 private:
  // The curl run that sends `request`.
  process::Command CurlCommand(const Request& request) const;
  Spawner& spawner_;
  std::string curl_path_;
  CurlSettings settings_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_CURL_TRANSPORT_H_
