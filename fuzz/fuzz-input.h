// Taking values off a fuzz target's input, the same way in every target, so that a mutation
// that inserts bytes grows a value in place and the saved inputs keep their meaning.
#ifndef QEL_FUZZ_FUZZ_INPUT_H_
#define QEL_FUZZ_FUZZ_INPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::fuzz {

// Takes the next value off the front of `input`: its bytes up to a backslash followed by anything
// but a backslash, which ends the value; two backslashes stand for one, and a backslash at the
// very end for itself. Values past the end of the input are empty. This is how libFuzzer's
// FuzzedDataProvider reads a string of random length.
inline std::string NextValue(std::string_view& input) {
  std::string value;
  while (!input.empty()) {
    char c = input.front();
    input.remove_prefix(1);
    if (c == '\\' && !input.empty()) {
      char next = input.front();
      input.remove_prefix(1);
      if (next != '\\') break;
    }
    value += c;
  }
  return value;
}

// Takes `bytes` bytes (at most 8) off the front of `input` as an unsigned number, first byte
// lowest; bytes past the end of the input count as zero.
inline std::uint64_t NextNumber(std::string_view& input, int bytes) {
  std::uint64_t n = 0;
  for (int i = 0; i < bytes && i < 8; ++i) {
    if (input.empty()) break;
    n |= std::uint64_t{static_cast<unsigned char>(input.front())} << (8 * i);
    input.remove_prefix(1);
  }
  return n;
}

}  // namespace qel::fuzz

#endif  // QEL_FUZZ_FUZZ_INPUT_H_
