#include "apis/monitor-chaos/lib/monitor-chaos.h"

#include <chrono>
#include <limits>

#include "apis/monitor-chaos/lib/list-workflow-run.h"
#include "pkg/common/common.h"
#include "pkg/common/print.h"
#include "pkg/common/quote.h"
#include "pkg/common/text.h"
#include "pkg/runner/runner.h"

namespace qel::monitor {
namespace {

constexpr int64_t kDefaultTimeout = 180;
constexpr int64_t kDefaultDelay = 2;

// `seconds` as a wait, saturating instead of overflowing.
std::chrono::nanoseconds Seconds(int64_t seconds) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 1'000'000'000;
  if (seconds > kMax) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(seconds);
}

}  // namespace

bool IsTerminalPhase(std::string_view state) {
  std::string_view phase = TrimSpace(state);
  return phase == "Completed" || phase == "Stopped" || phase == "Completed_With_Probe_Failure";
}

Expected<int64_t> ParseSeconds(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return Fail(Error("strconv.ParseInt: parsing " + Quote(text) + ": " + std::string(why)));
  };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail("invalid syntax");
  // Accumulate as a negative number so that the minimum value fits.
  int64_t value = 0;
  bool overflow = false;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : digits) {
    if (c < '0' || c > '9') return fail("invalid syntax");
    int d = c - '0';
    if (value < (kMin + d) / 10) overflow = true;
    if (!overflow) value = value * 10 - d;
  }
  if (overflow || (!negative && value == kMin)) return fail("value out of range");
  return negative ? value : -value;
}

Expected<std::string> MonitorScript(const APIDetails& details) {
  Expected<std::string> request = ListWorkflowRunScript(details, "\t");
  if (!request) return request;
  return *request + " | jq -r '.data.listWorkflowRun.workflowRuns[0].phase'";
}

Error ApiToMonitorExperiment(const APIDetails& details) {
  if (Error err = ValidateAPITunables(details)) return err;
  Expected<std::string> script = MonitorScript(details);
  if (!script) return script.error();
  if (Error err = WriteCmdToFile(details.FileName, *script)) return err;
  Print({"The file containing the API command is created successfully\n"});
  return Error();
}

Error Poll(const std::string& script_path) {
  runner::RunResult run = runner::RunScript(script_path, runner::Capture::kSeparate);
  if (run.failure) {
    Print({"Error: ", run.stderr_text, "\n"});
    return run.failure;
  }
  if (IsTerminalPhase(run.output)) {
    Print({"Experiment completed, CurrentState: ", run.output});
    return Error();
  }
  std::string waiting = "Waiting for experiment completion... CurrentState: " + run.output;
  Print({waiting});
  return Error(std::move(waiting));
}

Error MonitorChaosExperiment(APIDetails details, retry::Sleeper sleep) {
  Expected<std::string> path = CheckFile(details);
  if (!path) return path.error();
  details.FileName = *path;

  if (Error err = ApiToMonitorExperiment(details)) {
    return Wrap("fail to create template file with API to monitor experiment, err: ", err);
  }
  Expected<int64_t> delay = ParseSeconds(details.Delay);
  if (!delay) return delay.error();
  Expected<int64_t> timeout = ParseSeconds(details.Timeout);
  if (!timeout) return timeout.error();
  if (*delay < 0) return Error("the delay can't be negative: " + details.Delay);
  if (*timeout < 0) return Error("the timeout can't be negative: " + details.Timeout);
  if (*timeout == 0) *timeout = kDefaultTimeout;
  if (*delay == 0) *delay = kDefaultDelay;

  Print({"The timeout: ", std::to_string(*timeout), " and delay: ", std::to_string(*delay), " \n"});

  retry::Model policy = retry::Times(static_cast<uint64_t>(*timeout / *delay)).Wait(Seconds(*delay));
  policy.sleep = std::move(sleep);
  const std::string script = details.FileName;
  return policy.Try([&script](uint64_t) { return Poll(script); });
}

}  // namespace qel::monitor
