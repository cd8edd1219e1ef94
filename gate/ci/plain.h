// The writer for no CI in particular: the progress lines as they are, under the leading-"::" rule
// of guard.h (which no line qel-gate writes itself can meet), and nothing else.
#ifndef QEL_GATE_CI_PLAIN_H_
#define QEL_GATE_CI_PLAIN_H_

#include "gate/ci/guard.h"
#include "gate/ci/writer.h"

namespace qel::gate::ci {

class PlainWriter final : public Writer {
 public:
  explicit PlainWriter(const WriterEnv& env) : guard_(env.err, /*brackets=*/false) {}

  Output& progress() override { return guard_; }
  void BeginProgress(bool, std::string_view) override {}
  void BeginSuiteProgress(std::size_t) override {}
  void EndProgress() override {}
  using Writer::Annotate;
  void Annotate(const SuiteReport&, std::string_view) override {}
  using Writer::WriteOutputs;
  Error WriteOutputs(const SuiteReport&, const ReportFiles&) override { return Error(); }

 private:
  GuardedOutput guard_;
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_PLAIN_H_
