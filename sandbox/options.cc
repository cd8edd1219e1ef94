#include "sandbox/options.h"

#include "pkg/text/integer.h"

namespace qel::sandbox {
namespace {

// A whole decimal number from 0 to `max`, digits only.
std::optional<long long> Number(std::string_view text, long long max) {
  auto v = text::ParseUint64(text);
  if (!v || *v > static_cast<unsigned long long>(max)) return std::nullopt;
  return static_cast<long long>(*v);
}

Error Set(Options& o, std::string_view name, std::string_view value) {
  auto number = [&](long long max) -> Expected<long long> {
    if (auto v = Number(value, max)) return *v;
    return Fail(
        Error("--" + std::string(name) + " needs a whole number from 0 to " + std::to_string(max)));
  };
  auto text = [&](std::string& into) -> Error {
    if (value.empty()) return Error("--" + std::string(name) + " must not be empty");
    into = value;
    return Error();
  };
  constexpr long long kMaxSeconds = 10LL * 365 * 86400;
  if (name == "port") {
    Expected<long long> v = number(65535);
    if (!v) return v.error();
    o.port = static_cast<int>(*v);
  } else if (name == "lifetime") {
    Expected<long long> v = number(kMaxSeconds);
    if (!v) return v.error();
    o.lifetime = std::chrono::seconds(*v);
  } else if (name == "run-seconds") {
    Expected<long long> v = number(kMaxSeconds);
    if (!v) return v.error();
    o.run_seconds = std::chrono::seconds(*v);
  } else if (name == "api-key") {
    return text(o.credentials.api_key);
  } else if (name == "account-id") {
    return text(o.credentials.account_id);
  } else if (name == "org-id") {
    return text(o.credentials.org_id);
  } else if (name == "project-id") {
    return text(o.credentials.project_id);
  } else if (name == "catalog") {
    return text(o.catalog_path);
  } else if (name == "log") {
    return text(o.log_path);
  } else if (name == "fault") {
    Expected<Fault> f = ParseFault(value);
    if (!f) return Error("--fault: " + f.error().text());
    o.fault = *f;
  }
  return Error();
}

bool TakesValue(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "port",   "lifetime",   "run-seconds", "api-key", "account-id",
      "org-id", "project-id", "catalog",     "log",     "fault",
  };
  for (std::string_view n : kNames) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

Expected<Options> ParseOptions(std::span<const std::string_view> args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    if (!arg.starts_with("--") || arg.size() == 2) {
      // The argument itself is not shown: it may be a key that lost its flag.
      return Fail(Error("unexpected argument " + std::to_string(i + 1) + "; see --help"));
    }
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (!TakesValue(name)) return Fail(Error("unknown flag --" + std::string(name)));
    if (!value) {
      if (i + 1 == args.size()) return Fail(Error("--" + std::string(name) + " needs a value"));
      value = args[++i];
    }
    if (Error e = Set(o, name, *value)) return Fail(e);
  }
  return o;
}

std::string HelpText() {
  return R"(qel-sandbox: a local stand-in for the chaos experiment service's GraphQL query endpoint.

Usage:
  qel-sandbox [flags]

It listens on 127.0.0.1 only, prints its endpoint URL as the first line of standard output
once it accepts connections, e.g.
  http://127.0.0.1:PORT/gateway/chaos/manager/api/query
and answers POST requests there until it gets SIGINT or SIGTERM, or its lifetime ends.
A request must carry the header x-api-key with the configured key and the query key
accountIdentifier with the configured account (else 401), and its variables.identifiers must
name the configured account, organisation and project. Operations:
  mutation RunChaosExperiment  starts a run of variables.workflowID; answers its notifyID
  query ListWorkflowRun        answers the run named by variables.request.notifyIDs[0]

Flags:
  --port N              port to listen on; 0 picks a free one (default 0)
  --lifetime SECONDS    stop by itself after this long; 0 means never (default 0)
  --api-key KEY         the API key requests must carry (default "sandbox-key")
  --account-id ID       the account (default "sandbox-account")
  --org-id ID           the organisation (default "default")
  --project-id ID       the project (default "sandbox-project")
  --catalog FILE        add workflows from FILE, replacing built-in ones with the same id
  --run-seconds N       every run lasts N seconds, whatever its workflow says; 0 means a run
                        has ended by the first look
  --log FILE            append one JSON line per request to FILE, created owner-only (0600)
  --fault MODE          make every answer misbehave: http-500, html, empty, truncated-json,
                        slow:MILLISECONDS or close
  -h, --help            show this help

Built-in workflows (each runs 3 seconds):
  demo-complete         ends "Completed", every probe at 100
  demo-probe-failure    ends "Completed_With_Probe_Failure", probes at 100 and 50
  demo-stopped          ends "Stopped"
  demo-never-ends       stays "Running"

Catalogue file: a JSON array of workflows, for example
  [{"id": "my-workflow", "name": "My workflow", "finalPhase": "Completed",
    "durationSeconds": 3,
    "steps": [{"name": "install-chaos-faults"},
              {"name": "pod-delete", "probeSuccessPercentage": 100, "weightage": 10}]}]
Only "id" is required. "finalPhase" defaults to "Completed"; "Running" means the run never
ends. "durationSeconds" defaults to 3. A step with "probeSuccessPercentage" (a number, or a
string holding one) is a chaos step; the value is reported exactly as written, so a number
prints bare and a string prints quoted through jq.

Run phase: "Running" until the run's duration has passed, then the workflow's final phase.
executionData is JSON text whose "nodes" hold one node per step; finished chaos steps carry
chaosData.probeSuccessPercentage.
)";
}

}  // namespace qel::sandbox
