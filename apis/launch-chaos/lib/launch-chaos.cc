/*
 * Turns a launch record into a shell script on disk, runs it and delivers the answer to the
 * console or a file. LaunchChaos drives the order: PrepareScript writes the file through
 * ApiToLanchExperiment, which takes its text from LaunchScript. The captured output is delivered
 * first, and CheckLaunchAnswer then settles the returned error.
 */
#include "apis/launch-chaos/lib/launch-chaos.h"

#include <errno.h>
#include <sys/stat.h>

#include "pkg/common/common.h"
#include "pkg/common/request-script.h"
#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"
#include "pkg/service/run-chaos-experiment.h"

namespace qel::launch {
namespace {

// The script holds the API key: executable for its owner only.
constexpr mode_t kScriptMode = 0700;

}  // namespace

Expected<std::string> LaunchScript(const APIDetails& details) {
  return service::RunChaosExperimentScript(details);
}

Error ApiToLanchExperiment(const APIDetails& details) {
  return WriteRequestScript(details, LaunchScript);
}

Error LaunchChaos(APIDetails details, const Env& env) {
  if (Error err = PrepareScript(&details, ApiToLanchExperiment, [](const Error& e) {
        return Wrap("fail to create template file with API to launch chaos experiment, err: ", e);
      })) {
    return err;
  }
  // The mode is set whatever the file had before, so a script left at 0644 also ends at 0700.
  if (::chmod(details.FileName.c_str(), kScriptMode) != 0) {
    return SysError("chmod", details.FileName, errno);
  }

  runner::RunResult run = RunScript(env, details.FileName, runner::Capture::kCombined);
  // A failed run returns before the answer would be stored or checked.
  if (run.failure) {
    env.out.Write("Error: " + run.failure.text() + "\n");
    return run.failure;
  }
  if (!details.Output.empty()) {
    if (Error err = files::WriteOutputFile(details.Output, run.output)) {
      env.out.Write("Failed to write to output file: " + err.text() + "\n");
      return err;
    }
  } else {
    env.out.Write(run.output + "\n");
  }
  return CheckLaunchAnswer(run.output);
}

}  // namespace qel::launch
