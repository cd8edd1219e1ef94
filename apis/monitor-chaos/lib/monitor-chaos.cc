/*
 * Follows a workflow run by polling its phase through a generated script until the phase is final
 * or the retry budget is spent. MonitorChaosExperiment writes the script once, then reads the
 * delay and timeout and hands Poll to the retry policy. Poll's result steers the loop: no error
 * ends it, while a failed script or a phase that is not final asks for another try.
 */
#include "apis/monitor-chaos/lib/monitor-chaos.h"

#include <chrono>
#include <limits>

#include "pkg/common/request-script.h"
#include "pkg/service/list-workflow-run.h"
#include "pkg/service/phases.h"
#include "pkg/text/integer.h"
#include "pkg/text/quote.h"
#include "pkg/text/space.h"
#include "pkg/utils/retry/retry.h"

namespace qel::monitor {
namespace {

constexpr int64_t kDefaultTimeout = 180;
constexpr int64_t kDefaultDelay = 2;

// `seconds` as a wait, saturating instead of overflowing.
std::chrono::nanoseconds Seconds(int64_t seconds) {
  // The largest number of whole seconds that fits in signed 64-bit nanoseconds, 9223372036. One
  // second more gives the maximum wait.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 1'000'000'000;
  if (seconds > kMax) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(seconds);
}

}  // namespace

bool IsTerminalPhase(std::string_view state) {
  return service::IsMonitorFinalPhase(text::TrimSpace(state));
}

Expected<int64_t> ParseSeconds(std::string_view text) {
  std::expected<int64_t, text::NumberError> n = text::ParseInt64(text);
  if (n) return *n;
  return Fail(Error("strconv.ParseInt: parsing " + text::Quote(text, text::PrintRule::kFixed) +
                    ": " + std::string(text::NumberErrorText(n.error()))));
}

Expected<std::string> MonitorScript(const APIDetails& details) {
  Expected<std::string> request = service::ListWorkflowRunScript(details, "\t");
  if (!request) return request;
  // jq -r prints the phase without quotes. A missing run or phase prints as "null", which is not
  // final, so polling goes on.
  return *request + " | jq -r '.data.listWorkflowRun.workflowRuns[0].phase'";
}

Error ApiToMonitorExperiment(const APIDetails& details, Output& out) {
  if (Error err = WriteRequestScript(details, MonitorScript)) return err;
  out.Write("The file containing the API command is created successfully\n");
  return Error();
}

Error Poll(const std::string& script_path, const Env& env) {
  // Error output is captured apart, so that it can't mix with the phase text compared below.
  runner::RunResult run = RunScript(env, script_path, runner::Capture::kSeparate);
  if (run.failure) {
    env.out.Write("Error: " + run.stderr_text + "\n");
    return run.failure;
  }
  if (IsTerminalPhase(run.output)) {
    env.out.Write("Experiment completed, CurrentState: " + run.output);
    return Error();
  }
  std::string waiting = "Waiting for experiment completion... CurrentState: " + run.output;
  env.out.Write(waiting);
  return Error(std::move(waiting));
}

Error MonitorChaosExperiment(APIDetails details, const Env& env) {
  if (Error err = PrepareScript(
          &details, [&env](const APIDetails& d) { return ApiToMonitorExperiment(d, env.out); },
          [](const Error& e) {
            return Wrap("fail to create template file with API to monitor experiment, err: ", e);
          })) {
    return err;
  }
  Expected<int64_t> delay = ParseSeconds(details.Delay);
  if (!delay) return delay.error();
  Expected<int64_t> timeout = ParseSeconds(details.Timeout);
  if (!timeout) return timeout.error();
  // Negative values must go before the division below, where a negative quotient would become a
  // huge unsigned count.
  if (*delay < 0) return Error("the delay can't be negative: " + details.Delay);
  if (*timeout < 0) return Error("the timeout can't be negative: " + details.Timeout);
  if (*timeout == 0) *timeout = kDefaultTimeout;
  if (*delay == 0) *delay = kDefaultDelay;

  env.out.Write("The timeout: " + std::to_string(*timeout) +
                " and delay: " + std::to_string(*delay) + " \n");

  // Times counts the tries after the first. A timeout of 12 and a delay of 5 give 12 / 5 = 2, so
  // three polls. The delay can't be zero here, because zero was replaced by its default.
  retry::Model policy =
      retry::Times(static_cast<uint64_t>(*timeout / *delay)).Wait(Seconds(*delay));
  policy.sleep = env.sleep;
  const std::string script = details.FileName;
  return policy.Try([&script, &env](uint64_t) { return Poll(script, env); });
}

}  // namespace qel::monitor
