// What one run of qel-gate writes for the CI it runs in, beside its progress lines: the CI's
// writer (ci/writer.h) around those lines, then, once the run has an outcome, the verdict's
// annotations, the reports and the values later steps read. Also the flags that choose them.
#ifndef QEL_GATE_CI_OUTPUT_H_
#define QEL_GATE_CI_OUTPUT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "gate/ci/mode.h"
#include "gate/ci/writer.h"
#include "gate/progress.h"
#include "gate/report/report.h"
#include "gate/report/reports.h"
#include "pkg/env/clock.h"
#include "pkg/env/env.h"
#include "pkg/env/output.h"
#include "pkg/errors/error.h"

namespace qel::gate {

// Declares --ci, --dotenv and --version on `command`.
void DeclareCiFlags(cli::Command& command);

// "qel-gate VERSION\n": the build's version, as the package and the archive carry it.
std::string VersionLine();

// Checks, before anything is sent, that every report file asked for by a flag (--junit, --json,
// --summary, --dotenv) can be written; the first fault, as CheckReportTargets gives it.
Error CheckReportPaths(const ReportPaths& paths);

class CiOutput {
 public:
  // `ci` is the --ci value; the mode it names (ci/mode.h) decides the writer. An unknown one
  // gives the plain writer, and mode_error() says why. `err`, `clock` and `getenv` must outlive
  // it; GITHUB_OUTPUT is read from `getenv`.
  CiOutput(std::string_view ci, Output& err, Clock& clock, const Getenv& getenv, bool live);

  Error mode_error() const { return mode_ ? Error() : mode_.error(); }

  // The progress of the run, through the writer; the fold ends before its first verdict or
  // error line.
  Progress& progress() { return progress_; }

  // Opens the fold of the progress lines of one run (see Writer::BeginProgress).
  void Begin(bool following, std::string_view id) { writer_->BeginProgress(following, id); }
  // Opens the fold of the progress lines of a suite of `runs` runs: "qel-gate: N runs".
  void BeginSuite(std::size_t runs) { writer_->BeginSuiteProgress(runs); }

  // After the verdict or error lines: annotates the outcome, writes the reports that `paths` name,
  // then hands the suite's values to the later steps. A report or the values that cannot be
  // written are told on an error line and annotated, and make the status 2 (the step outputs then
  // say "error"). Returns the exit status: 1 when the suite failed (SuiteStatus), else 2 when it
  // is in error, else 0.
  int Finish(const SuiteReport& suite, const ReportPaths& paths);
  // The same for one run: Finish(OneRun(report), paths).
  int Finish(const Report& report, const ReportPaths& paths);

 private:
  // Tells `error` (one line) on the progress stream and in an annotation.
  void Fail(const Error& error);

  const Expected<ci::Mode> mode_;
  std::unique_ptr<ci::Writer> writer_;
  Progress progress_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_CI_OUTPUT_H_
