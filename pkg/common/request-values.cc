/*
 * Checks record values before they go into a request and escapes text for the places it is put: a
 * single-quoted shell word, a URL query and a URL given to curl. CheckRequestValues refuses what
 * escaping is not meant to handle, namely control characters, invalid UTF-8 in JSON values and a
 * server that looks like an option. The escaping functions work byte by byte and cannot fail.
 */
#include "pkg/common/request-values.h"

#include <cstdint>
#include <cstdio>

#include "pkg/text/utf8.h"

namespace qel {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Refuses a value that no request can carry; `name` says which value it is.
Error CheckValue(std::string_view name, std::string_view value, bool json) {
  // Read as unsigned, so bytes from 0x80 up are not negative and do not pass for control
  // characters.
  for (unsigned char c : value) {
    if (IsControl(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return Error(std::string(name) + " holds a control character (" + code +
                   "), which a request can't carry");
    }
  }
  if (json && !text::IsValidUtf8(value)) {
    return Error(std::string(name) + " is not valid UTF-8, which a request can't carry");
  }
  return Error();
}

}  // namespace

// Adds no outer quotes; the result belongs between single quotes. A quote inside closes the word,
// adds an escaped quote and opens it again, so it's becomes it'\''s.
std::string ShellSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

// Encodes bytes, not characters: C3 A9 becomes %C3%A9. A percent sign becomes %25, so text must be
// encoded only once.
std::string PercentEncodeQuery(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~' || c == ':' || c == '@' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string EscapeUrlGlob(std::string_view url) {
  // Find an IPv6 host literal: "[...]" right after "scheme://" and any "userinfo@".
  size_t literal_begin = std::string_view::npos, literal_end = std::string_view::npos;
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    size_t authority = scheme + 3;
    size_t authority_end = url.find_first_of("/?#", authority);
    // With no delimiter authority_end is npos, and substr cuts the oversized length at the end of
    // the URL.
    std::string_view auth = url.substr(authority, authority_end - authority);
    size_t host = auth.rfind('@');
    host = host == std::string_view::npos ? 0 : host + 1;
    if (host < auth.size() && auth[host] == '[') {
      size_t close = auth.find(']', host);
      if (close != std::string_view::npos) {
        literal_begin = authority + host;
        literal_end = authority + close;
      }
    }
  }
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    bool in_literal = literal_begin != std::string_view::npos && i >= literal_begin && i <= literal_end;
    // Inside the literal the zero selects the default branch, which still appends `c` itself.
    switch (in_literal ? '\0' : c) {
      case '[': out += "%5B"; break;
      case ']': out += "%5D"; break;
      case '{': out += "%7B"; break;
      case '}': out += "%7D"; break;
      default: out += c;
    }
  }
  return out;
}

Error CheckRequestValues(const APIDetails& d, Request request) {
  const bool launch = request == Request::kRunChaosExperiment;
  // Row order decides which failure is reported first. The workflow ID counts only for a launch
  // and the notify ID only for other requests; a value not used may hold anything.
  struct Check {
    std::string_view name, value;
    bool json, used;
  } checks[] = {
      {"Server URL", d.Server, false, true},
      {"Account ID", d.AccoundID, true, true},
      {"API key", d.ApiKey, false, true},
      {"Workflow ID", d.WorkflowID, true, launch},
      {"Organisation ID", d.OrganizationID, true, true},
      {"Project ID", d.ProjectID, true, true},
      {"Notify ID", d.NotifyID, true, !launch},
  };
  for (const Check& c : checks) {
    if (!c.used) continue;
    if (Error err = CheckValue(c.name, c.value, c.json)) return err;
  }
  if (d.Server.starts_with('-')) {
    return Error("Server URL can't begin with \"-\": curl would take it for an option");
  }
  return Error();
}

}  // namespace qel
