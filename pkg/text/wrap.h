// Filling a paragraph of help text to a width.
#ifndef QEL_PKG_TEXT_WRAP_H_
#define QEL_PKG_TEXT_WRAP_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::text {

// `paragraph`'s words (split at blanks and line feeds) filled into lines of at most `width` bytes,
// as many words to a line as fit, joined by one blank; a word longer than `width` stands alone on
// its line. The lines are joined by line feeds, with none after the last.
std::string Wrap(std::string_view paragraph, std::size_t width);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_WRAP_H_
