// Forwarding header for code that has not moved to pkg/text/quote.h yet. Remove it once nothing
// includes it.
#ifndef QEL_PKG_COMMON_QUOTE_H_
#define QEL_PKG_COMMON_QUOTE_H_

#include <string>
#include <string_view>

#include "pkg/text/quote.h"

namespace qel {

// text::Quote with the fixed print rule, the one these callers have always shown values with.
inline std::string Quote(std::string_view text) {
  return text::Quote(text, text::PrintRule::kFixed);
}

}  // namespace qel

#endif  // QEL_PKG_COMMON_QUOTE_H_
