/*
 * Filters log text byte by byte and keeps its state from one write to the next, so a command split
 * over several writes is still caught. Write judges a line's start, where white space and colons
 * count, and hands the bytes after it to Step, which tracks the bracket markers. WriteOwn bypasses
 * both and leaves the state of a fresh line. NoBracketCommands runs Step alone, with a marker
 * state of its own.
 */
#include "gate/ci/guard.h"

#include <algorithm>

#include "gate/format.h"
#include "pkg/text/utf8.h"

namespace qel::gate::ci {
namespace {

// LF and CR are missing because Write takes them as line ends before it asks.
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
  // A stray continuation byte (0x80 to 0xBF) counts as one byte, so it is never held back.
  return 1;
}

// One byte outside the start of a line, under the bracket rules of `syntax`.
void Step(char c, CommandSyntax syntax, Marker& m, std::string& out) {
  if (syntax == CommandSyntax::kColons) {
    out += c;
    return;
  }
  const bool azure = syntax == CommandSyntax::kAzure;
  // Letters are compared in lower case but written as they came: "##VSO[" becomes "##VSO" and
  // U+FFFD.
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (c == '[' && (m == Marker::kHashes || m == Marker::kVso)) {
    out += kReplacement;
    m = Marker::kNone;
    return;
  }
  out += c;
  if (c == '#') {
    // A third '#' stays at kHashes, so "###[" loses its bracket too.
    m = m == Marker::kHash || m == Marker::kHashes ? Marker::kHashes : Marker::kHash;
  } else if (azure && lower == 'v' && m == Marker::kHashes) {
    m = Marker::kV;
  } else if (azure && lower == 's' && m == Marker::kV) {
    m = Marker::kVs;
  } else if (azure && lower == 'o' && m == Marker::kVs) {
    m = Marker::kVso;
  } else {
    m = Marker::kNone;
  }
}

}  // namespace

std::string NoBracketCommands(std::string_view text, CommandSyntax syntax) {
  std::string out;
  out.reserve(text.size());
  Marker m = Marker::kNone;
  for (char c : text) Step(c, syntax, m, out);
  return out;
}

std::string CommandText(std::string_view text, CommandSyntax syntax) {
  return NoBracketCommands(OneLine(text), syntax);
}

GuardedOutput::~GuardedOutput() {
  if (!held_.empty()) out_.Write(held_);
}

void GuardedOutput::Write(std::string_view chunk) {
  std::string joined;
  if (!held_.empty()) {
    // Held bytes have not touched the state yet, so going through the loop again counts nothing
    // twice.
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
      marker_ = Marker::kNone;
      continue;
    }
    if (lead_) {
      if (c == ':') {
        // In ":::" the first colon sets colon_, the second is replaced and ends the lead, and the
        // third goes to Step as plain text.
        out += colon_ ? kReplacement : ":";
        lead_ = !colon_;
        colon_ = !colon_;
        continue;
      }
      // After one colon a blank ends the lead, so ": :x" passes unchanged.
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
    Step(static_cast<char>(c), syntax_, marker_, out);
  }
  // A chunk held back whole writes nothing and leaves mid_line_ as it was, which is why WriteOwn
  // looks at held_ as well.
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
  marker_ = Marker::kNone;
}

}  // namespace qel::gate::ci
