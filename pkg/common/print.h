// Standard output, written at once: nothing is held in a buffer, so nothing is lost when the
// process ends right after a print.
#ifndef QEL_PKG_COMMON_PRINT_H_
#define QEL_PKG_COMMON_PRINT_H_

#include <initializer_list>
#include <string_view>

namespace qel {

// Writes the pieces to standard output, in order, in one write where the size allows.
void Print(std::initializer_list<std::string_view> pieces);

}  // namespace qel

#endif  // QEL_PKG_COMMON_PRINT_H_
