// Sends this process's standard output (descriptor 1) to a file for the life of the object, for
// tests of code that prints with write(2) straight to descriptor 1. The C library's `stdout`
// stream, which the test framework reports failures on, keeps writing to the real output.
//
//   StdoutCapture out;
//   ASSERT_FALSE(Poll(...));
//   EXPECT_EQ(out.Take(), "Experiment completed, CurrentState: Completed\n");
#ifndef QEL_TESTING_STDOUT_CAPTURE_H_
#define QEL_TESTING_STDOUT_CAPTURE_H_

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace qel::testutil {

class StdoutCapture {
 public:
  StdoutCapture() {
    ::fflush(stdout);
    saved_ = ::dup(1);
    FILE* f = ::tmpfile();
    file_ = ::dup(::fileno(f));
    ::fclose(f);
    original_stream_ = stdout;
    stdout = ::fdopen(::dup(saved_), "w");
    ::dup2(file_, 1);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    ::fclose(stdout);
    stdout = original_stream_;
    ::dup2(saved_, 1);
    ::close(saved_);
    ::close(file_);
  }

  // Everything printed since the last Take (or since the capture began), then starts afresh.
  std::string Take() {
    std::string text;
    char buf[65536];
    ssize_t n;
    ::lseek(file_, 0, SEEK_SET);
    while ((n = ::read(file_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::ftruncate(file_, 0);
    ::lseek(file_, 0, SEEK_SET);
    return text;
  }

 private:
  int saved_ = -1;
  int file_ = -1;
  FILE* original_stream_ = nullptr;
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_STDOUT_CAPTURE_H_
