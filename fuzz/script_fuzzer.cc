// Fuzzes script building (launch::LaunchScript, monitor::MonitorScript, validate::ProbeScript).
//
// The input is split into seven values (qel::fuzz::NextValue): server, account, API key,
// workflow, organisation, project and notify id. For each of the three scripts the builder must
// either refuse the values, and then only for a reason the request values' contract gives (a
// control character in a value the request carries, an identifier for the JSON body that is not
// valid UTF-8, a server beginning with "-"), or give a script that, run by bash with a stand-in
// curl on PATH that prints its arguments NUL-separated (and stand-in jq programs that pass their
// input through), hands curl exactly:
//   -s  --location  URL  --header  "x-api-key: KEY"  --header  "Content-Type: application/json"
//   --data  BODY  --compressed
// where URL is the server (curl's glob characters [ ] { } possibly percent-encoded, outside an
// IPv6 host literal never raw) followed by "?accountIdentifier=" and the percent-encoded account,
// and BODY is JSON whose query is the operation's document and whose variables hold exactly the
// given values. Anything else aborts with the difference printed, so libFuzzer keeps the input.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "apis/launch-chaos/lib/launch-chaos.h"
#include "apis/monitor-chaos/lib/monitor-chaos.h"
#include "apis/validate-resilience-score/lib/validate-resilience-score.h"
#include "fuzz/checks.h"
#include "fuzz/fuzz-input.h"
#include "pkg/env/env.h"
#include "pkg/env/script-runner.h"
#include "pkg/types/api-details.h"
#include "testing/graphql.h"

