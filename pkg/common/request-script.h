// The steps every operation takes before it runs its request script.
#ifndef QEL_PKG_COMMON_REQUEST_SCRIPT_H_
#define QEL_PKG_COMMON_REQUEST_SCRIPT_H_

#include <functional>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel {

// Makes the text of a request script for a record, or says why no script can carry its values.
using ScriptBuilder = std::function<Expected<std::string>(const APIDetails&)>;

// Checks the record (ValidateAPITunables), builds its script with `build` and writes it to
// details.FileName (WriteCmdToFile). Returns the first failure.
Error WriteRequestScript(const APIDetails& details, const ScriptBuilder& build);

// Turns a failure of an operation's script step into the error the operation reports.
using FailureWrapper = std::function<Error(const Error&)>;

// An operation's script step: resolves details->FileName to the script path (CheckFile), then
// calls `write` with the record. A failure of `write` comes back through `wrap`; a failure of
// CheckFile comes back unchanged.
Error PrepareScript(APIDetails* details, const std::function<Error(const APIDetails&)>& write,
                    const FailureWrapper& wrap);

}  // namespace qel

#endif  // QEL_PKG_COMMON_REQUEST_SCRIPT_H_
