// Placing text in roff, the language of manual pages (for the sections of a page that help2man
// merges in from an include file).
#ifndef QEL_PKG_ESCAPE_ROFF_H_
#define QEL_PKG_ESCAPE_ROFF_H_

#include <string>
#include <string_view>

namespace qel::escape {

// `text` as roff shows it as typed: each backslash as \e, each '-' as \- (a minus sign, so that a
// flag copied from the page is the flag), and a line that begins with '.' or '\'', which roff
// would read as a request, behind \&.
std::string RoffText(std::string_view text);

}  // namespace qel::escape

#endif  // QEL_PKG_ESCAPE_ROFF_H_
