/*
 * Checks CutText on text that fits, on a plain cut, and on cuts that would fall inside a 2-byte or
 * 4-byte character.
 */
#include "gate/format.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::gate {
namespace {

TEST(CutTextTest, AtACharacterBoundaryWithAnEllipsis) {
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"short", 5, "short"},
      {"longer", 5, "lo\xE2\x80\xA6"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 6, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9x", 6, "\xC3\xA9\xE2\x80\xA6"},  // not through a character
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80\xE2\x80\xA6"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, "\xE2\x80\xA6"},
      {"abcd", 3, "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    // The mark's 3 bytes count towards the limit: "longer" at 5 keeps 2 letters.
    EXPECT_EQ(CutText(c.in, c.max), c.out) << c.in;
    EXPECT_LE(CutText(c.in, c.max).size(), c.max) << c.in;
  }
}

}  // namespace
}  // namespace qel::gate
