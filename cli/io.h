// Where the command-line layer writes: the two output streams of a run.
//
// The layer and the handlers write whole messages through an Io. The real program uses
// StandardIo(), which writes each message at once with write(2) and keeps no buffer, so nothing
// is lost when the process ends right after a print. Tests pass StringOutput objects instead.
#ifndef QEL_CLI_IO_H_
#define QEL_CLI_IO_H_

#include <string>
#include <string_view>

namespace qel::cli {

// A destination for text. Write never fails from the caller's point of view.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(std::string_view text) = 0;
};

// Writes straight to a file descriptor with write(2), resuming interrupted and partial writes.
// Any other failure (a closed pipe, a full disk) drops the rest of that text.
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

// The streams of one run. Both outputs must outlive the run.
struct Io {
  Output& out;  // standard output: help, completion scripts and answers, the handlers' results
  Output& err;  // standard error: the layer's error reports
};

// The process's standard output and standard error (file descriptors 1 and 2).
Io StandardIo();

}  // namespace qel::cli

#endif  // QEL_CLI_IO_H_
