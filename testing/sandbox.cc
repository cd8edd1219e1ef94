/*
 * Starts the sandbox program as a child process, learns its address from the first line it prints,
 * and reads its request log back. Start returns a Sandbox only when that line is a loopback URL.
 * Stop and Wait both finish in Reap, and the destructor and move assignment call Stop, so a child
 * is ended before its owner lets go of it. LoggedHeader and LoggedBytes pick values out of the
 * entries that log_lines returns.
 */
#include "testing/sandbox.h"

#include <signal.h>
#include <strings.h>

#include <cstdlib>
#include <fstream>

#include "pkg/text/utf8.h"
#include "sandbox/bytes.h"
#include "testing/subprocess.h"

namespace qel::testutil {
namespace {

std::string Describe(const Expected<process::Status>& status) {
  if (!status) return status.error().text();
  // A negative exit_code stands for an end by signal; Reap reads the status the same way.
  if (status->exit_code >= 0) return "exit status " + std::to_string(status->exit_code);
  return "signal " + std::to_string(status->signal);
}

}  // namespace

std::string SandboxBinary() {
  const char* build = std::getenv("QEL_BUILD_DIR");
  // The environment variable goes before the path compiled in; an empty value counts as unset.
  if (build != nullptr && *build != '\0') return std::string(build) + "/sandbox/qel-sandbox";
  return QEL_SANDBOX_BINARY;
}

Expected<Sandbox> Sandbox::Start(const std::vector<std::string>& extra_args) {
  Expected<TempDir> dir = TempDir::Create("qel-sandbox-");
  if (!dir) return Fail(dir.error());
  const std::string binary = SandboxBinary();
  const std::string log_path = dir->Join("requests.jsonl");

  // setpriv asks for SIGTERM when the thread that starts it ends, then runs the sandbox in its
  // place, so the sandbox cannot outlive this thread even when no destructor runs.
  const char* path = std::getenv("PATH");
  Expected<std::string> setpriv = process::FindProgram("setpriv", path ? path : "");
  if (!setpriv) return Fail(setpriv.error());
  std::vector<std::string> argv = {"setpriv", "--pdeathsig", "TERM", "--",    binary,  "--port",
                                   "0",       "--lifetime",  "600",  "--log", log_path};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  Expected<process::Child> child = process::Child::Start(
      {.program = *setpriv, .argv = std::move(argv), .capture = process::Capture::kOutputOnly});
  if (!child) return Fail(child.error());

  Sandbox sandbox(std::move(*dir));
  sandbox.log_path_ = log_path;
  // Blocks until the program has printed a line or closed its output, so no polling is needed.
  Expected<std::string> line = ReadLine(child->out().get());
  child->out().Reset();
  if (!line) {
    return Fail(Error(binary + " printed no URL (" + line.error().text() + "); it ended with " +
                      Describe(child->Wait())));
  }
  // From here on the Sandbox owns the child, so the error return below also stops it, through the
  // destructor.
  sandbox.child_.emplace(std::move(*child));
  for (std::string_view scheme : {"http", "https"}) {
    const std::string prefix = std::string(scheme) + "://127.0.0.1:";
    if (!line->starts_with(prefix)) continue;
    sandbox.url_ = *line;
    sandbox.port_ = std::atoi(line->c_str() + prefix.size());
    sandbox.origin_ = prefix + std::to_string(sandbox.port_);
    return sandbox;
  }
  return Fail(Error("unexpected first line: " + *line));
}

Sandbox::Sandbox(Sandbox&& other) noexcept = default;

Sandbox& Sandbox::operator=(Sandbox&& other) noexcept {
  // The old program is stopped before its folder and handle are replaced. The test for
  // self-assignment keeps an object from stopping its own program.
  if (this != &other) {
    (void)Stop();
    dir_ = std::move(other.dir_);
    child_ = std::move(other.child_);
    port_ = other.port_;
    url_ = std::move(other.url_);
    origin_ = std::move(other.origin_);
    log_path_ = std::move(other.log_path_);
  }
  return *this;
}

Sandbox::~Sandbox() { (void)Stop(); }

Expected<int> Sandbox::Stop() { return Reap(/*terminate=*/true); }

Expected<int> Sandbox::Wait() { return Reap(/*terminate=*/false); }

Expected<int> Sandbox::Reap(bool terminate) {
  if (pid() < 0) return Fail(Error("the sandbox is not running"));
  if (terminate) {
    // Returns without waiting when the signal fails, since a program that was not told to end
    // could block Wait for good.
    if (Error e = child_->Signal(SIGTERM)) return Fail(e);
  }
  Expected<process::Status> status = child_->Wait();
  if (!status) return Fail(status.error());
  // Any exit status is a result, also a nonzero one; only an end by signal is an error.
  if (status->exit_code >= 0) return status->exit_code;
  return Fail(Error("the sandbox ended by signal " + std::to_string(status->signal)));
}

std::vector<nlohmann::json> Sandbox::log_lines() const {
  std::vector<nlohmann::json> lines;
  std::ifstream in(log_path_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    // A line that is not JSON is kept as a string, so no entry is lost. It is made valid UTF-8
    // first because the library throws when it dumps anything else.
    if (parsed.is_discarded()) parsed = text::ToValidUtf8(line);
    lines.push_back(std::move(parsed));
  }
  return lines;
}

std::string LoggedBytes(const nlohmann::json& object, std::string_view member) {
  if (!object.is_object()) return "";
  // The bytes stand in base64 under a suffixed name: "value" is looked up as "value_b64". A
  // missing, non-string or undecodable member gives the same empty string as an empty value.
  auto it = object.find(std::string(member) + "_b64");
  if (it == object.end() || !it->is_string()) return "";
  return sandbox::Base64Decode(it->get<std::string>()).value_or("");
}

// The first header of that name wins when it is repeated. Nullopt means there is none, while an
// empty string is a header without readable bytes.
std::optional<std::string> LoggedHeader(const nlohmann::json& line, std::string_view name) {
  if (!line.is_object() || !line.contains("headers") || !line["headers"].is_array()) {
    return std::nullopt;
  }
  for (const nlohmann::json& h : line["headers"]) {
    if (!h.is_object() || !h.contains("name") || !h["name"].is_string()) continue;
    const std::string& n = h["name"].get_ref<const std::string&>();
    // The sizes are compared first, or "Host" would match the beginning of "Hostname".
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), name.size()) == 0) {
      return LoggedBytes(h, "value");
    }
  }
  return std::nullopt;
}

}  // namespace qel::testutil
