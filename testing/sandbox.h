// A running qel-sandbox for end-to-end tests: started in a private temporary folder as
//   qel-sandbox --port 0 --lifetime 600 --log DIR/requests.jsonl EXTRA_ARGS...
// in a private temporary folder DIR, and returns once it has printed its URL, so it is accepting
// connections by then; there is no sleeping or polling. Extra arguments come last and so win over
// the fixture's own (a flag given twice keeps its last value).
//
// The sandbox cannot outlive the test: the destructor sends SIGTERM and waits for it, the child
// gets SIGTERM when the thread that started it ends (so start it from the test's own thread), and
// it stops by itself after 600 seconds in any case.
//
// The sandbox accepts, unless the extra arguments say otherwise, the API key
// qel::sandbox::kDefaultApiKey ("sandbox-key"), the account kDefaultAccountId
// ("sandbox-account"), the organisation kDefaultOrgId ("default") and the project
// kDefaultProjectId ("sandbox-project"), all from sandbox/credentials.h.
#ifndef QEL_TESTING_SANDBOX_H_
#define QEL_TESTING_SANDBOX_H_

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"
#include "pkg/process/process.h"
#include "sandbox/credentials.h"
#include "testing/temp-dir.h"

namespace qel::testutil {

class Sandbox {
 public:
  // Runs SandboxBinary() and returns once it has printed its URL.
  static Expected<Sandbox> Start(const std::vector<std::string>& extra_args = {});

  Sandbox(Sandbox&& other) noexcept;
  Sandbox& operator=(Sandbox&& other) noexcept;
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox();

  // The endpoint URL it printed: "http://127.0.0.1:PORT/gateway/chaos/manager/api/query", or
  // "https://..." when started with --tls-cert and --tls-key.
  const std::string& url() const { return url_; }
  // "http://127.0.0.1:PORT" (or "https://..."), for requests to other paths.
  const std::string& origin() const { return origin_; }
  int port() const { return port_; }
  pid_t pid() const { return child_ ? child_->pid() : -1; }
  // The private folder of this sandbox; tests may keep their own files there too.
  const TempDir& dir() const { return dir_; }
  const std::string& log_path() const { return log_path_; }

  // The request log so far, one parsed JSON object per request in the order received (see
  // sandbox/request-log.h for the members). A line that is not JSON comes back as a JSON string
  // holding the line, so a test sees it rather than losing it.
  std::vector<nlohmann::json> log_lines() const;

  // Sends SIGTERM and waits. Returns the exit status (0 for a clean stop), or an error when a
  // signal ended it or it was already stopped.
  Expected<int> Stop();

  // Waits, without sending anything, until the sandbox ends by itself (after --lifetime, say).
  // Returns like Stop().
  Expected<int> Wait();

 private:
  explicit Sandbox(TempDir dir) : dir_(std::move(dir)) {}
  Expected<int> Reap(bool terminate);
  TempDir dir_;
  std::optional<process::Child> child_;  // none, or pid() -1, once stopped or moved from
  int port_ = 0;
  std::string url_;
  std::string origin_;
  std::string log_path_;
};

// The path of the qel-sandbox program that Start() runs.
std::string SandboxBinary();

// The exact bytes of a request-log member that has a "_b64" twin, such as LoggedBytes(line,
// "body") or LoggedBytes(line["query"][0], "value"). Empty when the twin is missing or broken.
std::string LoggedBytes(const nlohmann::json& object, std::string_view member);

// The exact bytes of the value of the first logged header named `name` (letter case ignored), or
// nothing when there is no such header.
std::optional<std::string> LoggedHeader(const nlohmann::json& line, std::string_view name);

}  // namespace qel::testutil

#endif  // QEL_TESTING_SANDBOX_H_
