/*
 * Chains the checks, the builder and the file functions, stopping at the first failure, so a
 * record that fails its checks or cannot be built leaves the script's contents alone.
 */
#include "pkg/common/request-script.h"

#include "pkg/common/common.h"

namespace qel {

Error WriteRequestScript(const APIDetails& details, const ScriptBuilder& build) {
  if (Error err = ValidateAPITunables(details)) return err;
  Expected<std::string> script = build(details);
  if (!script) return script.error();
  return WriteCmdToFile(details.FileName, *script);
}

Error PrepareScript(APIDetails* details, const std::function<Error(const APIDetails&)>& write,
                    const FailureWrapper& wrap) {
  Expected<std::string> path = CheckFile(*details);
  if (!path) return path.error();
  // Stored before `write` runs, and kept even when it fails.
  details->FileName = *path;
  if (Error err = write(*details)) return wrap(err);
  return Error();
}

}  // namespace qel
