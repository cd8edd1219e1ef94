/*
 * Turns one request record into what the built program reads: a command line of flags alone, or a
 * JSON file with a shorter command line naming it. A test usually starts from a record, changes
 * fields, then passes the same record and operation to the builders. In the file mode the caller
 * must write the text to the path before running the command. Nothing here runs a program or
 * touches the disk.
 */
#include "tests/reliability/qel-cli.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "sandbox/credentials.h"

namespace qel::reliability {

std::string_view OpName(Op op) {
  switch (op) {
    case Op::kLaunch:
      return "launch-experiment";
    case Op::kMonitor:
      return "monitor-experiment";
    case Op::kValidate:
      return "validate-resilience-score";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new Op lacks a case.
  return "";
}

std::string_view FailurePrefix(Op op) {
  switch (op) {
    case Op::kLaunch:
      return "fail to create template file with API to launch experiment, err: ";
    case Op::kMonitor:
      return "monitor chaos failed, err: ";
    case Op::kValidate:
      return "fail to create template file with API to validate resilience score of the workflow, "
             "err: ";
  }
  return "";
}

std::string QelCliPath() { return std::string(QEL_BUILD_DIR) + "/bin/qel-cli"; }

namespace {

void AddMonitorFlags(Op op, const APIDetails& d, std::vector<std::string>& args) {
  if (op != Op::kMonitor) return;
  args.insert(args.end(), {"--delay", d.Delay, "--timeout", d.Timeout, "--notify-id", d.NotifyID});
}

}  // namespace

APIDetails SuiteRecord(Op op, std::string_view key, std::string server) {
  // The notify id names no run; a test that needs monitor or validate to find one sets it
  // afterwards.
  return {.AccoundID = std::string(sandbox::kDefaultAccountId),
          .OrganizationID = std::string(sandbox::kDefaultOrgId),
          .NotifyID = "no-such-run",
          .ApiKey = std::string(key),
          .ProjectID = std::string(sandbox::kDefaultProjectId),
          .WorkflowID = "demo-complete",
          .FileName = "qel-api.sh",
          .Delay = "2",
          .Timeout = "1",
          .Output = op == Op::kMonitor ? "" : "answer.json",
          .Server = std::move(server)};
}

std::vector<std::string> FlagCommand(Op op, const APIDetails& d) {
  // Each value is an argument of its own, with no shell quoting. An empty one keeps its place:
  // monitor's Output gives "--output" followed by "".
  std::vector<std::string> args = {
      QelCliPath(),   "generate",  "--api",         std::string(OpName(op)),
      "--account-id", d.AccoundID, "--org-id",      d.OrganizationID,
      "--project-id", d.ProjectID, "--workflow-id", d.WorkflowID,
      "--api-key",    d.ApiKey,    "--file-name",   d.FileName,
      "--output",     d.Output,    "--server",      d.Server,
  };
  // Validate needs this only here: in the file mode its id travels as the entry's notifyId.
  if (op == Op::kValidate) args.insert(args.end(), {"--notify-id", d.NotifyID});
  AddMonitorFlags(op, d, args);
  return args;
}

std::vector<std::string> ConfigCommand(Op op, const APIDetails& d, const std::string& config_path) {
  std::vector<std::string> args = {QelCliPath(), "generate", "--config", config_path};
  AddMonitorFlags(op, d, args);
  return args;
}

Expected<std::string> ConfigText(Op op, const APIDetails& d) {
  nlohmann::ordered_json entry = {
      {"apiKey", d.ApiKey},
      {"accountId", d.AccoundID},
      {"organizationId", d.OrganizationID},
      {"projectId", d.ProjectID},
      {"workflowId", d.WorkflowID},
      {"api", OpName(op)},
      {"fileName", d.FileName},
      {"output", d.Output},
      {"notifyId", d.NotifyID},
      {"delay", d.Delay},
      {"timeout", d.Timeout},
      {"server", d.Server},
  };
  // Bad UTF-8 is noticed when the text is dumped, not when the entry is built, so only the dump
  // stands inside the try.
  try {
    return nlohmann::ordered_json::array({entry}).dump(2);
  } catch (const std::exception& e) {
    return Fail(Error(std::string("no JSON text can carry these values: ") + e.what()));
  }
}

}  // namespace qel::reliability
