/*
 * Turns the --ci value into a mode, and a mode into its writer. A value that names a mode wins
 * without a look at the environment.
 */
#include "gate/ci/mode.h"

#include "gate/ci/github.h"
#include "gate/ci/gitlab.h"
#include "gate/ci/plain.h"
#include "pkg/text/quote.h"

namespace qel::gate::ci {

Expected<Mode> ChooseMode(
    std::string_view value,
    const std::function<std::optional<std::string>(std::string_view name)>& getenv) {
  if (value == "plain") return Mode::kPlain;
  if (value == "github") return Mode::kGithub;
  if (value == "gitlab") return Mode::kGitlab;
  if (value != "auto") {
    return Fail(Error("--ci must be auto, github, gitlab or plain, not " + text::Quote(value)));
  }
  // The comparison is exact and an unset variable equals no string, so "TRUE" or "1" does not
  // match.
  if (getenv("GITHUB_ACTIONS") == "true") return Mode::kGithub;
  if (getenv("GITLAB_CI") == "true") return Mode::kGitlab;
  return Mode::kPlain;
}

std::unique_ptr<Writer> NewWriter(Mode mode, const WriterEnv& env) {
  switch (mode) {
    case Mode::kGithub:
      return std::make_unique<GithubWriter>(env);
    case Mode::kGitlab:
      return std::make_unique<GitlabWriter>(env);
    case Mode::kPlain:
      break;
  }
  // Reached through the break for kPlain, and by a value outside the enumerators.
  return std::make_unique<PlainWriter>(env);
}

}  // namespace qel::gate::ci
