// Fuzzes the configuration reader (pkg/config-file).
//
// For any bytes:
//   - DecodeJSONConfig neither crashes nor leaks (the sanitizers watch);
//   - the same bytes read from a file descriptor in small chunks decode to the very same result,
//     error text included;
//   - where the bytes are one valid JSON text, the verdict and the first entry equal a reference
//     decoding built on nlohmann::json::parse (the DOM reader): accepted exactly when the value
//     is an array (or null) of objects (or nulls) whose keys that name a field hold strings (or
//     null), and then with the same first entry; a refusal is a value of the wrong kind, never a
//     syntax error.
// A difference aborts with both results printed, so libFuzzer keeps the input.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/config-file/config-decoder.h"
#include "pkg/config-file/input-buffer.h"
#include "pkg/config-file/json-config.h"

namespace {

using Json = nlohmann::json;
using qel::JSONConfig;
using Decoded = qel::Expected<std::optional<JSONConfig>>;

// The configuration keys, as the configuration file documents them. Written out here on purpose,
// apart from pkg/config-file/config-fields.h: the oracle must not share the table it checks.
constexpr std::array<std::pair<std::string_view, std::string JSONConfig::*>, 12> kFields = {{
    {"apiKey", &JSONConfig::ApiKey},
    {"accountId", &JSONConfig::AccountID},
    {"organizationId", &JSONConfig::OrganizationID},
    {"projectId", &JSONConfig::ProjectID},
    {"workflowId", &JSONConfig::WorkflowID},
    {"api", &JSONConfig::Api},
    {"fileName", &JSONConfig::FileName},
    {"output", &JSONConfig::Output},
    {"notifyId", &JSONConfig::NotifyID},
    {"delay", &JSONConfig::Delay},
    {"timeout", &JSONConfig::Timeout},
    {"server", &JSONConfig::Server},
}};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The field a key names: its name compared without regard to ASCII letter case (no two names
// differ in case only, so an exact match is one of these).
std::string JSONConfig::*FieldNamed(std::string_view key) {
  for (const auto& [name, field] : kFields) {
    if (name.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = LowerAscii(name[i]) == LowerAscii(key[i]);
    if (same) return field;
  }
  return nullptr;
}

enum class Kind { kNull, kString, kOther, kArray, kObject };

// What the reference makes of the bytes.
struct Reference {
  bool valid_json = false;
  bool accepted = false;
  std::optional<JSONConfig> entry;
};

// One member of an element object, in the order written (duplicates kept).
struct Member {
  std::string key;
  Kind kind;
  std::string text;  // for strings
};

Reference ReferenceDecode(std::string_view bytes) {
  Kind top = Kind::kOther;
  std::vector<Kind> elements;                // kinds of the top-level array's elements
  std::vector<std::vector<Member>> members;  // members of each element that is an object
  std::string key;

  // The DOM reader calls back for every event with the nesting depth: 0 for the top value, 1 for
  // the top array's elements, 2 for the keys and values of an element object.
  auto note = [&](int depth, Kind kind, const Json* value) {
    if (depth == 0) {
      top = kind;
    } else if (depth == 1 && top == Kind::kArray) {
      elements.push_back(kind);
      if (kind == Kind::kObject) members.emplace_back();
    } else if (depth == 2 && top == Kind::kArray && elements.back() == Kind::kObject) {
      Member m{key, kind, ""};
      if (kind == Kind::kString) m.text = value->get<std::string>();
      members.back().push_back(std::move(m));
    }
  };
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        note(depth, Kind::kObject, nullptr);
        break;
      case Json::parse_event_t::array_start:
        note(depth, Kind::kArray, nullptr);
        break;
      case Json::parse_event_t::key:
        if (depth == 2) key = parsed.get<std::string>();
        break;
      case Json::parse_event_t::value: {
        Kind kind = parsed.is_null()     ? Kind::kNull
                    : parsed.is_string() ? Kind::kString
                                         : Kind::kOther;
        note(depth, kind, &parsed);
        break;
      }
      default:
        break;
    }
    return true;
  };

  Reference ref;
  Json doc = Json::parse(bytes.begin(), bytes.end(), callback, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return ref;
  ref.valid_json = true;

  if (top == Kind::kNull) {
    ref.accepted = true;
    return ref;
  }
  if (top != Kind::kArray) return ref;
  for (Kind k : elements) {
    if (k != Kind::kObject && k != Kind::kNull) return ref;
  }
  for (const std::vector<Member>& object : members) {
    for (const Member& m : object) {
      if (FieldNamed(m.key) != nullptr && m.kind != Kind::kString && m.kind != Kind::kNull)
        return ref;
    }
  }
  ref.accepted = true;
  if (!elements.empty()) {
    ref.entry.emplace();
    if (elements.front() == Kind::kObject) {
      for (const Member& m : members.front()) {
        std::string JSONConfig::*field = FieldNamed(m.key);
        if (field != nullptr && m.kind == Kind::kString) (*ref.entry).*field = m.text;
      }
    }
  }
  return ref;
}

std::string Show(const std::optional<JSONConfig>& entry) {
  if (!entry) return "no entry";
  std::string out = "{";
  for (const auto& [name, field] : kFields) {
    out += std::string(name) + "=" +
           Json((*entry).*field).dump(-1, ' ', false, Json::error_handler_t::replace) + " ";
  }
  return out + "}";
}

std::string Show(const Decoded& d) { return d ? Show(*d) : "error: " + d.error().text(); }

[[noreturn]] void Differ(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  got:  %s\n  want: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// Decodes `bytes` from a memory file read `chunk` bytes at a time, the way a file is read.
Decoded DecodeInChunks(std::string_view bytes, size_t chunk) {
  int fd = ::memfd_create("config", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  qel::InputBuffer input(fd, chunk);
  Decoded decoded = qel::DecodeConfigInput(input);
  if (input.read_error() != 0) std::abort();
  ::close(fd);
  return decoded;
}

bool SameResult(const Decoded& a, const Decoded& b) {
  if (a.has_value() != b.has_value()) return false;
  return a ? *a == *b : a.error().text() == b.error().text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Decoded decoded = qel::DecodeJSONConfig(bytes);

  Decoded chunked = DecodeInChunks(bytes, 1 + size % 23);
  if (!SameResult(decoded, chunked)) {
    Differ("reading in chunks changed the result", Show(chunked), Show(decoded));
  }

  Reference ref = ReferenceDecode(bytes);
  if (!ref.valid_json) return 0;
  if (ref.accepted != decoded.has_value()) {
    Differ("verdict differs from the reference", Show(decoded),
           ref.accepted ? "accepted, " + Show(ref.entry) : "refused");
  }
  if (decoded && *decoded != ref.entry) {
    Differ("first entry differs from the reference", Show(decoded), Show(ref.entry));
  }
  if (!decoded && !decoded.error().text().starts_with("cannot use ")) {
    Differ("valid JSON refused for a reason other than a value's kind", Show(decoded),
           "cannot use ...");
  }
  return 0;
}
