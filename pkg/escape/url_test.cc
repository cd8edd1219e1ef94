/*
 * Checks both URL encoders against tables of inputs and exact results.
 */
#include "pkg/escape/url.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::escape {
namespace {

// An input that already looks encoded is encoded again, so %2F gives %252F. The case with a NUL
// byte passes its length, since a plain literal would end there.
TEST(UrlTest, QueryKeepsOnlyUnreservedBytesAndAFew) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a\"b\\c", "a%22b%5Cc"},
      {"x y&z=1#f?g", "x%20y%26z%3D1%23f%3Fg"},
      {"~:@/-_.", "~:@/-_."},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"'", "%27"},
      {"%2F+", "%252F%2B"},
      {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
      {"AZaz09", "AZaz09"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncodeQuery(c.in), c.want) << c.in;
}

// Brackets stay only where the host begins with one: h[1-9] and the scheme-less h[x] are both
// encoded.
TEST(UrlTest, GlobCharactersAreEncodedOutsideAnIpv6Literal) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"http://[::1]:8080/q", "http://[::1]:8080/q"},
      {"http://u:p@[fe80::1]/a[1]", "http://u:p@[fe80::1]/a%5B1%5D"},
      {"http://h/{a,b}", "http://h/%7Ba,b%7D"},
      {"http://h[1-9]/", "http://h%5B1-9%5D/"},
      {"h[x]", "h%5Bx%5D"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeUrlGlob(c.in), c.want);
}

}  // namespace
}  // namespace qel::escape
