/*
 * Turns a request and its answer into one JSON line, and appends such lines to a file. LogLine
 * splits the target, stores text beside its base64 form, and has PutOperation read the body again
 * as GraphQL to find the ids. A body that does not parse leads to null members, not to an error.
 * RequestLog keeps one descriptor from Open until it is destroyed.
 */
#include "sandbox/request-log.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"
#include "pkg/text/utf8.h"
#include "sandbox/bytes.h"
#include "sandbox/graphql.h"

namespace qel::sandbox {

using text::ToValidUtf8;

namespace {

using nlohmann::ordered_json;

// Adds `name` (readable text) and `name`_b64 (exact bytes) to `object`.
void PutBytes(ordered_json& object, const std::string& name, std::string_view bytes) {
  // The dump in LogLine throws on invalid UTF-8 by default, so raw bytes must pass through
  // ToValidUtf8 before they are stored.
  object[name] = ToValidUtf8(bytes);
  object[name + "_b64"] = Base64Encode(bytes);
}

// Returns an ordered_json because the plain json type would sort the members by name.
ordered_json Variables(std::string_view body) {
  // With exceptions off, a failed parse gives a discarded value, which is not an object and so
  // ends as null.
  ordered_json doc = ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    if (auto it = doc.find("variables"); it != doc.end()) return *it;
  }
  return nullptr;
}

// `value` when it is a string, else null.
ordered_json StringOrNull(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return nullptr;
  return ToValidUtf8(value->get_ref<const std::string&>());
}

// The member at `path` of `doc`, or null when some step of the way is missing.
const nlohmann::json* Find(const nlohmann::json& doc,
                           std::initializer_list<std::string_view> path) {
  // The result points into `doc`, so it is valid only while `doc` lives and stays unchanged.
  const nlohmann::json* at = &doc;
  for (std::string_view name : path) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(name);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// Adds operation, workflow_id and notify_id: which operation the request asked for, and the ids
// that tie it to one client.
void PutOperation(ordered_json& line, const HttpRequest& request, const Answered& answered) {
  // All three start as null and are stored at the end whatever happens, so each line has the same
  // members.
  ordered_json operation = nullptr, workflow_id = nullptr, notify_id = nullptr;
  Expected<GraphQLRequest> graphql = ParseGraphQLBody(request.body);
  std::optional<Operation> op;
  if (graphql) {
    if (Expected<Operation> o = OperationOf(graphql->query)) op = *o;
  }
  if (op && *op == Operation::kRunChaosExperiment) {
    operation = "RunChaosExperiment";
    workflow_id = StringOrNull(Find(graphql->variables, {"workflowID"}));
    if (answered.answer != nullptr) {
      // An answer cut short parses to a discarded value, in which Find finds nothing, so notify_id
      // stays null.
      auto doc = nlohmann::json::parse(answered.answer->body, nullptr, /*allow_exceptions=*/false);
      notify_id = StringOrNull(Find(doc, {"data", "runChaosExperiment", "notifyID"}));
    }
  } else if (op && *op == Operation::kListWorkflowRun) {
    operation = "ListWorkflowRun";
    const nlohmann::json* ids = Find(graphql->variables, {"request", "notifyIDs"});
    // Emptiness is checked before [0], because indexing a const array out of range is undefined.
    if (ids != nullptr && ids->is_array() && !ids->empty() && (*ids)[0].is_string()) {
      const std::string& id = (*ids)[0].get_ref<const std::string&>();
      notify_id = ToValidUtf8(id);
      // Calling an empty std::function would throw.
      if (answered.workflow_of) {
        if (std::optional<std::string> w = answered.workflow_of(id)) workflow_id = ToValidUtf8(*w);
      }
    }
  }
  line["operation"] = std::move(operation);
  line["workflow_id"] = std::move(workflow_id);
  line["notify_id"] = std::move(notify_id);
}

}  // namespace

std::string LogLine(const HttpRequest& request, const Answered& answered) {
  const Target target = ParseTarget(request.target);
  // Members are written in the order they are inserted, so the statements below fix the order in
  // the log.
  ordered_json line = ordered_json::object();
  line["time_ms"] = answered.time.count();
  line["method"] = ToValidUtf8(request.method);
  PutBytes(line, "target", request.target);
  PutBytes(line, "path", target.path);
  // Starting from an array makes a target without a query log [] instead of null.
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
  PutOperation(line, request, answered);
  const Answer* answer = answered.answer;
  line["status"] = answer ? ordered_json(answer->status) : ordered_json(nullptr);
  // Tests whether a wait is present, not its value, so a wait of 0 is logged as 0 and not as null.
  line["retry_after"] = answer && answer->retry_after ? ordered_json(answer->retry_after->count())
                                                      : ordered_json(nullptr);
  // Without an indent, dump writes no line breaks and escapes those inside strings, so the one
  // added here is the only one.
  return line.dump() + "\n";
}

Expected<std::unique_ptr<RequestLog>> RequestLog::Open(const std::string& path) {
  if (Error err = files::CheckPath(path)) return Fail(err);
  // O_APPEND puts each write at the current end of the file, so earlier lines survive a reopen.
  // The mode counts only when the file is created.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(SysError("open", path, errno));
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<RequestLog>(new RequestLog(fd, path));
}

RequestLog::~RequestLog() { ::close(fd_); }

Error RequestLog::Append(std::string_view line) {
  // Held for the whole line, which may take several writes, so that lines from different threads
  // do not mix.
  std::lock_guard lock(mu_);
  if (!files::WriteAll(fd_, line)) return SysError("write", path_, errno);
  return Error();
}

}  // namespace qel::sandbox
