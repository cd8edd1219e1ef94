// What one run of qel-gate writes for the CI it runs in, beside its progress lines: the CI's
// writer (ci/writer.h) around those lines, then, once the suite has an outcome, the verdict's
// annotations, the reports and the values later steps read.
#ifndef QEL_GATE_CI_OUTPUT_H_
#define QEL_GATE_CI_OUTPUT_H_

#include <memory>
#include <string_view>

#include "gate/ci/cis.h"
#include "gate/ci/writer.h"
#include "gate/progress.h"
#include "gate/report/reports.h"
#include "gate/run.h"
#include "pkg/env/env.h"
#include "pkg/errors/error.h"

namespace qel::gate {

class CiOutput {
 public:
  // `ci` is the --ci value; the CI it names (ci/cis.h) decides the writer and the stream of the
  // log: env.err, or env.out for a CI that reads its commands there. An unknown one gives the
  // plain writer, and ci_error() says why. `live` says which streams are terminals that can
  // redraw a line: the log's decides. `env` must outlive it.
  struct Live {
    bool err = false;
    bool out = false;
  };
  CiOutput(std::string_view ci, const Env& env, Live live);
  // The progress's hook points at this object: it stays where it was made.
  CiOutput(const CiOutput&) = delete;
  CiOutput& operator=(const CiOutput&) = delete;

  Error ci_error() const { return ci_ ? Error() : ci_.error(); }
  // The CI written for: plain when the --ci value named none.
  const ci::CiKind& ci() const { return ci_ ? **ci_ : ci::PlainCi(); }
  // What that CI reads as its commands, for another text than the log that must not hold them.
  ci::CommandSyntax syntax() const { return writer_->syntax(); }

  // The progress of the suite, through the writer; the fold ends before its first verdict or
  // error line.
  Progress& progress() { return progress_; }

  // Opens the fold of the progress lines of `suite` (see Writer::BeginProgress).
  void Begin(const SuiteReport& suite) { writer_->BeginProgress(suite); }

  // After the verdict or error lines: annotates the outcome, writes the reports that `paths`
  // name, then hands the suite's values to the later steps. A report or the values that cannot
  // be written are told on an error line and annotated, and make the status 2 (the step outputs
  // then say "error"). Returns the exit status of the suite (ExitStatusOf).
  int Finish(SuiteReport suite, const ReportPaths& paths);

  // A file of the gate's own (the history) that could not be written: told on an error line and
  // annotated, as a report is; the suite is then in error.
  void WriteFailed(SuiteReport& suite, const Error& error) {
    Fail(error);
    suite.write_failed = true;
  }

 private:
  // Tells `error` (one line) on the progress stream and in an annotation.
  void Fail(const Error& error);

  const Expected<const ci::CiKind*> ci_;
  std::unique_ptr<ci::Writer> writer_;
  Progress progress_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_CI_OUTPUT_H_
