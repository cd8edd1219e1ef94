// Double-quoted text with backslash escapes, the way the tool shows a value inside a message.
#ifndef QEL_PKG_COMMON_QUOTE_H_
#define QEL_PKG_COMMON_QUOTE_H_

#include <string>
#include <string_view>

namespace qel {

// `text` between double quotes. Quotes and backslashes are escaped; \a \b \f \n \r \t \v stand
// for those controls; other bytes below 0x20, DEL and bytes that are not UTF-8 read \xNN;
// non-printing characters (C1 controls, format characters, spaces other than the blank,
// private use) read \uNNNN or \UNNNNNNNN; everything else is kept as it is.
std::string Quote(std::string_view text);

}  // namespace qel

#endif  // QEL_PKG_COMMON_QUOTE_H_
