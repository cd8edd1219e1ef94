// What qel-gate writes for the CI it runs in, beside its progress lines and reports: one writer
// per CI (plain.h, github.h, gitlab.h), chosen once (mode.h). Every writer writes its commands
// to standard error, the progress stream, so that their order with the progress lines holds.
//
// The order of calls in a run:
//   BeginProgress        before the first progress line (BeginSuiteProgress for a suite)
//   progress()           every progress line, through the writer's guard (guard.h)
//   EndProgress          after the last progress line, before the verdict lines
//   Annotate             after the verdict lines (or the error line)
//   WriteOutputs         once the reports are written
#ifndef QEL_GATE_CI_WRITER_H_
#define QEL_GATE_CI_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/report/report.h"
#include "pkg/env/clock.h"
#include "pkg/env/output.h"
#include "pkg/errors/error.h"

namespace qel::gate::ci {

// What a writer needs; `err` and `clock` must outlive it.
struct WriterEnv {
  Output& err;                  // standard error
  Clock& clock;                 // for the times a CI's commands carry
  std::string version{};        // qel-gate's version, named by the first progress line in a CI
  std::string github_output{};  // GITHUB_OUTPUT: the file step outputs are appended to, or empty
};

// The report files a run wrote, as later steps are told of them; empty when not asked for.
struct ReportFiles {
  std::string junit{};
  std::string json{};
  std::string summary{};  // --summary (not the CI's own step summary)
};

class Writer {
 public:
  virtual ~Writer() = default;

  // Where the progress lines go: standard error, through the guard that keeps text from outside
  // from becoming a command of this CI.
  virtual Output& progress() = 0;

  // Opens the fold of the progress lines, titled "qel-gate: workflow ID", or "qel-gate: run ID"
  // when `following` a run given. In a CI the first line inside names qel-gate's version.
  virtual void BeginProgress(bool following, std::string_view id) = 0;
  // Opens the fold of the progress lines of a suite of `runs` runs, titled "qel-gate: N runs".
  virtual void BeginSuiteProgress(std::size_t runs) = 0;
  // Closes the fold, if one is open: safe on every way out of a run.
  virtual void EndProgress() = 0;

  // Shows the verdict, or the error of a run that could not be judged, on the CI's page of the
  // run; for a suite, each run's. `whole_list` names what holds every reason when some are left
  // out ("the JSON report"). A suite of one run is annotated as that run alone.
  virtual void Annotate(const SuiteReport& suite, std::string_view whole_list) = 0;
  void Annotate(const Report& report, std::string_view whole_list) {
    Annotate(OneRun(report), whole_list);
  }

  // Hands the run's values, or the suite's, to the later steps of the job. The error is one line.
  virtual Error WriteOutputs(const SuiteReport& suite, const ReportFiles& files) = 0;
  Error WriteOutputs(const Report& report, const ReportFiles& files) {
    return WriteOutputs(OneRun(report), files);
  }
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_WRITER_H_
