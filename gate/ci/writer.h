// What qel-gate writes for the CI it runs in, beside its progress lines and reports: one writer
// per CI (cis.h lists them), on one base that holds what they share. Every writer writes its
// commands to the stream its CI reads them from (the log, cis.h), the progress stream, so that
// their order with the progress lines holds.
//
// The order of calls in a run:
//   BeginProgress        before the first progress line
//   progress()           every progress line, through the writer's guard (guard.h)
//   EndProgress          after the last progress line, before the verdict lines
//   Annotate             after the verdict lines (or the error line)
//   WriteOutputs         once the reports are written
//
// The fold: a CI that folds the progress lines opens the fold with a line of its own (FoldOpen)
// titled "qel-gate: workflow W", "qel-gate: run NOTIFY" when following a run given, or
// "qel-gate: N runs" for a suite; the first line inside names qel-gate's version; the CI's own
// line closes it (FoldClose).
//
// The annotations: for one run, each failed check's reason titled "qel-gate: CHECK" (CHECK is
// AnnotationTitle), or the error titled "qel-gate: error", or a pass titled "qel-gate: passed"
// with "run NOTIFY ended in phase PHASE, resiliency score S%". For a suite, each run's titled
// "qel-gate: NAME: CHECK" (NAME is RunNames(suite)[i]) or "qel-gate: NAME: error"; then, once,
// a notice "qel-gate: skipped" ("N runs were not waited for (--fail-fast)") when some were, and
// a notice "qel-gate: passed" ("all N runs passed", or "P of N runs passed") when the suite
// passed. At most kMaxReasons errors in all, one by one, then one titled "qel-gate: more
// reasons": "N more reasons are left out; WHOLE_LIST has them all". Each drop told as a warning
// (--regression warn) is a warning titled as an error would be, under a cap of its own: at most
// kMaxReasons, then one titled "qel-gate: more warnings".
#ifndef QEL_GATE_CI_WRITER_H_
#define QEL_GATE_CI_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/ci/guard.h"
#include "gate/report/reports.h"
#include "gate/run.h"
#include "pkg/env/clock.h"
#include "pkg/env/env.h"
#include "pkg/env/output.h"
#include "pkg/errors/error.h"

namespace qel::gate::ci {

// The most reasons annotated one by one: GitHub Actions shows at most 10 error annotations of a
// step, and the last is kept for the count of those left out. Every CI keeps the same cap.
inline constexpr std::size_t kMaxReasons = 9;

// What a writer needs; `log` and `clock` must outlive it.
struct WriterEnv {
  Output& log;            // where the CI reads the job's log and its commands
  Clock& clock;           // for the times a CI's commands carry
  std::string version{};  // qel-gate's version, named by the first line of the fold
  Getenv getenv{};        // the files and settings the CI names in the environment
};

class Writer {
 public:
  Writer(const WriterEnv& env, CommandSyntax syntax)
      : guard_(env.log, syntax), version_(env.version) {}
  virtual ~Writer() = default;

  // Where the progress lines go: the log, through the guard that keeps text from outside from
  // becoming a command of this CI.
  Output& progress() { return guard_; }
  // The commands of its CI, as its guard keeps them out (guard.h).
  CommandSyntax syntax() const { return guard_.syntax(); }

  // Opens the fold of the progress lines of `suite`.
  void BeginProgress(const SuiteReport& suite);
  // Closes the fold, if one is open: safe on every way out of a run.
  void EndProgress();

  // Shows the verdict of each run, or its error, on the CI's page of the run (see above).
  // `whole_list` names what holds every reason when some are left out ("the JSON report").
  void Annotate(const SuiteReport& suite, std::string_view whole_list);
  // Shows `error`, one line, that ended the gate: an annotation titled "qel-gate: error".
  void AnnotateError(std::string_view error) {
    Annotation(Level::kError, "qel-gate: error", error);
  }

  // Hands the values of the gate to the later steps of the job (values.h). The error is one line.
  virtual Error WriteOutputs(const SuiteReport& suite, const ReportPaths& paths) {
    (void)suite, (void)paths;
    return Error();
  }

 protected:
  enum class Level { kError, kWarning, kNotice };

  // The CI's line that opens a fold titled `title` (outside text), and the one that closes it;
  // empty for a CI that folds nothing.
  virtual std::string FoldOpen(std::string_view title) {
    (void)title;
    return "";
  }
  virtual std::string FoldClose() { return ""; }
  // Writes one annotation; `title` and `message` are outside text. By default, none.
  virtual void Annotation(Level level, std::string_view title, std::string_view message) {
    (void)level, (void)title, (void)message;
  }

  GuardedOutput& log() { return guard_; }

 private:
  GuardedOutput guard_;
  const std::string version_;
  bool open_ = false;  // whether a fold is open
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_WRITER_H_
