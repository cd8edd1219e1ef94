// The command line of qel-sandbox, on the project's command-line layer (cli/): long flags only,
// no positional arguments, and the layer's help and error reports.
#ifndef QEL_SANDBOX_OPTIONS_H_
#define QEL_SANDBOX_OPTIONS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cli/io.h"
#include "sandbox/credentials.h"
#include "sandbox/fault.h"

namespace qel::sandbox {

struct Options {
  int port = 0;                      // 0: any free port
  std::chrono::seconds lifetime{0};  // 0: until stopped by a signal
  Credentials credentials{};
  std::string catalog_path{};  // empty: the built-in catalogue only
  std::optional<std::chrono::seconds> run_seconds{};
  std::string log_path{};  // empty: no request log
  Fault fault{};
  std::uint64_t rate_limit = 0;  // requests per second for all clients together; 0: no limit
  std::string tls_cert{};        // with tls_key: serve HTTPS with this certificate; empty: HTTP
  std::string tls_key{};
};

// Exit status for a command line that the layer refuses.
inline constexpr int kBadCommandLine = 2;

// Runs the command line `args` (without the program name). With the help flag, prints the help
// on io.out and returns 0. For a command line it refuses (--tls-cert or --tls-key without the
// other among them), reports it on io.err as the layer does and returns kBadCommandLine; such
// reports never show a stray argument, which may be a key that lost its flag. Otherwise returns
// what `serve` returns for the options.
int RunCommandLine(std::span<const std::string> args, const cli::Io& io,
                   const std::function<int(const Options&)>& serve);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_OPTIONS_H_
