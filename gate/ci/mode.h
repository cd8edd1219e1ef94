// Which CI qel-gate writes for (--ci), and its writer.
#ifndef QEL_GATE_CI_MODE_H_
#define QEL_GATE_CI_MODE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gate/ci/writer.h"
#include "pkg/errors/error.h"

namespace qel::gate::ci {

enum class Mode { kPlain, kGithub, kGitlab };

// The mode an --ci value names: "plain", "github", "gitlab", or "auto": github when the
// environment has GITHUB_ACTIONS=true, else gitlab when it has GITLAB_CI=true, else plain. Any
// other value is an error: `--ci must be auto, github, gitlab or plain, not "VALUE"`.
Expected<Mode> ChooseMode(
    std::string_view value,
    const std::function<std::optional<std::string>(std::string_view name)>& getenv);

// The writer of `mode`. Only the GitHub writer uses env.github_output.
std::unique_ptr<Writer> NewWriter(Mode mode, const WriterEnv& env);

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_MODE_H_
