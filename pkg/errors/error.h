// Error values: a failure is one line of text passed up by return, never thrown.
//
// A default-constructed Error means "no error"; it converts to false. Callers either return an
// error unchanged or wrap it with Wrap(), which puts a fixed prefix before the inner text and a
// comma after it, the way every operation reports a failed step.
#ifndef QEL_PKG_ERRORS_ERROR_H_
#define QEL_PKG_ERRORS_ERROR_H_

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace qel {

class [[nodiscard]] Error {
 public:
  // No error.
  Error() = default;
  // An error whose text is `text`.
  explicit Error(std::string text) : failed_(true), text_(std::move(text)) {}

  explicit operator bool() const noexcept { return failed_; }
  // The error's text; empty when there is no error.
  const std::string& text() const noexcept { return text_; }

 private:
  bool failed_ = false;
  std::string text_;
};

// An error whose text is prefix + inner.text() + ",".
inline Error Wrap(std::string_view prefix, const Error& inner) {
  std::string text(prefix);
  text += inner.text();
  text += ',';
  return Error(std::move(text));
}

// A value or the error that kept it from being made.
template <typename T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace qel

#endif  // QEL_PKG_ERRORS_ERROR_H_
