#include "apis/launch-chaos/lib/launch-chaos.h"

#include <errno.h>
#include <sys/stat.h>

#include "pkg/common/common.h"
#include "pkg/common/print.h"
#include "pkg/common/request-values.h"
#include "pkg/errors/sys-error.h"
#include "pkg/runner/runner.h"

namespace qel::launch {
namespace {

// The launch request script: values in the order server, account (query), API key, workflow,
// organisation, account, project.
constexpr std::string_view kTemplate =
    "\n"
    "\tcurl -s --location '%v?accountIdentifier=%v' \\\n"
    "    --header 'x-api-key: %v' \\\n"
    "    --header 'Content-Type: application/json' \\\n"
    "    --data '{\"query\":\"mutation RunChaosExperiment(\\n  $workflowID: String!,\\n  "
    "$identifiers: IdentifiersRequest!\\n) {\\n  runChaosExperiment(\\n    workflowID: "
    "$workflowID,\\n    identifiers: $identifiers\\n  ) {\\n    notifyID\\n  }\\n}\","
    "\"variables\":{\"workflowID\":\"%v\",\"identifiers\":{\"orgIdentifier\":\"%v\","
    "\"accountIdentifier\":\"%v\",\"projectIdentifier\":\"%v\"}}}' --compressed";

// The script holds the API key: executable for its owner only.
constexpr mode_t kScriptMode = 0700;

}  // namespace

Expected<std::string> LaunchScript(const APIDetails& details) {
  Expected<RequestValues> v = EscapeRequestValues(details, Request::kRunChaosExperiment);
  if (!v) return Fail(v.error());
  return FormatValues(kTemplate, {v->Server, v->AccountQuery, v->ApiKey, v->WorkflowID,
                                  v->OrganizationID, v->AccoundID, v->ProjectID});
}

Error ApiToLanchExperiment(const APIDetails& details) {
  if (Error err = ValidateAPITunables(details)) return err;
  Expected<std::string> script = LaunchScript(details);
  if (!script) return script.error();
  return WriteCmdToFile(details.FileName, *script);
}

Error LaunchChaos(APIDetails details) {
  Expected<std::string> path = CheckFile(details);
  if (!path) return path.error();
  details.FileName = *path;

  if (Error err = ApiToLanchExperiment(details)) {
    return Wrap("fail to create template file with API to launch chaos experiment, err: ", err);
  }
  if (::chmod(details.FileName.c_str(), kScriptMode) != 0) {
    return SysError("chmod", details.FileName, errno);
  }

  runner::RunResult run = runner::RunScript(details.FileName, runner::Capture::kCombined);
  if (run.failure) {
    Print({"Error: ", run.failure.text(), "\n"});
    return run.failure;
  }
  if (!details.Output.empty()) {
    if (Error err = WriteOutputFile(details.Output, run.output)) {
      Print({"Failed to write to output file: ", err.text(), "\n"});
      return err;
    }
  } else {
    Print({run.output, "\n"});
  }
  return CheckLaunchAnswer(run.output);
}

}  // namespace qel::launch
