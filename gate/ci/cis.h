// The CIs qel-gate writes for (--ci), as one table: each row a CI's name, how `auto` detects it,
// the stream its commands go to and how its writer is made. Adding a CI is one writer and one row.
#ifndef QEL_GATE_CI_CIS_H_
#define QEL_GATE_CI_CIS_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gate/ci/writer.h"
#include "pkg/env/env.h"
#include "pkg/errors/error.h"

namespace qel::gate::ci {

struct CiKind {
  std::string_view name;   // the --ci value
  std::string_view title;  // as the manual page and the plan name it: "GitHub Actions"
  // `auto` takes it when the environment has `variable` set to exactly `value`; empty: never.
  std::string_view variable{};
  std::string_view value{};
  // The stream its runner reads the log and its commands from.
  enum class Stream { kErr, kOut } stream = Stream::kErr;
  std::unique_ptr<Writer> (*make)(const WriterEnv& env) = nullptr;
  // What the manual page (gate/manual.h) says of it: sentences of what it shows and hands on (may
  // be empty), and what its guard shows as U+FFFD beyond a leading "::" (guard.h; empty for
  // nothing more).
  std::string (*help)() = nullptr;
  std::string_view guard{};
};

// The CIs, in the order `auto` tries them; the last, "plain", is no CI in particular.
std::span<const CiKind> CiKinds();

// The CI an --ci value names: a row's name, or "auto": the first row whose variable the
// environment sets to its value, else plain. Any other value is an error: `--ci must be auto,
// github, gitlab or plain, not "VALUE"`.
Expected<const CiKind*> ChooseCi(std::string_view value, const Getenv& getenv);

// The row of no CI in particular.
const CiKind& PlainCi();

// The --ci values, "auto" first.
std::vector<std::string> CiValues();

// The --ci usage: "The CI to write for, by `name`: github, gitlab, plain, or auto (from
// $GITHUB_ACTIONS, $GITLAB_CI)".
std::string CiUsage();

// The manual page's paragraph on the CIs, unwrapped: how `auto` chooses, the fold, each CI's own
// sentences, what the guards change, and the values handed to later steps.
std::string CiHelp();

// `items` joined as a list ending in `last`: "a", "a and b", "a, b and c"; with kBeforeLast,
// "a, and b", "a, b, and c".
enum class Comma { kNone, kBeforeLast };
std::string ListText(const std::vector<std::string>& items, std::string_view last = "and",
                     Comma comma = Comma::kNone);

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_CIS_H_
