// Where a program's messages go: a destination for whole texts.
#ifndef QEL_PKG_ENV_OUTPUT_H_
#define QEL_PKG_ENV_OUTPUT_H_

#include <string>
#include <string_view>

namespace qel {

// A destination for text. Write never fails from the caller's point of view.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(std::string_view text) = 0;
};

// Writes straight to a file descriptor with write(2), keeping no buffer, so nothing is lost when
// the process ends right after a write. Interrupted and partial writes are resumed; any other
// failure (a closed pipe, a full disk) drops the rest of that text.
class FdOutput final : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  void Write(std::string_view text) override;

 private:
  int fd_;
};

// Keeps everything written, in order.
class StringOutput final : public Output {
 public:
  void Write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace qel

#endif  // QEL_PKG_ENV_OUTPUT_H_
