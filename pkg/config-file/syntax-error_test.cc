// DescribeParseStop rebuilds its texts from what nlohmann-json reports about a syntax error: the
// exception's message words, the position and the last token. The library promises none of
// these, so these tests pin the release they were checked against, and the reports themselves,
// to fail with the release's name on the upgrade that changes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/config-file/input-buffer.h"

namespace qel {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kCheckedRelease = "3.11.2";

std::string Release() {
  return std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
         std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
         std::to_string(NLOHMANN_JSON_VERSION_PATCH);
}

// What the reader hands its handler's parse_error().
struct Report {
  int id = 0;
  std::size_t position = 0;
  std::string last_token;
  std::string what;
};

class Recorder final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_object() override { return true; }
  bool end_array() override { return true; }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    report = Report{ex.id, position, last_token, ex.what()};
    return false;
  }

  std::optional<Report> report;
};

// The report on `input`, read as the configuration reader reads a file.
std::optional<Report> ReportOn(std::string_view input) {
  InputBuffer buffer(input);
  std::istream stream(&buffer);
  Recorder recorder;
  Json::sax_parse(stream, &recorder, Json::input_format_t::json, /*strict=*/false);
  return recorder.report;
}

TEST(JsonReaderReportTest, ReaderIsTheCheckedRelease) {
  EXPECT_EQ(Release(), kCheckedRelease)
      << "pkg/config-file/syntax-error.cc reads the syntax error reports of nlohmann-json "
      << kCheckedRelease << ", and this build uses nlohmann-json " << Release()
      << ". Check that JsonReaderReportTest.ReportsHaveTheFormsThatSyntaxErrorReads and "
         "json_config_test pass with it, then set kCheckedRelease to "
      << Release() << ".";
}

TEST(JsonReaderReportTest, ReportsHaveTheFormsThatSyntaxErrorReads) {
  // `part` must stand in the message; `token`, when given, is the exact last token.
  struct Case {
    std::string_view input;
    int id;
    std::size_t position;
    std::string_view part;
    std::optional<std::string_view> token;
  } cases[] = {
      // A token in the wrong place, with each context word. At the end of the input the
      // position counts one more than the bytes read.
      {"", 101, 1, "syntax error while parsing value - unexpected end of input", {}},
      {"[", 101, 2, "syntax error while parsing value - unexpected end of input", {}},
      {"[1,]", 101, 4, "syntax error while parsing value - unexpected ']'", {}},
      {"[1 2]", 101, 4, "syntax error while parsing array - unexpected number literal", "2"},
      {"[1}", 101, 3, "syntax error while parsing array - unexpected '}'", {}},
      {R"({"a":1 "bc"})", 101, 11, "syntax error while parsing object - unexpected string",
       R"("bc")"},
      {R"({"a":1])", 101, 7, "syntax error while parsing object - unexpected ']'", {}},
      {"{12}", 101, 3, "syntax error while parsing object key - unexpected number", "12"},
      {R"([{"a" 1}])", 101, 7, "syntax error while parsing object separator - unexpected", {}},
      // A malformed token: the lexer's complaint, after the byte that broke it.
      {"\xEF\xBBx", 101, 3, "syntax error while parsing value - invalid BOM", {}},
      {"[\"\xFF\"]",
       101,
       3,
       "syntax error while parsing value - invalid string: ill-formed UTF-8",
       {}},
      {R"(["\ud800\u0041"])",
       101,
       14,
       "syntax error while parsing value - invalid string: surrogate",
       {}},
      {R"(["\q"])",
       101,
       4,
       "syntax error while parsing value - invalid string: forbidden character after backslash",
       {}},
      {R"(["\u12x4"])", 101, 7, R"(syntax error while parsing value - invalid string: '\u')", {}},
      {"[\"\x01\"]", 101, 3, "syntax error while parsing value - invalid string: control", {}},
      {R"(["abc)", 101, 6, "syntax error while parsing value - invalid string: missing", {}},
      {"[-x]", 101, 3, "syntax error while parsing value - invalid number", {}},
      {"[tru]", 101, 5, "syntax error while parsing value - invalid literal", {}},
      {"x", 101, 1, "syntax error while parsing value - invalid literal", {}},
      // A number too large for a double: its own id, and its exact text.
      {"[1e400]", 406, 6, "number overflow", "1e400"},
  };
  for (const Case& c : cases) {
    std::string where = "nlohmann-json " + Release() + "'s report on " +
                        testing::PrintToString(std::string(c.input)) + " differs from that of " +
                        std::string(kCheckedRelease) + ", which syntax-error.cc reads";
    std::optional<Report> report = ReportOn(c.input);
    ASSERT_TRUE(report) << where;
    EXPECT_EQ(report->id, c.id) << where;
    EXPECT_EQ(report->position, c.position) << where;
    EXPECT_THAT(report->what, testing::HasSubstr(c.part)) << where;
    if (c.token) {
      EXPECT_EQ(report->last_token, *c.token) << where;
    }
  }
}

}  // namespace
}  // namespace qel
