#include "pkg/text/wrap.h"

#include <gtest/gtest.h>

namespace qel::text {
namespace {

TEST(WrapTest, FillsEachLineAsFarAsTheWidthGoes) {
  struct Case {
    std::string paragraph;
    std::size_t width;
    std::string want;
  } cases[] = {
      {"", 10, ""},
      {"one", 10, "one"},
      {"aa bb cc", 5, "aa bb\ncc"},                 // a line of exactly the width
      {"aa bb cc", 4, "aa\nbb\ncc"},                // one byte short
      {"a\nb  c\n", 80, "a b c"},                   // line feeds and runs of blanks are one blank
      {"x toolongword y", 5, "x\ntoolongword\ny"},  // a long word alone, never cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wrap(c.paragraph, c.width), c.want) << c.paragraph << " / " << c.width;
  }
}

}  // namespace
}  // namespace qel::text
