#include "sandbox/bytes.h"

#include <openssl/evp.h>

#include <algorithm>

namespace qel::sandbox {
namespace {

// OpenSSL's block functions take int lengths: work in pieces this long, a whole number of
// base64 quanta (3 bytes in, 4 characters out).
constexpr std::size_t kPieceBytes = 3 << 20;
constexpr std::size_t kPieceChars = kPieceBytes / 3 * 4;

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // One more for the NUL that EVP_EncodeBlock writes after the text.
  out.resize((bytes.size() + 2) / 3 * 4 + 1);
  std::size_t written = 0;
  while (!bytes.empty()) {
    std::string_view piece = bytes.substr(0, kPieceBytes);
    auto* to = reinterpret_cast<unsigned char*>(out.data() + written);
    written += EVP_EncodeBlock(to, Bytes(piece), static_cast<int>(piece.size()));
    bytes.remove_prefix(piece.size());
  }
  out.resize(written);
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // EVP_DecodeBlock is lenient (it skips white space at either end, reads "=" anywhere as zero
  // bits and ignores the unused low bits), so a text is taken only when encoding its bytes again
  // gives it back.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.resize(text.size() / 4 * 3);
  std::size_t written = 0;
  for (std::string_view rest = text; !rest.empty();) {
    std::string_view piece = rest.substr(0, kPieceChars);
    auto* to = reinterpret_cast<unsigned char*>(out.data() + written);
    int n = EVP_DecodeBlock(to, Bytes(piece), static_cast<int>(piece.size()));
    if (n < 0) return std::nullopt;
    written += n;
    rest.remove_prefix(piece.size());
  }
  // The decoder counts the bytes of the padding characters too.
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  out.resize(written - std::min(padding, written));
  if (Base64Encode(out) != text) return std::nullopt;
  return out;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qel::sandbox
