// Byte-level helpers for recording requests exactly as they arrived.
//
// Request parts (query values, header values, bodies) may hold any bytes, while JSON text must be
// valid UTF-8. The request log therefore stores each part twice: as readable text in which every
// invalid byte is replaced by U+FFFD (text::ToValidUtf8), and in base64, which keeps the exact
// bytes.
#ifndef QEL_SANDBOX_BYTES_H_
#define QEL_SANDBOX_BYTES_H_

#include <optional>
#include <string>
#include <string_view>

namespace qel::sandbox {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

// The bytes that `text` encodes, or nothing when it is not what Base64Encode writes for some
// bytes: padded standard base64 with no white space and the unused low bits zero.
std::optional<std::string> Base64Decode(std::string_view text);

// Decodes "%XX" escapes (hex digits in either case). A "%" not followed by two hex digits is kept
// as it is. "+" is kept as "+": only percent escapes are decoded.
std::string PercentDecode(std::string_view text);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_BYTES_H_
