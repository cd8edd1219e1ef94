// A running HTTP proxy for end-to-end tests: tinyproxy, in the foreground, listening on 127.0.0.1
// only at a free port, tunnelling CONNECT to the ports given and nowhere else:
//   setpriv --pdeathsig TERM -- timeout 600 tinyproxy -d -c DIR/tinyproxy.conf
// Start returns once it accepts connections (it says so in its log), with no sleeping or polling.
// Its log, which tinyproxy writes on standard output in the foreground, is kept whole.
//
//   Expected<Proxy> proxy = Proxy::Start({.connect_ports = {sandbox.port()}});
//   ... HTTPS_PROXY=proxy->url() ...
//   Expected<std::string> log = proxy->Stop();   // "CONNECT 127.0.0.1:PORT HTTP/1.1" ...
//
// Like the sandbox fixture, it cannot outlive the test: the destructor stops it, it gets SIGTERM
// when the thread that started it ends, and `timeout` ends it after 600 seconds in any case.
#ifndef QEL_TESTING_PROXY_H_
#define QEL_TESTING_PROXY_H_

#include <memory>
#include <string>
#include <vector>

#include "pkg/errors/error.h"
#include "testing/temp-dir.h"

namespace qel::testutil {

struct ProxySettings {
  std::vector<int> connect_ports{};  // the ports CONNECT may reach; at least one
  // With a user, every request must carry these credentials (tinyproxy's BasicAuth).
  std::string user{};
  std::string password{};
};

class Proxy {
 public:
  static Expected<Proxy> Start(const ProxySettings& settings);

  Proxy(Proxy&& other) noexcept;
  Proxy& operator=(Proxy&& other) noexcept;
  ~Proxy();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT", for HTTPS_PROXY.
  std::string url() const;

  // Sends SIGTERM, waits for it to end, and returns all it logged; an error when it is not
  // running.
  Expected<std::string> Stop();

 private:
  struct Running;
  explicit Proxy(TempDir dir);
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Running> running_;  // null once stopped or moved from
};

// A port on 127.0.0.1 that nothing listened on a moment ago, for a server that has to be told
// its port (or for a client that must find nothing there).
Expected<int> FreePort();

}  // namespace qel::testutil

#endif  // QEL_TESTING_PROXY_H_