namespace {

using Json = nlohmann::ordered_json;
using qel::APIDetails;

// The stand-ins: curl prints each argument followed by a NUL; jq checks that it got one of the
// four filters the scripts use and passes its input through.
constexpr std::string_view kStandInCurl = "#!/bin/bash\nprintf '%s\\0' \"$@\"\n";
constexpr std::string_view kStandInJq =
    "#!/bin/bash\n"
    "case \"$*\" in\n"
    "  '-r .data.listWorkflowRun.workflowRuns[0].phase' | \\\n"
    "  '-r .data.listWorkflowRun.workflowRuns[0].executionData' | \\\n"
    "  '-r .nodes' | \\\n"
    "  'map(select(has(\"chaosData\"))) | .[].chaosData.probeSuccessPercentage') exec cat ;;\n"
    "  *) echo \"unexpected jq filter: $*\" >&2; exit 99 ;;\n"
    "esac\n";

std::string g_dir;     // private folder of this process
std::string g_script;  // where each script is written

void WriteFile(const std::string& path, std::string_view text, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

void RemoveFolder() {
  for (const char* name : {"/bin/curl", "/bin/jq", "/bin", "/script.sh"}) {
    std::string path = g_dir + name;
    ::unlink(path.c_str());
    ::rmdir(path.c_str());
  }
  ::rmdir(g_dir.c_str());
}

enum class Script { kLaunch, kMonitor, kProbe };

const char* Name(Script s) {
  return s == Script::kLaunch ? "launch" : s == Script::kMonitor ? "monitor" : "probe";
}

// Whether the request values' contract lets the builder refuse `d` for `script`.
bool MayRefuse(Script script, const APIDetails& d) {
  const std::string& chosen = script == Script::kLaunch ? d.WorkflowID : d.NotifyID;
  for (const std::string* v :
       {&d.Server, &d.ApiKey, &d.AccoundID, &d.OrganizationID, &d.ProjectID, &chosen}) {
    for (char c : *v) {
      if (qel::fuzz::IsControl(static_cast<unsigned char>(c))) return true;
    }
  }
  for (const std::string* v : {&d.AccoundID, &d.OrganizationID, &d.ProjectID, &chosen}) {
    if (!qel::fuzz::IsUtf8(*v)) return true;
  }
  return d.Server.starts_with('-');
}

std::string PercentEncoded(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.~:@/").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Where, in `server`, an IPv6 host literal "[...]" stands: [begin, end] inclusive, or none.
std::pair<size_t, size_t> HostLiteral(std::string_view server) {
  constexpr auto kNone = std::pair<size_t, size_t>(std::string_view::npos, std::string_view::npos);
  size_t scheme = server.find("://");
  if (scheme == std::string_view::npos) return kNone;
  size_t start = scheme + 3;
  std::string_view authority = server.substr(start, server.find_first_of("/?#", start) - start);
  size_t at = authority.rfind('@');
  size_t host = at == std::string_view::npos ? 0 : at + 1;
  size_t close = authority.find(']', host);
  if (host >= authority.size() || authority[host] != '[' || close == std::string_view::npos) {
    return kNone;
  }
  return {start + host, start + close};
}

// Empty when `url` carries `server` and the account as promised, else what is wrong.
std::string CheckUrl(std::string_view url, const APIDetails& d) {
  const std::string query = "?accountIdentifier=" + PercentEncoded(d.AccoundID);
  if (!url.ends_with(query)) return "the URL does not end with " + query;
  std::string_view given = url.substr(0, url.size() - query.size());
  auto [literal_begin, literal_end] = HostLiteral(d.Server);
  size_t at = 0;
  for (size_t i = 0; i < d.Server.size(); ++i) {
    char c = d.Server[i];
    static constexpr std::string_view kGlob = "[]{}";
    size_t glob = kGlob.find(c);
    bool in_literal =
        literal_begin != std::string_view::npos && i >= literal_begin && i <= literal_end;
    if (glob != std::string_view::npos && !in_literal) {
      static constexpr std::string_view kEncoded[] = {"%5B", "%5D", "%7B", "%7D"};
      if (!given.substr(at).starts_with(kEncoded[glob])) {
        return "curl glob character at server byte " + std::to_string(i) + " not percent-encoded";
      }
      at += 3;
    } else {
      if (at >= given.size() || given[at] != c) {
        return "server byte " + std::to_string(i) + " not carried as it was";
      }
      ++at;
    }
  }
  if (at != given.size()) return "the URL holds more than the server";
  return "";
}

// The JSON body `script` must send for `d`.
Json ExpectedBody(Script script, const APIDetails& d) {
  Json identifiers = {{"orgIdentifier", d.OrganizationID},
                      {"accountIdentifier", d.AccoundID},
                      {"projectIdentifier", d.ProjectID}};
  if (script == Script::kLaunch) {
    return {{"query", qel::testutil::RunChaosExperimentDocument()},
            {"variables", {{"workflowID", d.WorkflowID}, {"identifiers", identifiers}}}};
  }
  return {
      {"query", qel::testutil::ListWorkflowRunDocument()},
      {"variables",
       {{"identifiers", identifiers}, {"request", {{"notifyIDs", Json::array({d.NotifyID})}}}}}};
}

std::string Printable(std::string_view s) {
  return Json(std::string(s)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

[[noreturn]] void Fault(Script script, const APIDetails& d, const std::string& what,
                        std::string_view detail = {}) {
  std::fprintf(stderr,
               "%s script: %s\n  server=%s\n  account=%s\n  key=%s\n  workflow=%s\n  org=%s\n"
               "  project=%s\n  notify=%s\n  %s\n",
               Name(script), what.c_str(), Printable(d.Server).c_str(),
               Printable(d.AccoundID).c_str(), Printable(d.ApiKey).c_str(),
               Printable(d.WorkflowID).c_str(), Printable(d.OrganizationID).c_str(),
               Printable(d.ProjectID).c_str(), Printable(d.NotifyID).c_str(),
               Printable(detail).c_str());
  std::abort();
}

// The real seam: bash from PATH, started by the process spawner.
const qel::Env& ScriptEnv() {
  static qel::FdOutput out(STDOUT_FILENO), err(STDERR_FILENO);
  static qel::ProcessSpawner spawner;
  static qel::SystemClock clock;
  static const qel::Env env{.out = out,
                            .err = err,
                            .spawner = spawner,
                            .sleep = qel::StoppableSleeper(nullptr),
                            .getenv = qel::ProcessVariable,
                            .clock = clock,
                            .stopped = {}};
  return env;
}

void Check(Script script, const APIDetails& d) {
  qel::Expected<std::string> text = script == Script::kLaunch    ? qel::launch::LaunchScript(d)
                                    : script == Script::kMonitor ? qel::monitor::MonitorScript(d)
                                                                 : qel::validate::ProbeScript(d);
  const bool may_refuse = MayRefuse(script, d);
  if (!text) {
    if (!may_refuse) Fault(script, d, "refused values it must carry", text.error().text());
    return;
  }
  if (may_refuse) Fault(script, d, "carried values it must refuse", *text);

  WriteFile(g_script, *text, 0600);
  qel::runner::RunResult run =
      qel::RunScript(ScriptEnv(), g_script, qel::runner::Capture::kSeparate);
  if (run.failure) Fault(script, d, "bash failed: " + run.failure.text(), run.stderr_text);

  std::vector<std::string> args;
  for (size_t start = 0; start < run.output.size();) {
    size_t end = run.output.find('\0', start);
    if (end == std::string::npos)
      Fault(script, d, "curl's arguments do not end with NUL", run.output);
    args.push_back(run.output.substr(start, end - start));
    start = end + 1;
  }
  if (args.size() != 10)
    Fault(script, d, "curl got " + std::to_string(args.size()) + " arguments", run.output);
  const std::vector<std::string> fixed = {"-s",
                                          "--location",
                                          "",
                                          "--header",
                                          "x-api-key: " + d.ApiKey,
                                          "--header",
                                          "Content-Type: application/json",
                                          "--data",
                                          "",
                                          "--compressed"};
  for (size_t i = 0; i < args.size(); ++i) {
    if (i != 2 && i != 8 && args[i] != fixed[i]) {
      Fault(script, d, "curl argument " + std::to_string(i) + " differs", args[i]);
    }
  }
  if (std::string why = CheckUrl(args[2], d); !why.empty()) Fault(script, d, why, args[2]);
  Json body = Json::parse(args[8], nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) Fault(script, d, "the body is not JSON", args[8]);
  if (body != ExpectedBody(script, d)) Fault(script, d, "the body differs", args[8]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-script-fuzz-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  g_dir = dir;
  g_script = dir + "/script.sh";
  ::mkdir((dir + "/bin").c_str(), 0700);
  WriteFile(dir + "/bin/curl", kStandInCurl, 0700);
  WriteFile(dir + "/bin/jq", kStandInJq, 0700);
  const char* path = std::getenv("PATH");
  std::string search = dir + "/bin:" + (path ? path : "/usr/bin:/bin");
  ::setenv("PATH", search.c_str(), 1);
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  APIDetails d;
  for (std::string* field : {&d.Server, &d.AccoundID, &d.ApiKey, &d.WorkflowID, &d.OrganizationID,
                             &d.ProjectID, &d.NotifyID}) {
    *field = qel::fuzz::NextValue(input);
  }
  for (Script script : {Script::kLaunch, Script::kMonitor, Script::kProbe}) Check(script, d);
  return 0;
}
