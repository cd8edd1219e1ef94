// Byte-level helpers for recording requests exactly as they arrived.
//
// Request parts (query values, header values, bodies) may hold any bytes, while JSON text must be
// valid UTF-8. The request log therefore stores each part twice: as readable text in which every
// byte that is not part of a valid UTF-8 sequence is replaced by U+FFFD, and in base64, which
// keeps the exact bytes.
#ifndef QEL_SANDBOX_BYTES_H_
#define QEL_SANDBOX_BYTES_H_

#include <optional>
#include <string>
#include <string_view>

namespace qel::sandbox {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

// The bytes that `text` encodes, or nothing when it is not padded standard base64.
std::optional<std::string> Base64Decode(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// `bytes` with every byte that does not belong to a well-formed UTF-8 sequence replaced by
// U+FFFD. Valid input comes back unchanged.
std::string ToValidUtf8(std::string_view bytes);

// Decodes "%XX" escapes (hex digits in either case). A "%" not followed by two hex digits is kept
// as it is. "+" is kept as "+": only percent escapes are decoded.
std::string PercentDecode(std::string_view text);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_BYTES_H_
