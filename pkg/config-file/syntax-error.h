// Turns the JSON reader's report of a syntax error into the configuration reader's error text.
//
// The reader (nlohmann-json) reports how many bytes it had consumed, the text of the token it
// stopped at and an exception whose message tells whether the token itself was malformed or was
// a well-formed token in the wrong place, and what was being parsed. From these and the recent
// input bytes this names the byte at fault and its offset, e.g.
// "invalid character ']' after object key at offset 9". See json-config.h for all the forms.
//
// The message words, the position and the token text are the library's, not its promise, and
// the texts cannot be rebuilt without them: syntax-error_test.cc pins the release and its reports.
#ifndef QEL_PKG_CONFIG_FILE_SYNTAX_ERROR_H_
#define QEL_PKG_CONFIG_FILE_SYNTAX_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/config-file/input-buffer.h"

namespace qel {

// What the JSON reader passed to its SAX handler's parse_error().
struct ParseStop {
  // Bytes consumed, counting one more when the reader met the end of the input.
  std::uint64_t position = 0;
  // The reader's text of the last token (exact for string and number tokens).
  std::string_view last_token;
  // The exception's id and message.
  int id = 0;
  std::string_view what;
};

// The one-line description of `stop`. `input` must be the buffer the reader read from (the last
// few bytes it handed out are looked at); `value_began` tells whether the reader had reported any
// part of a value, which tells an empty input ("EOF") from a truncated one ("unexpected EOF").
std::string DescribeParseStop(const ParseStop& stop, const InputBuffer& input, bool value_began);

}  // namespace qel

#endif  // QEL_PKG_CONFIG_FILE_SYNTAX_ERROR_H_
