#include "pkg/config-file/input-buffer.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qel {

InputBuffer::InputBuffer(int fd, std::size_t chunk_size)
    : fd_(fd), chunk_size_(std::max<std::size_t>(chunk_size, 1)), storage_(new char[chunk_size_]) {}

InputBuffer::InputBuffer(std::string_view bytes)
    : chunk_(bytes.data()), chunk_len_(bytes.size()), ended_(true) {
  // The get area is only ever read from; streambuf merely lacks a const flavour.
  char* begin = const_cast<char*>(bytes.data());
  setg(begin, begin, begin + bytes.size());
}

void InputBuffer::KeepTail() {
  if (chunk_len_ == 0) return;
  if (chunk_len_ >= kKeep) {
    std::memcpy(tail_.data(), chunk_ + chunk_len_ - kKeep, kKeep);
    tail_len_ = kKeep;
    return;
  }
  // A short chunk: keep the newest of the old tail's bytes in front of it.
  std::size_t old = std::min(tail_len_, kKeep - chunk_len_);
  std::memmove(tail_.data(), tail_.data() + tail_len_ - old, old);
  std::memcpy(tail_.data() + old, chunk_, chunk_len_);
  tail_len_ = old + chunk_len_;
}

InputBuffer::int_type InputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (ended_) return traits_type::eof();

  // The chunk is about to be overwritten: keep its last bytes, then start the next one.
  KeepTail();
  chunk_start_ += chunk_len_;
  chunk_ = storage_.get();
  chunk_len_ = 0;
  setg(storage_.get(), storage_.get(), storage_.get());

  ssize_t n;
  do {
    n = ::read(fd_, storage_.get(), chunk_size_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) read_error_ = errno;
    ended_ = true;
    return traits_type::eof();
  }
  chunk_len_ = static_cast<std::size_t>(n);
  setg(storage_.get(), storage_.get(), storage_.get() + n);
  return traits_type::to_int_type(*gptr());
}

std::optional<unsigned char> InputBuffer::ByteAt(std::uint64_t offset) const {
  if (offset >= chunk_start_) {
    std::uint64_t i = offset - chunk_start_;
    if (i >= chunk_len_) return std::nullopt;
    return static_cast<unsigned char>(chunk_[i]);
  }
  std::uint64_t back = chunk_start_ - offset;  // 1 for the byte just before the chunk
  if (back > tail_len_) return std::nullopt;
  return static_cast<unsigned char>(tail_[tail_len_ - back]);
}

}  // namespace qel
