#include "cmd/generate.h"

#include "apis/launch-chaos/lib/launch-chaos.h"
#include "apis/monitor-chaos/lib/monitor-chaos.h"
#include "apis/validate-resilience-score/lib/validate-resilience-score.h"
#include "cmd/config/json-config.h"
#include "pkg/common/print.h"

namespace qel::cmd {
namespace {

int Report(std::string_view failure_line, const Error& err) {
  if (!err) return 0;
  Print({failure_line, err.text(), ","});
  return 1;
}

}  // namespace

int Generate(const FlagValue& flag) {
  APIDetails details;
  std::string operation;
  const std::string config = flag("config");
  const bool config_mode = !config.empty();

  if (config_mode) {
    auto entry = ReadJSONConfig(config);
    if (!entry) {
      if (entry.error().kind == JSONConfigError::Kind::kOpen) {
        Print({entry.error().error.text(), "\n"});
      } else {
        Print({"Error decoding JSON: ", entry.error().error.text(), "\n"});
      }
      return 1;
    }
    if (*entry) ApplyJSONConfig(**entry, &details, &operation);
  } else {
    operation = flag("api");
    details.FileName = flag("file-name");
    details.AccoundID = flag("account-id");
    details.OrganizationID = flag("org-id");
    details.ProjectID = flag("project-id");
    details.WorkflowID = flag("workflow-id");
    details.ApiKey = flag("api-key");
    details.Output = flag("output");
    details.Server = flag("server");
  }

  if (operation == kLaunchExperiment) {
    return Report("fail to create template file with API to launch experiment, err: ",
                  launch::LaunchChaos(details));
  }
  if (operation == kMonitorExperiment) {
    details.Delay = flag("delay");
    details.Timeout = flag("timeout");
    details.NotifyID = flag("notify-id");
    return Report("monitor chaos failed, err: ", monitor::MonitorChaosExperiment(details));
  }
  if (operation == kValidateResilienceScore) {
    if (!config_mode) details.NotifyID = flag("notify-id");
    return Report(
        "fail to create template file with API to validate resilience score of the workflow, err: ",
        validate::ValidateResilienceScore(details));
  }
  return 0;
}

}  // namespace qel::cmd
