// Forwarding header for code that has not moved to pkg/text/space.h yet. Remove it once nothing
// includes it.
#ifndef QEL_PKG_COMMON_TEXT_H_
#define QEL_PKG_COMMON_TEXT_H_

#include "pkg/text/space.h"

namespace qel {

using text::TrimSpace;

}  // namespace qel

#endif  // QEL_PKG_COMMON_TEXT_H_
