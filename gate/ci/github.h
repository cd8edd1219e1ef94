// The writer for GitHub Actions.
//
//   ::group::qel-gate: workflow W ... ::endgroup::   the fold (writer.h)
//   ::error title=qel-gate%3A CHECK::REASON          an error annotation (writer.h)
//   ::notice title=qel-gate%3A passed::VERDICT       a notice
// Step outputs are appended to GITHUB_OUTPUT (StepOutputLines).
//
// Outside text in a command goes first through OneLine, then the "##[" rule (guard.h), then the
// runner's escaping: ActionsMessage for the message, ActionsProperty for a property's value.
#ifndef QEL_GATE_CI_GITHUB_H_
#define QEL_GATE_CI_GITHUB_H_

#include <memory>
#include <string>
#include <string_view>

#include "gate/ci/writer.h"

namespace qel::gate::ci {

// A command's message as the runner reads it back: '%' -> %25 (first), CR -> %0D, LF -> %0A.
std::string ActionsMessage(std::string_view text);

// A command's property value: as ActionsMessage, and ':' -> %3A, ',' -> %2C.
std::string ActionsProperty(std::string_view text);

// The step outputs (values.h), one "name=value" line each, LF-ended. Values are never cut; each
// goes through OneLine, so that none can end its line and add an output of its own.
std::string StepOutputLines(const SuiteReport& suite, const ReportPaths& paths);

class GithubWriter final : public Writer {
 public:
  // Reads GITHUB_OUTPUT from env.getenv.
  explicit GithubWriter(const WriterEnv& env);

  // Appends StepOutputLines to GITHUB_OUTPUT, when it is set: "cannot write the step outputs:
  // open PATH: DESCRIPTION".
  Error WriteOutputs(const SuiteReport& suite, const ReportPaths& paths) override;

 private:
  std::string FoldOpen(std::string_view title) override;
  std::string FoldClose() override { return "::endgroup::\n"; }
  void Annotation(Level level, std::string_view title, std::string_view message) override;

  const std::string output_file_;
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_GITHUB_H_
