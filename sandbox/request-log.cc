#include "sandbox/request-log.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"
#include "pkg/text/utf8.h"
#include "sandbox/bytes.h"

namespace qel::sandbox {

using text::ToValidUtf8;

namespace {

using nlohmann::ordered_json;

// Adds `name` (readable text) and `name`_b64 (exact bytes) to `object`.
void PutBytes(ordered_json& object, const std::string& name, std::string_view bytes) {
  object[name] = ToValidUtf8(bytes);
  object[name + "_b64"] = Base64Encode(bytes);
}

ordered_json Variables(std::string_view body) {
  ordered_json doc = ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    if (auto it = doc.find("variables"); it != doc.end()) return *it;
  }
  return nullptr;
}

}  // namespace

std::string LogLine(const HttpRequest& request, std::optional<int> status) {
  const Target target = ParseTarget(request.target);
  ordered_json line = ordered_json::object();
  line["method"] = ToValidUtf8(request.method);
  PutBytes(line, "target", request.target);
  PutBytes(line, "path", target.path);
  ordered_json query = ordered_json::array();
  for (const auto& [key, value] : target.query) {
    ordered_json item = ordered_json::object();
    PutBytes(item, "key", key);
    PutBytes(item, "value", value);
    query.push_back(std::move(item));
  }
  line["query"] = std::move(query);
  ordered_json headers = ordered_json::array();
  for (const auto& [name, value] : request.headers) {
    ordered_json item = {{"name", ToValidUtf8(name)}};
    PutBytes(item, "value", value);
    headers.push_back(std::move(item));
  }
  line["headers"] = std::move(headers);
  PutBytes(line, "body", request.body);
  line["variables"] = Variables(request.body);
  line["status"] = status ? ordered_json(*status) : ordered_json(nullptr);
  return line.dump() + "\n";
}

Expected<std::unique_ptr<RequestLog>> RequestLog::Open(const std::string& path) {
  if (Error err = files::CheckPath(path)) return Fail(err);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(SysError("open", path, errno));
  return std::unique_ptr<RequestLog>(new RequestLog(fd, path));
}

RequestLog::~RequestLog() { ::close(fd_); }

Error RequestLog::Append(std::string_view line) {
  std::lock_guard lock(mu_);
  if (!files::WriteAll(fd_, line)) return SysError("write", path_, errno);
  return Error();
}

}  // namespace qel::sandbox
