// The command line of qel-sandbox.
#ifndef QEL_SANDBOX_OPTIONS_H_
#define QEL_SANDBOX_OPTIONS_H_

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "sandbox/credentials.h"
#include "sandbox/fault.h"

namespace qel::sandbox {

struct Options {
  bool help = false;
  int port = 0;                      // 0: any free port
  std::chrono::seconds lifetime{0};  // 0: until stopped by a signal
  Credentials credentials{};
  std::string catalog_path{};  // empty: the built-in catalogue only
  std::optional<std::chrono::seconds> run_seconds{};
  std::string log_path{};  // empty: no request log
  Fault fault{};
};

// Parses the arguments after the program name. Flags are long only, written "--name value" or
// "--name=value"; a flag given twice keeps its last value; "-h" and "--help" ask for help. There
// are no positional arguments. Errors name the flag, never a value given to --api-key.
Expected<Options> ParseOptions(std::span<const std::string_view> args);

// The text that --help prints.
std::string HelpText();

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_OPTIONS_H_
