/*
 * Runs a table of texts through the guard and compares the output with the form expected under the
 * colon rule alone and with the "##[" rule added. The same table is written whole and then in
 * three pieces cut at every pair of places, so the state kept between writes must give the unsplit
 * result. The other tests cover command lines mixed with outside text, a character still held at
 * destruction, and the bracket rule on its own.
 */
#include "gate/ci/guard.h"

#include <gtest/gtest.h>

namespace qel::gate::ci {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD, what the rule shows

struct Case {
  std::string name, in, plain, github;  // github: with the "##[" rule too
};

// The syntaxes the cases hold the text of, and that text of a case.
const CommandSyntax kSyntaxes[] = {CommandSyntax::kColons, CommandSyntax::kGithub};
const std::string& Shown(const Case& c, CommandSyntax syntax) {
  return syntax == CommandSyntax::kGithub ? c.github : c.plain;
}

// The Unicode case puts two-byte and three-byte blanks before the colons, so the cutting test also
// splits inside a character. The cases with a letter or an invalid byte first show that other
// non-ASCII input ends the line's start.
const Case kCases[] = {
    {"a progress line", "qel-gate: 3s: phase Running\n", "qel-gate: 3s: phase Running\n",
     "qel-gate: 3s: phase Running\n"},
    {"a command at the start", "::error::x\n", ":" + R + "error::x\n", ":" + R + "error::x\n"},
    {"after blanks", " \t\v\f::add-mask::y\n", " \t\v\f:" + R + "add-mask::y\n",
     " \t\v\f:" + R + "add-mask::y\n"},
    {"after Unicode spaces", "\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF\xE2\x80\x8B::x",
     "\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF\xE2\x80\x8B:" + R + "x",
     "\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF\xE2\x80\x8B:" + R + "x"},
    {"on the line after LF", "a\n::x\n", "a\n:" + R + "x\n", "a\n:" + R + "x\n"},
    {"on the line after CR", "a\r  ::x", "a\r  :" + R + "x", "a\r  :" + R + "x"},
    {"three colons", ":::", ":" + R + ":", ":" + R + ":"},
    {"not at the start", "a ::error::x", "a ::error::x", "a ::error::x"},
    {"colons apart", ": :x", ": :x", ": :x"},
    {"after a letter that is not a space", "\xC3\xA9::x", "\xC3\xA9::x", "\xC3\xA9::x"},
    {"after an invalid byte", "\xFF::x", "\xFF::x", "\xFF::x"},
    {"an old command anywhere", "step ##[add-mask]y", "step ##[add-mask]y",
     "step ##" + R + "add-mask]y"},
    {"an old command first", "##[stop-commands]t", "##[stop-commands]t",
     "##" + R + "stop-commands]t"},
    {"more hashes", "###[x", "###[x", "###" + R + "x"},
    {"one hash", "#[x # #[x", "#[x # #[x", "#[x # #[x"},
    {"the hashes end the line", "##\n[x", "##\n[x", "##\n[x"},
    {"both", "::##[x", ":" + R + "##[x", ":" + R + "##" + R + "x"},
    {"again and again", "##[##[", "##[##[", "##" + R + "##" + R},
};

TEST(GuardedOutputTest, OneWrite) {
  for (const Case& c : kCases) {
    for (CommandSyntax syntax : kSyntaxes) {
      StringOutput out;
      {
        // The inner scope destroys the guard before the check, so whatever it still held has been
        // written by then.
        GuardedOutput guard(out, syntax);
        guard.Write(c.in);
      }
      EXPECT_EQ(out.text(), Shown(c, syntax)) << c.name << " syntax=" << static_cast<int>(syntax);
    }
  }
}

// However the text is cut into writes, the same bytes come out.
TEST(GuardedOutputTest, AnyCutBetweenWrites) {
  for (const Case& c : kCases) {
    for (CommandSyntax syntax : kSyntaxes) {
      for (size_t a = 0; a <= c.in.size(); ++a) {
        // Since b starts at a and both may reach the end, empty writes are covered too: the three
        // bytes of ":::" give 10 pairs of cuts.
        for (size_t b = a; b <= c.in.size(); ++b) {
          StringOutput out;
          {
            GuardedOutput guard(out, syntax);
            guard.Write(c.in.substr(0, a));
            guard.Write(c.in.substr(a, b - a));
            guard.Write(c.in.substr(b));
          }
          EXPECT_EQ(out.text(), Shown(c, syntax))
              << c.name << " cut at " << a << "," << b << " syntax=" << static_cast<int>(syntax);
        }
      }
    }
  }
}

TEST(GuardedOutputTest, OwnLinesPassOnALineOfTheirOwn) {
  StringOutput out;
  GuardedOutput guard(out, CommandSyntax::kGithub);
  guard.WriteOwn("::group::qel-gate: workflow w\n");
  // The command before this ended its line, so the text stands at a line's start and loses its
  // second colon as well as its bracket.
  guard.Write("::x ##[y\n");
  guard.Write("half a line");
  // The stream is in the middle of a line here, so WriteOwn puts a line feed first.
  guard.WriteOwn("::endgroup::\n");
  guard.Write("##");
  guard.WriteOwn("::error title=t::m\n");
  guard.Write("[z\n");  // the "##" before the command line is not this line's
  EXPECT_EQ(out.text(),
            "::group::qel-gate: workflow w\n"
            ":" +
                R + "x ##" + R +
                "y\n"
                "half a line\n"
                "::endgroup::\n"
                "##\n"
                "::error title=t::m\n"
                "[z\n");
}

TEST(GuardedOutputTest, ACharacterCutAtTheEndIsWrittenInTheEnd) {
  StringOutput out;
  {
    GuardedOutput guard(out, CommandSyntax::kColons);
    // These two bytes begin a three-byte character that may turn out to be a blank, so at a line's
    // start they are held and nothing is written yet.
    guard.Write("\xE2\x80");
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_EQ(out.text(), "\xE2\x80");
}

// Leading colons stay as they are here, because the rule for a line's start is applied in
// GuardedOutput::Write alone.
TEST(NoBracketCommandsTest, OnlyTheOldForm) {
  struct Piece {
    std::string in, out;
  } pieces[] = {
      {"::error::x", "::error::x"},
      {"a##[b", "a##" + R + "b"},
      {"###[", "###" + R},
      {"# #[ #[", "# #[ #["},
  };
  for (const Piece& p : pieces)
    EXPECT_EQ(NoBracketCommands(p.in, CommandSyntax::kGithub), p.out) << p.in;
}

}  // namespace
}  // namespace qel::gate::ci
