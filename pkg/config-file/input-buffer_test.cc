/*
 * Runs InputBuffer over a 100-byte pattern, both from a descriptor at several chunk sizes and from
 * memory. SetUp writes the pattern to a temporary folder; CheckRecentBytes then reads it byte by
 * byte and compares ByteAt() with the pattern on both sides of the read position. The last test
 * reads a folder to force a failing read.
 */
#include "pkg/config-file/input-buffer.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/temp-dir.h"

namespace qel {
namespace {

class InputBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    Expected<testutil::TempDir> tmp = testutil::TempDir::Create("qel-input-");
    ASSERT_TRUE(tmp) << tmp.error().text();
    tmp_.emplace(std::move(*tmp));
    dir_ = tmp_->path();
    // The pattern repeats only after 90 bytes, so an offset wrong by a few bytes gives a different
    // character.
    for (int i = 0; i < 100; ++i) data_ += static_cast<char>('!' + i % 90);
    std::ofstream(dir_ / "data", std::ios::binary) << data_;
  }

  // Reads the whole file through an InputBuffer and checks, after every byte, that the bytes
  // handed out most recently are at hand and the ones not read yet are not.
  void CheckRecentBytes(std::size_t chunk) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    int fd = ::open((dir_ / "data").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    InputBuffer input(fd, chunk);
    for (std::size_t i = 0; i < data_.size(); ++i) {
      ASSERT_EQ(input.sbumpc(), static_cast<unsigned char>(data_[i]));
      // With 1-byte chunks at i = 20, the chunk holds byte 20 and the tail bytes 4 to 19, so 4 is
      // the oldest offset promised.
      std::size_t oldest = i >= InputBuffer::kKeep ? i - InputBuffer::kKeep : 0;
      for (std::size_t j = oldest; j <= i; ++j) {
        ASSERT_EQ(input.ByteAt(j), static_cast<unsigned char>(data_[j])) << "offset " << j;
      }
      // Nothing beyond the chunk that holds byte i has been read.
      std::size_t chunk_end = (i / chunk + 1) * chunk;
      EXPECT_FALSE(input.ByteAt(chunk_end).has_value());
    }
    EXPECT_EQ(input.sbumpc(), std::char_traits<char>::eof());
    EXPECT_FALSE(input.ByteAt(data_.size()).has_value());
    // The read that found the end moved the last chunk into the tail, so this byte now comes from
    // there.
    EXPECT_EQ(input.ByteAt(data_.size() - 1), static_cast<unsigned char>(data_.back()));
    EXPECT_EQ(input.read_error(), 0);
    ::close(fd);
  }

  std::optional<testutil::TempDir> tmp_;
  std::filesystem::path dir_;
  std::string data_;
};

TEST_F(InputBufferTest, KeepsRecentBytesAcrossChunks) {
  // Sizes below 16 make KeepTail join old and new bytes; from 16 up, one full chunk fills the
  // tail.
  for (std::size_t chunk : {1, 2, 3, 7, 15, 16, 17, 64}) CheckRecentBytes(chunk);
}

TEST_F(InputBufferTest, MemoryInputIsAllAtHand) {
  InputBuffer input(data_);
  for (std::size_t j = 0; j < data_.size(); ++j) {
    ASSERT_EQ(input.ByteAt(j), static_cast<unsigned char>(data_[j]));
  }
  EXPECT_FALSE(input.ByteAt(data_.size()).has_value());
  std::string read;
  for (int c; (c = input.sbumpc()) != std::char_traits<char>::eof();) read += char(c);
  EXPECT_EQ(read, data_);
}

TEST_F(InputBufferTest, RecordsAFailedReadAndEndsTheInput) {
  int fd = ::open(dir_.c_str(), O_RDONLY | O_CLOEXEC);  // reading a folder fails
  ASSERT_GE(fd, 0);
  InputBuffer input(fd);
  EXPECT_EQ(input.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(input.read_error(), EISDIR);
  EXPECT_EQ(input.sgetc(), std::char_traits<char>::eof());
  ::close(fd);
}

}  // namespace
}  // namespace qel
