#include "apis/validate-resilience-score/lib/validate-resilience-score.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "pkg/common/common.h"
#include "pkg/common/request-script.h"
#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"
#include "pkg/service/list-workflow-run.h"
#include "pkg/service/run-list.h"
#include "pkg/text/space.h"

namespace qel::validate {

using text::TrimSpace;

namespace {

constexpr std::string_view kIndent = "\t\t";
constexpr std::string_view kProbePipeline =
    " | jq -r '.data.listWorkflowRun.workflowRuns[0].executionData' |jq -r '.nodes'|  "
    "jq 'map(select(has(\"chaosData\"))) | .[].chaosData.probeSuccessPercentage'";

// An owner-only temporary file that is removed when this goes out of scope.
class PrivateTempFile {
 public:
  PrivateTempFile() = default;
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;
  ~PrivateTempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates the file with `text` in it, in the folder TMPDIR names (or /tmp when it is unset or
  // empty).
  Error Create(std::string_view text, const Getenv& getenv) {
    std::string dir = getenv("TMPDIR").value_or("");
    std::string tmpl = (dir.empty() ? std::string("/tmp") : dir) + "/qel-answer-XXXXXX";
    int fd = ::mkstemp(tmpl.data());  // 0600
    if (fd < 0) return SysError("open", tmpl, errno);
    ::close(fd);
    path_ = tmpl;
    return WriteCmdToFile(path_, text);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Stages 3 and 4: the full-answer script, which holds the API key, goes to a private file of its
// own, runs, and is removed; its answer is returned.
Expected<std::string> FullAnswer(const APIDetails& details, const Env& env) {
  PrivateTempFile script;
  Expected<std::string> text = GetResilienceScoreOutput(details);
  Error err = text ? script.Create(*text, env.getenv) : text.error();
  if (err) {
    env.out.Write("Stage 3: Failed to write initial output to file. Error: " + err.text() + "\n");
    return Fail(err);
  }
  runner::RunResult answer = RunScript(env, script.path(), runner::Capture::kCombined);
  if (answer.failure) {
    env.out.Write("Stage 4: Failed to execute output file. Error: " + answer.failure.text() +
                  ", Output: " + answer.output + "\n");
    return Fail(answer.failure);
  }
  return std::move(answer.output);
}

}  // namespace

Error CheckRunAnswer(std::string_view answer) {
  const service::RunList list = service::ReadRunList(answer);
  const bool counts = list.first && list.first->object &&
                      list.first->execution_data == service::ExecutionData::kText &&
                      list.first->nodes;
  if (!counts) return Error("the service's answer holds no run with execution data");
  return Error();
}

Expected<std::string> GetResilienceScoreOutput(const APIDetails& details) {
  return service::ListWorkflowRunScript(details, kIndent);
}

Expected<std::string> ProbeScript(const APIDetails& details) {
  Expected<std::string> request = service::ListWorkflowRunScript(details, kIndent);
  if (!request) return request;
  return *request + std::string(kProbePipeline);
}

Error PrepareResilienceScoreCMD(const APIDetails& details) {
  return WriteRequestScript(details, ProbeScript);
}

Error ValidateResilienceScore(APIDetails details, const Env& env) {
  // Stage 1: the probe script.
  if (Error err = PrepareScript(&details, PrepareResilienceScoreCMD, [](const Error& e) {
        return Error(
            "Stage 1: Failed to create template file with API to validate resilience score for "
            "an experiment. Error: " + e.text());
      })) {
    return err;
  }

  // Stage 2: the probe percentages.
  runner::RunResult probe = RunScript(env, details.FileName, runner::Capture::kCombined);
  if (probe.failure) {
    env.out.Write("Stage 2: Command execution failed. Error: " + probe.failure.text() +
                  ", Output: " + probe.output + "\n");
    return probe.failure;
  }

  // The probe pipeline turns an empty or broken answer into no percentages at all, just as it
  // does a run without chaos steps; the whole answer tells the two apart.
  const bool no_percentages = TrimSpace(probe.output).empty();
  if (!details.Output.empty() || no_percentages) {
    Expected<std::string> answer = FullAnswer(details, env);
    if (!answer) return answer.error();
    if (no_percentages) {
      if (Error err = CheckRunAnswer(*answer)) {
        env.out.Write("Stage 2: Command execution failed. Error: " + err.text() + ", Output: " +
                      probe.output + "\n");
        return err;
      }
    }
    // Stage 5: only the answer reaches the output file.
    if (!details.Output.empty()) {
      if (Error write = files::WriteOutputFile(details.Output, *answer)) {
        env.out.Write("Stage 5: Failed to write complete output to file. Error: " + write.text() +
                      "\n");
        return write;
      }
    }
  }

  env.out.Write(std::string(TrimSpace(probe.output)) + "\n");
  return Error();
}

}  // namespace qel::validate
