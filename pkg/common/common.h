// The request record's checks and the request script file.
//
// Every operation resolves its script path with CheckFile, checks the record with
// ValidateAPITunables, and writes the formatted script with WriteCmdToFile.
#ifndef QEL_PKG_COMMON_COMMON_H_
#define QEL_PKG_COMMON_COMMON_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel {

// The script path used when the record names none.
inline constexpr std::string_view kDefaultScriptName = "qel-api.sh";

// "Don't know how to derive this tunable? Visit now, Visit now " followed by the documentation link.
const std::string& HintText();

// Checks, on trimmed copies and in this order, that the account, project, workflow and API key
// are not empty; returns the first failure. The record is not changed.
Error ValidateAPITunables(const APIDetails& details);

// The script path for `file_name`, the one rule of CheckFile and WriteCmdToFile:
// kDefaultScriptName when it is empty or white space only, else `file_name` unchanged.
std::string ScriptPath(std::string_view file_name);

// Resolves the script path, ScriptPath(details.FileName). A path that does not exist is created
// empty and owner-only (0600 less the file-creation mask); an existing file, or any other outcome
// of looking it up, is left alone. Fails only when creating the missing file fails, with
// "open PATH: description".
Expected<std::string> CheckFile(const APIDetails& details);

// Replaces the contents of the script at ScriptPath(file_name) with `cmd`, byte for byte.
// The file is created 0600 (less the file-creation mask); an existing file keeps its owner and
// owner bits but loses every group and other bit, since the script holds the API key.
// Errors read "open|chmod|write PATH: description".
Error WriteCmdToFile(std::string_view file_name, std::string_view cmd);

}  // namespace qel

#endif  // QEL_PKG_COMMON_COMMON_H_
