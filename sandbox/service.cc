/*
 * Answers one HTTP request at a time and keeps the runs it has launched in a map behind a mutex.
 * Handle wraps HandleChecked, which tests path, method, access, content type and body in turn,
 * then hands the parsed variables to one of the two operation methods. A launch stores a run under
 * its notify id; a later listing or WorkflowOf finds it there. The helpers report a failure as an
 * Error or an Answer, and an empty Error or nullopt means carry on. Only the map changes after
 * construction, so the checks take no lock.
 */
#include "sandbox/service.h"

#include <strings.h>

#include <cstdio>
#include <random>

#include "pkg/text/utf8.h"
#include "sandbox/graphql.h"

namespace qel::sandbox {

using text::ToValidUtf8;

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

Answer Refusal(int status, std::string_view message) {
  return {status, "application/json", ErrorBody(message)};
}

// GraphQL failures travel in the body, so the HTTP status stays 200 and a client has to look for
// the errors member.
Answer GraphQLError(std::string_view message) { return Refusal(200, message); }

// Compares without stopping at the first difference, so timing does not reveal a key's prefix.
bool SameSecret(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below, since the loop is bounded by a alone.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // XOR leaves a set bit wherever two bytes differ, and OR keeps it to the end: 0xFF against
    // 0xFE gives 1, which no later equal byte can clear.
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return diff == 0;
}

// Gives a JSON string literal, quotes and escapes included. dump() throws on invalid UTF-8, so
// text from a request goes through ToValidUtf8 first; without that a stray byte would turn a
// refusal into a 500.
std::string Quoted(std::string_view text) { return json(ToValidUtf8(text)).dump(); }

// Checks that the object `value` at `where` has exactly the members `names`.
Error ExactMembers(const json& value, std::initializer_list<std::string_view> names,
                   std::string_view where) {
  if (!value.is_object()) return Error(std::string(where) + " must be an object");
  for (std::string_view name : names) {
    if (!value.contains(name)) {
      return Error(std::string(where) + " lacks the member \"" + std::string(name) + "\"");
    }
  }
  // Missing members are reported before unexpected ones. The json type iterates its keys in sorted
  // order, so with several unexpected members the alphabetically first is named.
  for (const auto& [key, v] : value.items()) {
    bool known = false;
    for (std::string_view name : names) known = known || key == name;
    if (!known) return Error(std::string(where) + " has the unexpected member " + Quoted(key));
  }
  return Error();
}

Error CheckIdentifiers(const json& identifiers, const Credentials& c) {
  constexpr std::string_view kWhere = "variables.identifiers";
  if (Error e = ExactMembers(identifiers,
                             {"orgIdentifier", "accountIdentifier", "projectIdentifier"}, kWhere)) {
    return e;
  }
  // Holds references into `c`, so a Want must not outlive the credentials. The array order decides
  // which mismatch is reported first: account, then organisation, then project.
  struct Want {
    const char* member;
    const std::string& value;
    const char* what;
  } wants[] = {
      {"accountIdentifier", c.account_id, "account"},
      {"orgIdentifier", c.org_id, "organisation"},
      {"projectIdentifier", c.project_id, "project"},
  };
  for (const Want& w : wants) {
    // at() cannot throw here, because ExactMembers has already proved that the three members
    // exist.
    const json& got = identifiers.at(w.member);
    std::string where = std::string(kWhere) + "." + w.member;
    if (!got.is_string()) return Error(where + " must be a string");
    if (got.get_ref<const std::string&>() != w.value) {
      return Error(where + " " + Quoted(got.get_ref<const std::string&>()) + " is not the " +
                   w.what + " " + Quoted(w.value));
    }
  }
  return Error();
}

// Access: the API key header and the account query key.
std::optional<Answer> CheckAccess(const HttpRequest& request, const Target& target,
                                  const Credentials& c) {
  // Header names match in any letter case, so "X-API-KEY" and "x-api-key" sent together count as
  // two and are refused as repeated.
  int keys = 0;
  for (const auto& [name, value] : request.headers) {
    keys += ::strcasecmp(name.c_str(), "x-api-key") == 0 ? 1 : 0;
  }
  if (keys == 0) return Refusal(401, "unauthorized: the x-api-key header is missing");
  if (keys > 1) return Refusal(401, "unauthorized: the x-api-key header is repeated");
  // The optional is dereferenced without a test, which relies on the count of exactly one above.
  // The same holds for the account below.
  if (!SameSecret(*SingleHeader(request.headers, "x-api-key"), c.api_key)) {
    return Refusal(401, "unauthorized: the API key is not valid");
  }
  int accounts = 0;
  // Unlike header names, query keys are compared with exact case: "accountidentifier" counts as
  // missing.
  for (const auto& [key, value] : target.query) accounts += key == "accountIdentifier" ? 1 : 0;
  if (accounts == 0)
    return Refusal(401, "unauthorized: the accountIdentifier query key is missing");
  if (accounts > 1)
    return Refusal(401, "unauthorized: the accountIdentifier query key is repeated");
  std::string account = *SingleQueryValue(target.query, "accountIdentifier");
  if (account != c.account_id) {
    return Refusal(401, "unauthorized: unknown account " + Quoted(account));
  }
  return std::nullopt;
}

bool IsJsonContentType(std::optional<std::string> value) {
  if (!value) return false;
  std::string_view v = *value;
  // With no ';' find gives npos and substr keeps the whole value. "Application/JSON;
  // charset=utf-8" is cut to "Application/JSON".
  v = v.substr(0, v.find(';'));
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  constexpr std::string_view kJson = "application/json";
  // The size test does two jobs: it rejects longer values such as "application/jsonx", whose first
  // 16 characters match, and it keeps strncasecmp inside the view, which need not end in a null.
  return v.size() == kJson.size() && ::strncasecmp(v.data(), kJson.data(), kJson.size()) == 0;
}

}  // namespace

