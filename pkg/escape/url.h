// Placing text in a URL that curl reads.
#ifndef QEL_PKG_ESCAPE_URL_H_
#define QEL_PKG_ESCAPE_URL_H_

#include <string>
#include <string_view>

namespace qel::escape {

// `text` percent-encoded for a URL query: every byte but letters, digits and -_.~:@/ as %XX.
std::string PercentEncodeQuery(std::string_view text);

// `url` with [ ] { } percent-encoded, except the brackets of an IPv6 host literal, so that curl's
// globbing cannot apply to it.
std::string EscapeUrlGlob(std::string_view url);

}  // namespace qel::escape

#endif  // QEL_PKG_ESCAPE_URL_H_
