// The writer for GitHub Actions.
//
// Progress lines sit in a group, "::group::qel-gate: workflow W" (or "run NOTIFY") ...
// "::endgroup::", the first line inside naming qel-gate's version. After the verdict lines:
//   ::error title=qel-gate%3A CHECK::REASON     one per failed check, at most kMaxReasons, then
//                                               one saying how many are left out and where all are
//   ::error title=qel-gate%3A error::TEXT       when the run could not be judged
//   ::notice title=qel-gate%3A passed::VERDICT  when it passed
// CHECK is the check's name ("phase", "probe: STEP", "resiliency score", "probe: (no chaos
// step)"), or "timeout". Step outputs are appended to GITHUB_OUTPUT (StepOutputs).
//
// A suite of several runs has its group titled "qel-gate: N runs", and:
//   ::error title=qel-gate%3A NAME%3A CHECK::REASON   per failed check of each run, in order
//   ::error title=qel-gate%3A NAME%3A error::TEXT     per run that could not be judged
//                                                    at most kMaxReasons for the whole suite,
//                                                    then one "more reasons" as for one run
//   ::notice title=qel-gate%3A skipped::N runs were not waited for (--fail-fast)
//                                                    once, when some were (none are annotated)
//   ::notice title=qel-gate%3A passed::all N runs passed                   when the suite passed
// NAME is RunNames(suite)[i]: the run's workflow id, or its notify id when followed, " #2" ...
// after a repeated one. A passing run of a suite that failed is not annotated.
//
// Outside text in a command goes first through OneLine, then the "##[" rule (guard.h), then the
// runner's escaping: ActionsMessage for the message, ActionsProperty for a property's value.
#ifndef QEL_GATE_CI_GITHUB_H_
#define QEL_GATE_CI_GITHUB_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/ci/guard.h"
#include "gate/ci/writer.h"

namespace qel::gate::ci {

// The most reasons annotated one by one: the runner shows at most 10 error annotations of a
// step, and the last is kept for the count of those left out.
inline constexpr std::size_t kMaxReasons = 9;

// A command's message as the runner reads it back: '%' -> %25 (first), CR -> %0D, LF -> %0A.
std::string ActionsMessage(std::string_view text);

// A command's property value: as ActionsMessage, and ':' -> %3A, ',' -> %2C.
std::string ActionsProperty(std::string_view text);

// The step outputs, one "name=value" line each, LF-ended, in this order: notify-id, workflow-id,
// phase, resiliency-score, passed (true/false), status (passed/failed/error), junit-report,
// json-report, summary-report. A value not known is empty. Values are never cut; each goes
// through OneLine, so that none can end its line and add an output of its own.
std::string StepOutputs(const Report& report, const ReportFiles& files);
// One run: exactly StepOutputs(suite.runs[0], files), but for passed and status when
// suite.write_failed (ValuesOf). Several: the same names, the four naming one run empty, passed
// and status the suite's, then runs, failed-runs and notify-ids, lists by RunList (report.h).
std::string StepOutputs(const SuiteReport& suite, const ReportFiles& files);

class GithubWriter final : public Writer {
 public:
  explicit GithubWriter(const WriterEnv& env);

  Output& progress() override { return guard_; }
  void BeginProgress(bool following, std::string_view id) override;
  void BeginSuiteProgress(std::size_t runs) override;
  void EndProgress() override;
  using Writer::Annotate;
  void Annotate(const SuiteReport& suite, std::string_view whole_list) override;
  using Writer::WriteOutputs;
  // Appends StepOutputs to GITHUB_OUTPUT, when it is set: "cannot write the step outputs: open
  // PATH: DESCRIPTION".
  Error WriteOutputs(const SuiteReport& suite, const ReportFiles& files) override;

 private:
  // Opens the group, titled `title` (outside text).
  void Open(std::string_view title);
  // The annotation that counts the `left` reasons left out past kMaxReasons.
  void MoreReasons(std::size_t left, std::string_view whole_list);
  void AnnotateRun(const Report& report, std::string_view whole_list);
  // Writes the command `name` with a title of `title` and the message `message`, both outside
  // text.
  void Command(std::string_view name, std::string_view title, std::string_view message);

  GuardedOutput guard_;
  bool open_ = false;  // whether a fold is open
  const std::string version_;
  const std::string output_file_;
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_GITHUB_H_
