#include "gate/proxy-credentials.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qel::gate {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each "%XX" decoded; a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Whether `c` may be part of a word of a URL's user information (letters, digits, "-._~"), so
// that a secret next to it is only part of another word: a user "u" is not hidden in "curl".
bool InWord(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

void Add(std::vector<std::string>& secrets, std::string_view secret) {
  for (const std::string& s : {std::string(secret), PercentDecoded(secret)}) {
    if (!s.empty() && std::ranges::find(secrets, s) == secrets.end()) secrets.push_back(s);
  }
}

}  // namespace

std::vector<std::string> ProxyCredentials(const Getenv& getenv) {
  std::vector<std::string> secrets;
  for (const char* name : kProxyVariables) {
    const std::string value = getenv(name).value_or("");
    size_t start = value.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t at = value.rfind('@');
    if (at == std::string::npos || at < start) continue;
    const std::string_view info = std::string_view(value).substr(start, at - start);
    Add(secrets, info);
    const size_t colon = info.find(':');
    Add(secrets, info.substr(0, colon));
    if (colon != std::string_view::npos) Add(secrets, info.substr(colon + 1));
  }
  std::ranges::stable_sort(
      secrets, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

std::string HideSecrets(std::string text, std::span<const std::string> secrets) {
  constexpr std::string_view kHidden = "***";
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      const size_t end = at + secret.size();
      if ((at > 0 && InWord(text[at - 1])) || (end < text.size() && InWord(text[end]))) {
        ++at;
        continue;
      }
      text.replace(at, secret.size(), kHidden);
      at += kHidden.size();
    }
  }
  return text;
}

}  // namespace qel::gate
