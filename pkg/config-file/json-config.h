// The JSON configuration file: an array of entries (objects whose keys are those of
// config-fields.h), of which only the first is used.
//
// Exactly one JSON value is read, after optional white space and byte order mark. It must be an
// array or null (null and [] mean no entry); every element an object or null. A key matches a
// name exactly, else ignoring ASCII case; other keys are ignored. A matched value must be a string
// (taken unescaped and untrimmed; the later of two wins) or null (no change). Syntax is checked
// over the whole value before kinds, so a syntax error wins over a value of the wrong kind.
//
// Decode errors are one line without prefix: "EOF" (nothing but white space), "unexpected EOF",
// a syntax error naming the byte and its offset ("invalid character 'x' looking for beginning of
// value at offset 12"), a kind error ("cannot use number as the value of \"delay\": want a
// string or null"), or "read PATH: DESCRIPTION".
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
