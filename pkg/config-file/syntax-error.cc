#include "pkg/config-file/syntax-error.h"

#include <algorithm>
#include <array>

#include "pkg/text/quote.h"

namespace qel {
namespace {

// nlohmann-json's id of "number overflow" (a number outside the range of a double).
constexpr int kNumberOverflowId = 406;

std::string Offset(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

std::string InvalidCharacter(unsigned char c, std::string_view doing, std::uint64_t offset) {
  std::string message = "invalid character " + text::QuoteRawByte(c);
  message += ' ';
  message += doing;
  return message + Offset(offset);
}

// What the reader was doing, from the context word of its message ("while parsing array").
std::string_view Doing(std::string_view context) {
  if (context == "array") return "after array element";
  if (context == "object") return "after object key:value pair";
  if (context == "object key") return "looking for beginning of object key string";
  if (context == "object separator") return "after object key";
  return "looking for beginning of value";
}

// When the bytes just before `at` are a proper prefix of true, false or null, the reader was
// inside that literal when the byte at `at` broke it: gives "in literal true (expecting 'u')".
// No complete token ends in such a prefix, so a bad byte that merely follows a token never
// matches.
std::string InLiteral(const InputBuffer& input, std::uint64_t at) {
  static constexpr std::array<std::string_view, 3> kLiterals = {"true", "false", "null"};
  for (std::string_view literal : kLiterals) {
    for (std::size_t n = literal.size() - 1; n >= 1; --n) {
      if (n > at) continue;
      bool match = true;
      for (std::size_t i = 0; i < n && match; ++i) {
        match = input.ByteAt(at - n + i) == static_cast<unsigned char>(literal[i]);
      }
      if (match) {
        return "in literal " + std::string(literal) + " (expecting " +
               text::QuoteRawByte(static_cast<unsigned char>(literal[n])) + ")";
      }
    }
  }
  return "";
}

}  // namespace

std::string DescribeParseStop(const ParseStop& stop, const InputBuffer& input, bool value_began) {
  // The token of a number too large for a double is exact: point at its first byte.
  if (stop.id == kNumberOverflowId) {
    std::uint64_t length = std::min<std::uint64_t>(stop.last_token.size(), stop.position);
    return "number out of range" + Offset(stop.position - length);
  }

  // The message reads "... syntax error while parsing CONTEXT - DETAIL"; DETAIL is either
  // "unexpected TOKEN..." (a well-formed token in the wrong place) or the lexer's complaint about
  // a malformed token, which starts with "invalid".
  constexpr std::string_view kMarker = "syntax error while parsing ";
  std::string_view context, detail;
  if (std::size_t m = stop.what.find(kMarker); m != std::string_view::npos) {
    std::string_view rest = stop.what.substr(m + kMarker.size());
    std::size_t dash = rest.find(" - ");
    context = rest.substr(0, dash);
    if (dash != std::string_view::npos) detail = rest.substr(dash + 3);
  }
  bool misplaced = detail.starts_with("unexpected ");

  // A file that starts with 0xEF but not with a whole byte order mark.
  if (detail.starts_with("invalid BOM")) {
    return InvalidCharacter(0xef, "looking for beginning of value", 0);
  }

  // The byte the reader read last: the end of a misplaced token, or the byte that broke a
  // malformed one.
  std::uint64_t at = stop.position > 0 ? stop.position - 1 : 0;
  std::optional<unsigned char> last = input.ByteAt(at);
  if (!last) return misplaced && !value_began ? "EOF" : "unexpected EOF";

  if (misplaced) {
    // Point at the first byte of the misplaced token. Strings and numbers are the tokens longer
    // than one byte whose text the reader reports exactly; the literals have a fixed length.
    unsigned char c = *last;
    std::uint64_t start = at;
    if ((c == '"' || (c >= '0' && c <= '9')) && !stop.last_token.empty() &&
        stop.last_token.size() <= stop.position) {
      c = static_cast<unsigned char>(stop.last_token.front());
      start = stop.position - stop.last_token.size();
    } else if (c == 'e' && at >= 3) {
      bool is_true = input.ByteAt(at - 1) == 'u';
      c = is_true ? 't' : 'f';
      start = at + 1 - (is_true ? 4 : 5);
    } else if (c == 'l' && at >= 3) {
      c = 'n';
      start = at - 3;
    }
    return InvalidCharacter(c, Doing(context), start);
  }

  if (detail.starts_with("invalid string: ill-formed UTF-8")) {
    return "invalid UTF-8 in string literal" + Offset(at);
  }
  if (detail.starts_with("invalid string: surrogate")) {
    return "invalid surrogate escape in string literal" + Offset(at);
  }
  if (detail.starts_with("invalid string: forbidden character after backslash")) {
    return InvalidCharacter(*last, "in string escape code", at);
  }
  if (detail.starts_with("invalid string: '\\u'")) {
    return InvalidCharacter(*last, "in \\u hexadecimal character escape", at);
  }
  if (detail.starts_with("invalid string")) {
    return InvalidCharacter(*last, "in string literal", at);
  }
  if (detail.starts_with("invalid number")) {
    return InvalidCharacter(*last, "in numeric literal", at);
  }
  if (detail.starts_with("invalid literal")) {
    std::string in_literal = InLiteral(input, at);
    if (!in_literal.empty()) return InvalidCharacter(*last, in_literal, at);
  }
  // A byte that cannot begin a token.
  return InvalidCharacter(*last, Doing(context), at);
}

}  // namespace qel
