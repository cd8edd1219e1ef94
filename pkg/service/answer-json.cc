/*
 * Reads JSON answers without throwing on bad text or an unexpected shape; lookups can be chained,
 * as a missing member reads as null.
 */
#include "pkg/service/answer-json.h"

namespace qel::service {

std::optional<ordered_json> ParseJson(std::string_view text) {
  ordered_json doc = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

const ordered_json& Member(const ordered_json& object, std::string_view key) {
  // Static, because the function returns a reference to it.
  static const ordered_json null;
  if (!object.is_object()) return null;
  auto it = object.find(key);
  return it == object.end() ? null : *it;
}

std::optional<std::string> FirstErrorMessage(const ordered_json& doc) {
  const ordered_json& errors = Member(doc, "errors");
  // The emptiness test must come first: front() on an empty array is undefined.
  if (!errors.is_array() || errors.empty()) return std::nullopt;
  const ordered_json& message = Member(errors.front(), "message");
  if (!message.is_string()) return std::nullopt;
  return message.get<std::string>();
}

}  // namespace qel::service