std::string RandomUuid() {
  static std::mutex mu;
  static std::mt19937_64 engine{std::random_device{}()};
  uint64_t hi, lo;
  {
    // Concurrent callers share one engine, whose state changes with each draw. Both halves are
    // drawn under the same lock.
    std::lock_guard lock(mu);
    hi = engine();
    lo = engine();
  }
  // The low 16 bits of hi become the third group, so its first digit is 4. The top 16 bits of lo
  // become the fourth group, where the fixed bits 10 leave 8, 9, a or b as first digit.
  hi = (hi & ~0xF000ull) | 0x4000ull;                  // version 4
  lo = (lo & ~(0xC000ull << 48)) | (0x8000ull << 48);  // variant 1
  // 32 hex digits, 4 hyphens and the terminating null.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>(hi >> 16 & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

// Launches call the clock and the id source without holding mu_, so both must bear calls from
// several threads at once.
Service::Service(Settings settings, Clock clock, IdSource new_id)
    : settings_(std::move(settings)), clock_(std::move(clock)), new_id_(std::move(new_id)) {}

Answer Service::Handle(const HttpRequest& request) {
  // Turns a std::exception from any step, the clock and id source included, into a 500 answer
  // instead of letting it reach the caller.
  try {
    return HandleChecked(request);
  } catch (const std::exception& e) {
    return Refusal(500, std::string("internal error: ") + e.what());
  }
}

std::optional<std::string> Service::WorkflowOf(std::string_view notify_id) {
  std::lock_guard lock(mu_);
  // The map's std::less<> comparator lets a string_view be looked up without building a string.
  // The id is copied out while the lock is still held.
  auto run = runs_.find(notify_id);
  if (run == runs_.end()) return std::nullopt;
  return run->second.workflow.id;
}

Answer Service::HandleChecked(const HttpRequest& request) {
  const Target target = ParseTarget(request.target);
  if (target.path != kEndpointPath) return Refusal(404, "no endpoint at " + Quoted(target.path));
  if (request.method != "POST") {
    return Refusal(405, "method " + Quoted(request.method) + " is not allowed; use POST");
  }
  if (auto refused = CheckAccess(request, target, settings_.credentials)) return *refused;
  if (!IsJsonContentType(SingleHeader(request.headers, "Content-Type"))) {
    return GraphQLError("the Content-Type header must be application/json, given once");
  }
  Expected<GraphQLRequest> graphql = ParseGraphQLBody(request.body);
  if (!graphql) return GraphQLError(graphql.error().text());
  Expected<Operation> operation = OperationOf(graphql->query);
  if (!operation) return GraphQLError(operation.error().text());
  switch (*operation) {
    case Operation::kRunChaosExperiment:
      return RunChaosExperiment(graphql->variables);
    case Operation::kListWorkflowRun:
      return ListWorkflowRun(graphql->variables);
  }
  // Reached only if the operation holds a value outside the two cases above.
  return GraphQLError("unsupported operation");
}

Answer Service::RunChaosExperiment(const json& variables) {
  if (Error e = ExactMembers(variables, {"workflowID", "identifiers"}, "variables")) {
    return GraphQLError(e.text());
  }
  if (Error e = CheckIdentifiers(variables.at("identifiers"), settings_.credentials)) {
    return GraphQLError(e.text());
  }
  const json& id = variables.at("workflowID");
  if (!id.is_string()) return GraphQLError("variables.workflowID must be a string");
  auto workflow = settings_.catalog.find(id.get_ref<const std::string&>());
  if (workflow == settings_.catalog.end()) {
    return GraphQLError("workflow " + Quoted(id.get_ref<const std::string&>()) + " not found");
  }
  // Built only after every check has passed, so a refused launch uses up no id. Designated
  // initialisers run in order: the first new id becomes the notify id, the second the workflow run
  // id.
  WorkflowRun run{
      .notify_id = new_id_(),
      .workflow_run_id = new_id_(),
      .workflow = workflow->second,
      .duration = settings_.run_seconds.value_or(workflow->second.duration),
      .started_at = clock_(),
  };
  // Made before `run` is moved into the map. The doubled braces matter: a list of key and value
  // pairs becomes an object, while {"notifyID", id} alone would become a two-element array.
  ordered_json answer = {{"data", {{"runChaosExperiment", {{"notifyID", run.notify_id}}}}}};
  std::lock_guard lock(mu_);
  runs_.insert_or_assign(run.notify_id, std::move(run));
  return {200, "application/json", answer.dump()};
}

Answer Service::ListWorkflowRun(const json& variables) {
  if (Error e = ExactMembers(variables, {"identifiers", "request"}, "variables")) {
    return GraphQLError(e.text());
  }
  if (Error e = CheckIdentifiers(variables.at("identifiers"), settings_.credentials)) {
    return GraphQLError(e.text());
  }
  const json& req = variables.at("request");
  if (Error e = ExactMembers(req, {"notifyIDs"}, "variables.request"))
    return GraphQLError(e.text());
  const json& ids = req.at("notifyIDs");
  if (!ids.is_array() || ids.empty()) {
    return GraphQLError("variables.request.notifyIDs must be a non-empty list");
  }
  // Every id must be a string, although only the first is looked up.
  for (const json& id : ids) {
    if (!id.is_string()) return GraphQLError("variables.request.notifyIDs must hold strings");
  }

  // An explicit array, so that an id without a run yields [] and not null.
  ordered_json runs = ordered_json::array();
  {
    std::lock_guard lock(mu_);
    auto run = runs_.find(ids[0].get_ref<const std::string&>());
    // The view is built under the lock, as it reads the stored run. The clock is called here with
    // mu_ held, so it must not call back into this service.
    if (run != runs_.end()) runs.push_back(RunView(run->second, settings_.credentials, clock_()));
  }
  // Braced lists are evaluated left to right, so size() is read before `runs` is moved from.
  ordered_json answer = {
      {"data",
       {{"listWorkflowRun",
         {{"totalNoOfWorkflowRuns", runs.size()}, {"workflowRuns", std::move(runs)}}}}}};
  return {200, "application/json", answer.dump()};
}

}  // namespace qel::sandbox
