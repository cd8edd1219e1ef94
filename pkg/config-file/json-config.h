// The JSON configuration file named by the `config` flag of `generate`.
//
// The file holds one JSON value: an array of entries, each an object whose keys name the values
// of one request. Only the first entry is used. The rules:
//
//  - Exactly one JSON value is read from the start of the input, after optional white space (and
//    an optional UTF-8 byte order mark); whatever follows it is never read.
//  - The value must be an array or null. null and [] mean "no entry".
//  - Every element must be an object or null (null is an entry with every value empty). All
//    elements are checked; only the first is used.
//  - Each key is matched to one of the names of config-fields.h, exactly or else ignoring ASCII letter
//    case. A key that matches no name is ignored together with its value, whatever that is.
//  - A matched value must be a string or null. A string sets the field after JSON unescaping,
//    untrimmed; when a name occurs twice in an entry the later string wins; null leaves the field
//    as it was.
//  - The whole value is checked for JSON syntax first: a syntax error anywhere is reported in
//    preference to a value of the wrong kind met before it, and of several values of the wrong
//    kind the first is reported.
//
// Decode errors are one line of text, without any prefix:
//   "EOF"                              the input is empty or white space only (after an
//                                      optional byte order mark)
//   "unexpected EOF"                   the input ends inside the value
//   "invalid character 'x' looking for beginning of value at offset 12"
//                                      a syntax error: the byte at fault, quoted with backslash
//                                      escapes, what the reader was doing, and the byte's
//                                      0-based offset from the start of the input; other forms
//                                      are "invalid UTF-8 in string literal at offset N",
//                                      "invalid surrogate escape in string literal at offset N"
//                                      and "number out of range at offset N"
//   "cannot use object as the configuration: want an array or null"
//   "cannot use string as a configuration entry: want an object or null"
//   "cannot use number as the value of \"delay\": want a string or null"
//                                      a value of the wrong kind; the kinds are string, number,
//                                      boolean, array and object, the key is quoted as written
//   "read PATH: DESCRIPTION"           reading the file failed (e.g. "is a directory")
#ifndef QEL_PKG_CONFIG_FILE_JSON_CONFIG_H_
#define QEL_PKG_CONFIG_FILE_JSON_CONFIG_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel {

// One entry of the configuration file: a field per key, empty when the key is missing or null.
// (The empty initialisers let designated initialisers name only some fields.)
struct JSONConfig {
  std::string ApiKey{};          // apiKey
  std::string AccountID{};       // accountId
  std::string OrganizationID{};  // organizationId
  std::string ProjectID{};       // projectId
  std::string WorkflowID{};      // workflowId
  std::string Api{};             // api: the operation name
  std::string FileName{};        // fileName
  std::string Output{};          // output
  std::string NotifyID{};        // notifyId
  std::string Delay{};           // delay
  std::string Timeout{};         // timeout
  std::string Server{};          // server

  bool operator==(const JSONConfig&) const = default;
};

// Why ReadJSONConfig failed. The two kinds are reported differently by `generate`.
struct JSONConfigError {
  enum class Kind {
    kOpen,    // the file could not be opened: "open PATH: DESCRIPTION"
    kDecode,  // the file could not be read, or breaks the rules above
  };
  Kind kind;
  Error error;
};

// Opens the file at `path` for reading and decodes it. Gives the first entry, or nothing when the
// file holds null or []. The file is closed before returning.
std::expected<std::optional<JSONConfig>, JSONConfigError> ReadJSONConfig(const std::string& path);

// Decodes a configuration held in memory, as ReadJSONConfig decodes a file.
Expected<std::optional<JSONConfig>> DecodeJSONConfig(std::string_view bytes);

// Copies every value of `entry` into `*details` and `*operation` (Api), replacing what
// they held.
void ApplyJSONConfig(const JSONConfig& entry, APIDetails* details, std::string* operation);

}  // namespace qel

#endif  // QEL_PKG_CONFIG_FILE_JSON_CONFIG_H_
