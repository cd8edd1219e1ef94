#include "gate/ci/guard.h"

#include <algorithm>

#include "pkg/text/utf8.h"

namespace qel::gate::ci {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAsciiBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool IsWideBlank(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The length of the UTF-8 sequence `lead` starts, as its first byte says.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// One byte outside the start of a line, under the "##[" rule.
void Step(char c, int& hashes, std::string& out) {
  if (c == '[' && hashes >= 2) {
    out += kReplacement;
    hashes = 0;
    return;
  }
  hashes = c == '#' ? std::min(hashes + 1, 2) : 0;
  out += c;
}

}  // namespace

std::string NoBracketCommands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int hashes = 0;
  for (char c : text) Step(c, hashes, out);
  return out;
}

GuardedOutput::~GuardedOutput() {
  if (!held_.empty()) out_.Write(held_);
}

void GuardedOutput::Write(std::string_view chunk) {
  std::string joined;
  if (!held_.empty()) {
    joined = std::move(held_) + std::string(chunk);
    held_.clear();
    chunk = joined;
  }
  std::string out;
  out.reserve(chunk.size());
  for (size_t i = 0; i < chunk.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(chunk[i]);
    if (c == '\n' || c == '\r') {
      out += static_cast<char>(c);
      lead_ = true;
      colon_ = false;
      hashes_ = 0;
      continue;
    }
    if (lead_) {
      if (c == ':') {
        out += colon_ ? kReplacement : ":";
        lead_ = !colon_;
        colon_ = !colon_;
        continue;
      }
      if (!colon_ && IsAsciiBlank(c)) {
        out += static_cast<char>(c);
        continue;
      }
      if (!colon_ && c >= 0x80) {
        const size_t length = SequenceLength(c);
        if (i + length > chunk.size()) {  // cut between two writes
          held_ = std::string(chunk.substr(i));
          break;
        }
        text::Rune rune = text::DecodeRune(chunk.substr(i));
        if (rune.valid && IsWideBlank(rune.code)) {
          out += chunk.substr(i, rune.size);
          i += rune.size - 1;
          continue;
        }
      }
      lead_ = false;
      colon_ = false;
    }
    if (brackets_) {
      Step(static_cast<char>(c), hashes_, out);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (!out.empty()) {
    mid_line_ = out.back() != '\n' && out.back() != '\r';
    out_.Write(out);
  }
}

void GuardedOutput::WriteOwn(std::string_view lines) {
  std::string out = mid_line_ || !held_.empty() ? "\n" : "";
  if (!held_.empty()) {  // a cut character cannot be finished now: shown as replaced
    out = kReplacement;
    out += '\n';
    held_.clear();
  }
  out += lines;
  out_.Write(out);
  mid_line_ = false;
  lead_ = true;
  colon_ = false;
  hashes_ = 0;
}

}  // namespace qel::gate::ci
