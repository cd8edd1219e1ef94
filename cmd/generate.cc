/*
 * Fills one APIDetails and an operation name, then hands the record to the launch, monitor or
 * validation code. A non-empty config flag makes the file the source; otherwise the flag table is.
 * Monitoring and validation may still read flags of their own, so the dispatch has to follow the
 * filling.
 */
#include "cmd/generate.h"

#include "apis/launch-chaos/lib/launch-chaos.h"
#include "apis/monitor-chaos/lib/monitor-chaos.h"
#include "apis/validate-resilience-score/lib/validate-resilience-score.h"
#include "pkg/config-file/config-fields.h"
#include "pkg/config-file/json-config.h"

namespace qel::cmd {
namespace {

int Report(const Env& env, std::string_view failure_line, const Error& err) {
  if (!err) return 0;
  env.out.Write(std::string(failure_line) + err.text() + ",");
  return 1;
}

}  // namespace

int Generate(const FlagValue& flag, const Env& env) {
  APIDetails details;
  std::string operation;
  const std::string config = flag("config");
  const bool config_mode = !config.empty();

  if (config_mode) {
    auto entry = ReadJSONConfig(config);
    if (!entry) {
      if (entry.error().kind == JSONConfigError::Kind::kOpen) {
        env.out.Write(entry.error().error.text() + "\n");
      } else {
        // Read failures land here too, since ReadJSONConfig gives them kDecode as well.
        env.out.Write("Error decoding JSON: " + entry.error().error.text() + "\n");
      }
      return 1;
    }
    // Without an entry the operation stays empty, matches no branch below and ends in status 0.
    if (*entry) ApplyJSONConfig(**entry, &details, &operation);
  } else {
    for (const ConfigField& f : kConfigFields) {
      // A row with a null record pointer carries the operation name instead of a member of
      // details.
      if (f.read == FlagRead::kAlways) (f.record ? details.*f.record : operation) = flag(f.flag);
    }
  }

  if (operation == kLaunchExperiment) {
    return Report(env, "fail to create template file with API to launch experiment, err: ",
                  launch::LaunchChaos(details, env));
  }
  if (operation == kMonitorExperiment) {
    // These flags replace the values a configuration file supplied.
    details.Delay = flag("delay");
    details.Timeout = flag("timeout");
    details.NotifyID = flag("notify-id");
    return Report(env, "monitor chaos failed, err: ",
                  monitor::MonitorChaosExperiment(details, env));
  }
  if (operation == kValidateResilienceScore) {
    // Here the file's notify id is kept, unlike in monitoring.
    if (!config_mode) details.NotifyID = flag("notify-id");
    return Report(
        env,
        "fail to create template file with API to validate resilience score of the workflow, err: ",
        validate::ValidateResilienceScore(details, env));
  }
  return 0;
}

}  // namespace qel::cmd
