// What the readers of the service's answers share: parsing one answer, and looking members up.
#ifndef QEL_PKG_SERVICE_ANSWER_JSON_H_
#define QEL_PKG_SERVICE_ANSWER_JSON_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qel::service {

using nlohmann::ordered_json;

// `text` parsed, or nothing when it is not one JSON value.
std::optional<ordered_json> ParseJson(std::string_view text);

// The member `key` of `object`, or null when `object` is no object or lacks it.
const ordered_json& Member(const ordered_json& object, std::string_view key);

// errors[0].message of `doc`, when it is a string.
std::optional<std::string> FirstErrorMessage(const ordered_json& doc);

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_ANSWER_JSON_H_
