// The byte source of the configuration reader.
//
// InputBuffer is a read-only stream buffer that hands the JSON reader either a file's bytes,
// read chunk by chunk as the reader asks for them, or a byte string held in memory. A failed
// read is remembered (read_error()) rather than passed off as a clean end of input, and the most
// recent bytes stay at hand so that a syntax error can name the byte at fault (ByteAt()).
// Reading in chunks means nothing past the end of the JSON value is ever asked of the file, which
// keeps endless or still-open inputs (a device, a pipe) from hanging or exhausting memory.
#ifndef QEL_PKG_CONFIG_FILE_INPUT_BUFFER_H_
#define QEL_PKG_CONFIG_FILE_INPUT_BUFFER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <streambuf>
#include <string_view>

namespace qel {

class InputBuffer final : public std::streambuf {
 public:
  // How many bytes before the current chunk stay at hand for ByteAt().
  static constexpr std::size_t kKeep = 16;
  static constexpr std::size_t kDefaultChunkSize = 64 * 1024;

  // Reads from the open descriptor `fd`, at most `chunk_size` (> 0) bytes at a time. The
  // descriptor stays owned by the caller and must outlive the buffer.
  explicit InputBuffer(int fd, std::size_t chunk_size = kDefaultChunkSize);
  // Hands out `bytes`, which must outlive the buffer.
  explicit InputBuffer(std::string_view bytes);

  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // errno of the failed read, or 0. A failed read ends the input: nothing more is read after it.
  int read_error() const { return read_error_; }

  // The byte at `offset` (counted from 0 at the start of the input), or nothing when `offset` lies
  // at or beyond the end of what has been read so far. Once the reader has been told that the
  // input ended, "beyond what has been read" means "beyond the end of the input". Only the
  // current chunk and the kKeep bytes before it are kept: older offsets also give nothing.
  std::optional<unsigned char> ByteAt(std::uint64_t offset) const;

 protected:
  int_type underflow() override;

 private:
  // Remembers the last kKeep bytes handed out so far, before the current chunk is replaced.
  void KeepTail();

  int fd_ = -1;
  std::size_t chunk_size_ = 0;
  std::unique_ptr<char[]> storage_;  // the chunk buffer when reading a descriptor

  const char* chunk_ = nullptr;  // the current chunk
  std::size_t chunk_len_ = 0;
  std::uint64_t chunk_start_ = 0;  // offset of chunk_[0] in the input

  std::array<char, kKeep> tail_{};  // the bytes just before the current chunk
  std::size_t tail_len_ = 0;

  bool ended_ = false;
  int read_error_ = 0;
};

}  // namespace qel

#endif  // QEL_PKG_CONFIG_FILE_INPUT_BUFFER_H_
