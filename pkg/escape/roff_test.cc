/*
 * Checks RoffText against a table of inputs and exact results, including a text of several lines
 * in which dots and quotes are escaped at line starts but left bare further along.
 */
#include "pkg/escape/roff.h"

#include <gtest/gtest.h>

namespace qel::escape {
namespace {

TEST(RoffTextTest, ShowsTheTextAsTyped) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain words", "plain words"},
      {"--min-probe 90", "\\-\\-min\\-probe 90"},
      {"a\\b", "a\\eb"},
      {".TH not a request", "\\&.TH not a request"},
      {"'br not one either", "\\&'br not one either"},
      {"one\n.two\n'three\nfour.", "one\n\\&.two\n\\&'three\nfour."},
      {"mid.line 'quote'", "mid.line 'quote'"},
  };
  for (const auto& [text, roff] : cases) EXPECT_EQ(RoffText(text), roff) << text;
}

}  // namespace
}  // namespace qel::escape
