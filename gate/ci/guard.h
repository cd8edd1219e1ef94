// Keeping text from outside (step names, phases, the service's messages, paths) from being read
// as a CI's command when qel-gate writes it to the log.
//
// A CI runner reads a log line as a command when, after leading white space, it begins with
// "::" (GitHub Actions, and others that took the form); GitHub Actions also when "##[" stands
// anywhere in it; the Azure Pipelines agent when "##vso[" stands anywhere in it, and its log
// viewer formats a line that holds "##[". The rule, one for every line qel-gate writes to the log:
//   - in every mode, a line that begins, after white space, with "::" shows its second ":" as
//     U+FFFD, the replacement character: "::error::x" is written ":\uFFFDerror::x";
//   - on GitHub Actions and Azure Pipelines, every "##[" shows its "[" as U+FFFD: "##[add-mask]"
//     is written "##\uFFFDadd-mask]";
//   - on Azure Pipelines, every "##vso[" (in any case) shows its "[" as U+FFFD too.
// U+FFFD is what qel-gate already shows in place of a control character (OneLine), so a reader
// sees at once that the text was changed. White space is what the runner trims: ASCII blanks and
// the Unicode spaces (U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000), and, to be safe, U+180E, U+200B and U+FEFF. A line ends at LF or CR.
// qel-gate's own commands pass through WriteOwn, unchanged.
#ifndef QEL_GATE_CI_GUARD_H_
#define QEL_GATE_CI_GUARD_H_

#include <string>
#include <string_view>

#include "pkg/env/output.h"

namespace qel::gate::ci {

// A CI's commands, as far as the rule goes.
enum class CommandSyntax {
  kColons,  // "::" at a line's start only
  kGithub,  // and "##["
  kAzure,   // and "##[" and "##vso["
};

// Where a "##[" or "##vso[" may be under way: the bytes of it seen so far.
enum class Marker { kNone, kHash, kHashes, kV, kVs, kVso };

class GuardedOutput final : public Output {
 public:
  // Writes to `out`, which must outlive it, under the rule for `syntax`.
  GuardedOutput(Output& out, CommandSyntax syntax) : out_(out), syntax_(syntax) {}
  // Writes what is held of a character cut between two writes.
  ~GuardedOutput() override;

  // Writes `text`, the lines and pieces of lines from any writer, under the rule. A character
  // that may be white space at a line's start, cut between two writes, is held until the next.
  void Write(std::string_view text) override;

  // Writes qel-gate's own whole `lines` (ending with a line feed) unchanged, on a line of their
  // own: after a line feed when the stream is in the middle of a line.
  void WriteOwn(std::string_view lines);

  CommandSyntax syntax() const { return syntax_; }

 private:
  Output& out_;
  const CommandSyntax syntax_;
  bool lead_ = true;    // only white space since the line began
  bool colon_ = false;  // ... and then one ':'
  Marker marker_ = Marker::kNone;
  bool mid_line_ = false;
  std::string held_;  // the start of a character cut at the end of the last write
};

// The "##[" and "##vso[" rules of `syntax` alone, for a piece of text that a command line carries
// after its own start (a title, a message).
std::string NoBracketCommands(std::string_view text, CommandSyntax syntax);

// Outside text as a command line of `syntax` may carry it, before the CI's own escaping: on one
// line (OneLine), then NoBracketCommands.
std::string CommandText(std::string_view text, CommandSyntax syntax);

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_GUARD_H_
