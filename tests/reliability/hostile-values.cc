/*
 * Builds a table of awkward strings, from shell, URL and JSON syntax to broken UTF-8 and 64 KB
 * values, and classifies strings by their bytes. Many entries carry the placeholder CANARY, which
 * HostileValues replaces with the caller's word, so that a command that wrongly ran leaves a trace
 * with a known name. IsValidUtf8 and IsBlank walk a value one character at a time with Decode,
 * while HasControlCharacter looks at single bytes.
 */
#include "tests/reliability/hostile-values.h"

#include <cstdint>

namespace qel::reliability {
namespace {

using namespace std::string_literals;

// 64 KB made by repeating `unit`.
std::string Fill64K(std::string_view unit) {
  // `unit` must not be empty, or the loop would never end. Only whole units are added, so a unit
  // of 3 bytes gives 65,535 bytes, not 65,536.
  std::string out;
  while (out.size() + unit.size() <= 64 * 1024) out += unit;
  return out;
}

// Decodes one well-formed UTF-8 character at the start of `s`; its length, or 0 when invalid.
size_t Decode(std::string_view s, uint32_t& cp) {
  // Reads s[0] unchecked, so callers pass a non-empty `s`. The cast keeps bytes from 0x80 up from
  // turning negative where char is signed.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  // The high bits of the first byte give the length; a continuation byte or 0xFF fits no pattern
  // and gives 0. E2 82 announces 3 bytes but has 2, so the next line refuses it.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F,
  // below 0x80, so it is refused as overlong; surrogates and values past 0x10FFFF are refused too.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsWhiteSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool HasControlCharacter(std::string_view value) {
  // unsigned char matters: as negative chars, the bytes of UTF-8 text would count as below 0x20.
  // C1 controls such as C2 85 do not count here.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool IsValidUtf8(std::string_view value) {
  uint32_t cp;
  while (!value.empty()) {
    size_t len = Decode(value, cp);
    if (len == 0) return false;
    value.remove_prefix(len);
  }
  return true;
}

// An empty value counts as blank; one with invalid UTF-8 before any other non-blank character does
// not.
bool IsBlank(std::string_view value) {
  for (uint32_t cp; !value.empty();) {
    size_t len = Decode(value, cp);
    if (len == 0 || !IsWhiteSpace(cp)) return false;
    value.remove_prefix(len);
  }
  return true;
}

std::vector<HostileValue> HostileValues(std::string_view canary) {
  auto with_canary = [&](std::string text) {
    // Each search starts again from the front, so `canary` must not itself contain the
    // placeholder.
    for (size_t at; (at = text.find("CANARY")) != std::string::npos;) text.replace(at, 6, canary);
    return text;
  };
  // The canary goes in before Fill64K repeats the text, so the size limits hold for the final
  // bytes.
  const std::string syntax = with_canary("'\"$(touch CANARY)`;|&<>*\\#%?{}[]");
  std::vector<HostileValue> values = {
      // Quotes and backslashes.
      {"single quote", "it's"},
      {"lone single quote", "'"},
      {"double quotes", "say \"hi\""},
      {"both quotes", "'\"'\"''"},
      {"backslash", "a\\b"},
      {"trailing backslash", "ends\\"},
      {"backslash before quote", "\\'\\\""},
      {"escaped line feed text", "line\\nbreak\\t"},
      // Commands hidden in shell syntax.
      {"command substitution", "$(touch CANARY)"},
      {"quoted command substitution", "'$(touch CANARY)'"},
      {"double-quoted command substitution", "\"$(touch CANARY)\""},
      {"backticks", "`touch CANARY`"},
      {"quote-closing backticks", "'`touch CANARY`'"},
      {"parameter expansion", "${PATH}$HOME$1$@"},
      {"arithmetic expansion", "$((6*7))"},
      {"process substitution", "<(touch CANARY)"},
      {"semicolon", "x; touch CANARY"},
      {"quote-breaking semicolon", "'; touch CANARY; echo '"},
      {"and list", "x && touch CANARY"},
      {"or list", "x || touch CANARY"},
      {"pipe", "x | touch CANARY"},
      {"redirect", "> CANARY"},
      {"quote-breaking redirect", "' >CANARY '"},
      {"input redirect", "< /etc/passwd"},
      {"background job", "x & touch CANARY &"},
      {"history expansion", "!! !$ !-1"},
      {"brace expansion", "{a,b}{1..3}"},
      {"comment", "# touch CANARY"},
      {"tilde", "~root/x"},
      {"globs", "*?[a-z]**"},
      {"curl range glob", "[1-3]"},
      // Options in disguise.
      {"curl output option", "-oCANARY"},
      {"long option", "--output=CANARY"},
      {"lone dash", "-"},
      {"double dash", "--"},
      {"header option", "-H X-Evil: 1"},
      // URL syntax.
      {"percent", "100%"},
      {"percent escapes", "%41%zz%0A%00%"},
      {"query injection", "a&accountIdentifier=evil&x"},
      {"fragment", "#frag"},
      {"question mark", "?x=1"},
      {"plus and equals", "a+b=c"},
      {"dot segments", "../../etc/passwd"},
      {"format verbs", "%v%s%q%n%d"},
      // JSON syntax.
      {"JSON breakout", "\"},\"x\":{\"y\":\""},
      {"JSON escapes as text", "\\u0000\\ud800\\\""},
      {"JSON document", "{\"a\":[1,null,true]}"},
      {"JSON literal", "null"},
      // Text beyond ASCII.
      {"accented and emoji", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x92\xA5"},
      {"right-to-left override and zero-width space", "\xE2\x80\xAEtxt\xE2\x80\x8B"},
      {"next line (C1 control)",
       "a\xC2\x85"
       "b"},
      {"byte order mark", "\xEF\xBB\xBFvalue"},
      {"quote look-alikes", "\xE2\x80\x98x\xE2\x80\x99\xEF\xBC\x82"},
      // Not valid UTF-8.
      {"lone 0xFF", "\xFF"},
      {"truncated sequence", "\xE2\x82"},
      {"overlong slash", "\xC0\xAF"},
      {"encoded surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      // Control characters.
      {"line feed with command", "x\ntouch CANARY"},
      {"carriage return", "x\r\nX-Evil: 1"},
      {"tab", "a\tb"},
      {"NUL", "a\0touch CANARY"s},
      {"escape sequence", "\x1B[31mred"},
      {"DEL", "a\x7F"},
      // Sizes and emptiness.
      {"2 KB of syntax", Fill64K(syntax).substr(0, 2048)},
      {"64 KB of letters", Fill64K("x")},
      {"64 KB of syntax", Fill64K(syntax)},
      {"empty", ""},
      {"blank", " "},
      {"blanks around", "  padded  "},
      {"no-break space", "\xC2\xA0"},
  };
  // Covers the entries written out above; those made from `syntax` already hold the canary.
  for (HostileValue& v : values) v.bytes = with_canary(std::move(v.bytes));
  return values;
}

}  // namespace qel::reliability
