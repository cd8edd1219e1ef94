/*
 * Encodes text for URLs byte by byte. PercentEncodeQuery treats its input as raw text, so a '%'
 * becomes %25, while EscapeUrlGlob takes a finished URL and leaves its '%' alone. The latter first
 * locates a bracketed host, then rewrites the brackets and braces outside it.
 */
#include "pkg/escape/url.h"

namespace qel::escape {

std::string PercentEncodeQuery(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes from 0x80 up give valid indexes: 0xC3 splits into 12 and 3 and becomes
  // %C3.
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
    // Inside the literal, '\0' selects the default branch, which copies `c` itself.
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

}  // namespace qel::escape
