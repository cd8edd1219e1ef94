/*
 * Checks the decoding rules with one table of inputs and expected outcomes, run twice: from
 * memory, and from a file whose chunks are small enough to split tokens. ExpectOutcome judges both
 * runs, so the two byte sources must agree on every row. Separate tests cover what the table
 * cannot reach: opening and reading real paths through ReadJSONConfig, and the copying done by
 * ApplyJSONConfig.
 */
#include "pkg/config-file/json-config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pkg/config-file/config-decoder.h"
#include "pkg/config-file/config-fields.h"
#include "pkg/config-file/input-buffer.h"
#include "testing/temp-dir.h"

namespace qel {

// GoogleTest finds this printer by looking in the namespace of JSONConfig, which is qel itself;
// inside the unnamed namespace below it would not be found, and a mismatch would be shown as raw
// bytes. Fields come in the order of kConfigFields and empty ones are printed too, as in
// "{apiKey=k accountId= ...}".
void PrintTo(const JSONConfig& c, std::ostream* os) {
  const char* sep = "{";
  for (const ConfigField& f : kConfigFields) {
    *os << sep << f.key << "=" << c.*f.entry;
    sep = " ";
  }
  *os << "}";
}

namespace {

using namespace std::string_literals;

// One configuration text and what decoding it gives: an error text, or else the entry (nothing
// for "no entry").
struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  std::string name;
  // Carries its own length, so NUL bytes count. A row that contains one needs the s suffix on its
  // literal, since conversion from a plain literal stops at the first NUL.
  std::string input;
  // Empty means that decoding must succeed; otherwise the whole text must match, offset included.
  std::string error;
  // Nothing is different from an entry whose fields are all empty: [] gives the former, [null] the
  // latter.
  std::optional<JSONConfig> entry;
};

// `entry` is a plain JSONConfig on purpose: a row's {} then means an entry with every field empty.
// Were the parameter an optional, {} would mean no entry and the rows for [{}] and [null] would
// expect the wrong thing.
Case Entry(std::string name, std::string input, JSONConfig entry) {
  return {std::move(name), std::move(input), "", std::move(entry)};
}
Case NoEntry(std::string name, std::string input) {
  return {std::move(name), std::move(input), "", std::nullopt};
}
// The nullopt here is only a filler: ExpectOutcome returns after comparing the error text and does
// not look at the entry.
Case Failure(std::string name, std::string input, std::string error) {
  return {std::move(name), std::move(input), std::move(error), std::nullopt};
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Offsets in the expected texts count bytes from 0, white space and quotes included. In
// [{"delay":5} x] the bracket is 0, the brace 1, the key with its quotes 2 to 8, the colon 9, the
// number 10, the closing brace 11 and the space 12, so x is at 13. When adding a row, count bytes
// and not characters: an é in UTF-8 takes two.
std::vector<Case> Cases() {
  // The common endings of the kind errors. A row puts "cannot use KIND " in front, so a change of
  // wording in the decoder is followed here in two places; errors about a key's value are spelled
  // out in their rows.
  const std::string kNotArray = "as the configuration: want an array or null";
  const std::string kNotEntry = "as a configuration entry: want an object or null";
  // Deep enough to expose a reader that recurses: at 100 bytes of stack a level, 100000 levels
  // would need 10 MB, more than the usual 8 MB limit of a main thread.
  const int kDeep = 100000;
  return {
      // Nothing at all.
      Failure("EmptyFile", "", "EOF"),
      Failure("WhiteSpaceOnly", " \t\r\n ", "EOF"),
      Failure("ByteOrderMarkOnly", "\xEF\xBB\xBF", "EOF"),

      // No entry; nothing after the value is read.
      NoEntry("Null", "null"),
      NoEntry("EmptyArray", "[]"),
      NoEntry("LeadingWhiteSpace", " \n\t\r[ \n]"),
      NoEntry("GarbageAfterArray", "[] garbage"),
      NoEntry("GarbageAfterNull", "null}{"),
      NoEntry("SecondValueAfter", R"([][{"api":5}])"),
      NoEntry("NulAfterArray", "[]\0"s),
      NoEntry("ByteOrderMark", "\xEF\xBB\xBF[]"),

      // Entries.
      Entry("AllTwelveKeys",
            R"([{"apiKey":"k","accountId":"a","organizationId":"o","projectId":"p",)"
            R"("workflowId":"w","api":"launch-experiment","fileName":"f.sh","output":"out.json",)"
            R"("notifyId":"n","delay":"5","timeout":"60","server":"https://h/q"}])",
            {.ApiKey = "k",
             .AccountID = "a",
             .OrganizationID = "o",
             .ProjectID = "p",
             .WorkflowID = "w",
             .Api = "launch-experiment",
             .FileName = "f.sh",
             .Output = "out.json",
             .NotifyID = "n",
             .Delay = "5",
             .Timeout = "60",
             .Server = "https://h/q"}),
      Entry("KeysIgnoreLetterCase", R"([{"APIKEY":"k","AccountID":"a","NotifyId":"n"}])",
            {.ApiKey = "k", .AccountID = "a", .NotifyID = "n"}),
      Entry("LaterDuplicateWins", R"([{"delay":"5","delay":"6"}])", {.Delay = "6"}),
      Entry("LaterDuplicateInOtherCaseWins", R"([{"server":"s","SERVER":"t"}])", {.Server = "t"}),
      Entry("NullKeepsEarlierString", R"([{"delay":"5","delay":null}])", {.Delay = "5"}),
      Entry("NullValue", R"([{"api":null}])", {}),
      Entry("EmptyObject", "[{}]", {}),
      Entry("NullElement", "[null]", {}),
      Entry("NullElementIsTheFirstEntry", R"([null,{"api":"a"}])", {}),
      Entry("OnlyFirstEntryUsed", R"([{"api":"a"},{"api":"b","delay":"1"}])", {.Api = "a"}),
      Entry("StringsUnescaped", R"([{"apiKey":"a\"b\\c\/d\n\t\u00e9\ud83d\ude00"}])",
            {.ApiKey = "a\"b\\c/d\n\t\xC3\xA9\xF0\x9F\x98\x80"}),
      Entry("StringsUntrimmed", R"([{"api":"  launch-experiment \t"}])",
            {.Api = "  launch-experiment \t"}),
      Entry("Utf8Values", "[{\"output\":\"\xC3\xBC/\xE2\x82\xAC.json\"}]",
            {.Output = "\xC3\xBC/\xE2\x82\xAC.json"}),
      Entry("EscapedKey", R"([{"\u0061pi":"a"}])", {.Api = "a"}),
      Entry("UnknownKeysIgnoredWithAnyValue",
            R"([{"x":{"y":[1,{"z":true}],"w":null},"api_key":5,"apiKeys":[],"":false,"api":"a"}])",
            {.Api = "a"}),
      Entry("OnlyAsciiLettersFold", R"([{"\u017Ferver":"x","apİ":"y","ſERVER":"z"}])", {}),
      Entry("WhiteSpaceEverywhere", " [ { \"api\" : \"a\" , \"delay\" : \"1\" } ] ",
            {.Api = "a", .Delay = "1"}),

      // Values of the wrong kind.
      Failure("TopLevelObject", R"({"api":"a"})", "cannot use object " + kNotArray),
      Failure("TopLevelString", R"("x")", "cannot use string " + kNotArray),
      Failure("TopLevelNumber", "5", "cannot use number " + kNotArray),
      Failure("TopLevelTrue", "true", "cannot use boolean " + kNotArray),
      Failure("TopLevelFalse", "false", "cannot use boolean " + kNotArray),
      Failure("TopLevelObjectThenGarbage", R"({"a":1} x)", "cannot use object " + kNotArray),
      Failure("StringEntry", R"(["x"])", "cannot use string " + kNotEntry),
      Failure("NumberEntry", "[1.5e3]", "cannot use number " + kNotEntry),
      Failure("BooleanEntry", "[false]", "cannot use boolean " + kNotEntry),
      Failure("ArrayEntry", "[[]]", "cannot use array " + kNotEntry),
      Failure("LaterElementChecked", R"([{"api":"a"},7])", "cannot use number " + kNotEntry),
      Failure("NumberEntryThenGarbage", "[1]]", "cannot use number " + kNotEntry),
      Failure("NumberValue", R"([{"delay":5}])",
              R"(cannot use number as the value of "delay": want a string or null)"),
      Failure("BooleanValue", R"([{"api":true}])",
              R"(cannot use boolean as the value of "api": want a string or null)"),
      Failure("ArrayValue", R"([{"server":["a"]}])",
              R"(cannot use array as the value of "server": want a string or null)"),
      Failure("ObjectValue", R"([{"output":{}}])",
              R"(cannot use object as the value of "output": want a string or null)"),
      Failure("KeyShownAsWritten", R"([{"DELAY":-1}])",
              R"(cannot use number as the value of "DELAY": want a string or null)"),
      Failure("ValueInLaterElement", R"([{"api":"a"},{"timeout":1}])",
              R"(cannot use number as the value of "timeout": want a string or null)"),
      Failure("FirstKindErrorWins", R"([{"delay":5,"timeout":true}])",
              R"(cannot use number as the value of "delay": want a string or null)"),
      Failure("FirstKindErrorWinsAcrossElements", R"(["x",{"delay":5}])",
              "cannot use string " + kNotEntry),

      // A syntax error anywhere wins over a value of the wrong kind.
      Failure("SyntaxAfterKindError", R"([{"delay":5} x])",
              "invalid character 'x' after array element at offset 13"),
      Failure("SyntaxInsideWrongTopLevel", R"({"a":})",
              "invalid character '}' looking for beginning of value at offset 5"),
      Failure("EndAfterKindError", R"([{"delay":5})", "unexpected EOF"),
      Failure("OverflowAfterKindError", R"({"a":1e400})", "number out of range at offset 5"),

      // Syntax errors: the byte at fault, what was being read, where.
      Failure("BadFirstByte", "x",
              "invalid character 'x' looking for beginning of value at offset 0"),
      Failure("StrayClose", "  ]",
              "invalid character ']' looking for beginning of value at offset 2"),
      Failure("Comment", "// c\n[]",
              "invalid character '/' looking for beginning of value at offset 0"),
      Failure("NaN", "NaN", "invalid character 'N' looking for beginning of value at offset 0"),
      Failure("SingleQuotes", "'a'",
              R"(invalid character '\'' looking for beginning of value at offset 0)"),
      Failure("NulFirst", "\0"s,
              R"(invalid character '\x00' looking for beginning of value at offset 0)"),
      Failure("NulElement", "[\0]"s,
              R"(invalid character '\x00' looking for beginning of value at offset 1)"),
      Failure("NulAfterElement", "[1\0"s,
              R"(invalid character '\x00' after array element at offset 2)"),
      Failure("NonAsciiByte", "[\xC3\xA9]",
              R"(invalid character '\xc3' looking for beginning of value at offset 1)"),
      Failure("VerticalTabIsNotWhiteSpace", "[\t\r\n\v]",
              R"(invalid character '\v' looking for beginning of value at offset 4)"),
      Failure("BrokenByteOrderMark", "\xEF\xBBx",
              R"(invalid character '\xef' looking for beginning of value at offset 0)"),
      Failure("MissingComma", "[1 2]", "invalid character '2' after array element at offset 3"),
      Failure("MissingColon", R"([{"a" 1}])", "invalid character '1' after object key at offset 6"),
      Failure("MissingCommaInObject", R"([{"a":"b" "c"}])",
              R"(invalid character '"' after object key:value pair at offset 10)"),
      Failure("NumberKey", R"([{1:2}])",
              "invalid character '1' looking for beginning of object key string at offset 2"),
      Failure("TrailingCommaInObject", R"([{"a":"b",}])",
              "invalid character '}' looking for beginning of object key string at offset 10"),
      Failure("LeadingComma", "[,]",
              "invalid character ',' looking for beginning of value at offset 1"),
      Failure("TrailingComma", "[1,]",
              "invalid character ']' looking for beginning of value at offset 3"),
      Failure("ArrayClosedByBrace", "[1}", "invalid character '}' after array element at offset 2"),
      Failure("ObjectClosedByBracket", R"([{"a":"b"])",
              "invalid character ']' after object key:value pair at offset 9"),
      Failure("BrokenTrue", "[tru]",
              "invalid character ']' in literal true (expecting 'e') at offset 4"),
      Failure("BrokenFalse", "[fx]",
              "invalid character 'x' in literal false (expecting 'a') at offset 2"),
      Failure("BrokenNull", "[nul x]",
              "invalid character ' ' in literal null (expecting 'l') at offset 4"),
      Failure("NulInLiteral", "[nu\0l]"s,
              R"(invalid character '\x00' in literal null (expecting 'l') at offset 3)"),
      Failure("ByteAfterNull", "[nullx]", "invalid character 'x' after array element at offset 5"),
      Failure("TrueAfterNumber", "[1 true]",
              "invalid character 't' after array element at offset 3"),
      Failure("FalseAfterTrue", "[true false]",
              "invalid character 'f' after array element at offset 6"),
      Failure("NullAfterNull", "[null null]",
              "invalid character 'n' after array element at offset 6"),
      Failure("NumberAfterNumber", "[1 23]",
              "invalid character '2' after array element at offset 3"),
      Failure("StringAfterString", R"(["a" "bcd"])",
              R"(invalid character '"' after array element at offset 5)"),
      Failure("LeadingZero", "[01]", "invalid character '1' after array element at offset 2"),
      Failure("PlusSign", "[+1]",
              "invalid character '+' looking for beginning of value at offset 1"),
      Failure("BareFraction", "[.5]",
              "invalid character '.' looking for beginning of value at offset 1"),
      Failure("MinusAlone", "[-x]", "invalid character 'x' in numeric literal at offset 2"),
      Failure("EmptyExponent", "[1.e]", "invalid character 'e' in numeric literal at offset 3"),
      Failure("ControlCharacterInString", "[\"a\x01\"]",
              R"(invalid character '\x01' in string literal at offset 3)"),
      Failure("LineFeedInString", "[\"a\n\"]",
              R"(invalid character '\n' in string literal at offset 3)"),
      Failure("BadEscape", R"(["\q"])", "invalid character 'q' in string escape code at offset 3"),
      Failure("BadUnicodeEscape", R"(["\u12x4"])",
              R"(invalid character 'x' in \u hexadecimal character escape at offset 6)"),
      Failure("LoneHighSurrogate", R"(["\ud800"])",
              "invalid surrogate escape in string literal at offset 8"),
      Failure("LoneLowSurrogate", R"(["\udc00"])",
              "invalid surrogate escape in string literal at offset 7"),
      Failure("InvalidUtf8Byte", "[\"\xFF\"]", "invalid UTF-8 in string literal at offset 2"),
      Failure("TruncatedUtf8Sequence", "[\"\xC3(\"]",
              "invalid UTF-8 in string literal at offset 3"),
      Failure("InvalidUtf8InIgnoredKey", "[{\"\xFF\":1}]",
              "invalid UTF-8 in string literal at offset 3"),
      Failure("NumberOutOfRange", "[1e400]", "number out of range at offset 1"),

      // The input ends inside the value.
      Failure("OpenArray", "[", "unexpected EOF"),
      Failure("OpenObject", "{", "unexpected EOF"),
      Failure("OpenArrayAfterElement", "[1", "unexpected EOF"),
      Failure("OpenArrayAfterComma", "[{},", "unexpected EOF"),
      Failure("InsideKey", R"([{"apiK)", "unexpected EOF"),
      Failure("AfterKey", R"([{"apiKey")", "unexpected EOF"),
      Failure("AfterColon", R"([{"apiKey":)", "unexpected EOF"),
      Failure("InsideValue", R"([{"apiKey":"abc)", "unexpected EOF"),
      Failure("AfterValue", R"([{"apiKey":"abc")", "unexpected EOF"),
      Failure("InsideLiteral", "tru", "unexpected EOF"),
      Failure("MinusAtEnd", "-", "unexpected EOF"),
      Failure("FractionAtEnd", "[1.", "unexpected EOF"),
      Failure("InsideEscape", R"(["\)", "unexpected EOF"),
      Failure("InsideUnicodeEscape", R"(["\u12)", "unexpected EOF"),
      Failure("AfterHighSurrogate", R"(["\ud800)", "unexpected EOF"),
      Failure("ByteOrderMarkCutShort", "\xEF",
              R"(invalid character '\xef' looking for beginning of value at offset 0)"),

      // Large and deep inputs; nothing of the reader's recurses.
      Failure("DeepOpenArrays", Repeat("[", kDeep), "unexpected EOF"),
      Failure("DeepArrays", Repeat("[", kDeep) + Repeat("]", kDeep),
              "cannot use array " + kNotEntry),
      Failure(
          "DeepSyntaxErrorAfterKindError", Repeat("[", kDeep) + Repeat("]", kDeep - 1) + "}",
          "invalid character '}' after array element at offset " + std::to_string(2 * kDeep - 1)),
      Entry("DeepValueUnderIgnoredKey",
            R"([{"x":)" + Repeat("[", kDeep) + Repeat("]", kDeep) + R"(,"y":)" +
                Repeat(R"({"a":)", kDeep) + "null" + Repeat("}", kDeep) + R"(,"api":"a"}])",
            {.Api = "a"}),
      Failure("LongStringThenMisplacedString", R"([")" + std::string(100000, 'a') + R"(" "b"])",
              R"(invalid character '"' after array element at offset 100004)"),
      Failure("LongNumberMisplaced", "[1 " + std::string(1000, '9') + "]",
              "invalid character '9' after array element at offset 3"),
  };
}

// Writes `content` to a fresh file in a private temporary folder, removed afterwards.
class ScratchFiles {
 public:
  // Makes the folder and moves its owner into `dir_`, so that the folder lasts as long as this
  // object and not just as long as the local result.
  ScratchFiles() {
    if (Expected<testutil::TempDir> dir = testutil::TempDir::Create("qel-config-")) {
      dir_.emplace(std::move(*dir));
      path_ = dir_->path();
    }
  }
  const std::filesystem::path& path() const { return path_; }

  // Gives the full path as a string, the form that both ReadJSONConfig and open() can use. Writing
  // to the same name again replaces the earlier content.
  std::string Write(const std::string& name, std::string_view content) const {
    std::filesystem::path file = path_ / name;
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file; a reader that opens the returned path sees all the bytes. The explicit length lets
    // NUL bytes through, and binary mode rules out any translation of line ends.
    std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    return file.string();
  }

 private:
  // Owns the folder; `path_` is only its name.
  std::optional<testutil::TempDir> dir_;
  std::filesystem::path path_;
};

// Judges one decoding result against its row. An ASSERT that fails here leaves only this function,
// so a caller looping over chunk sizes goes on to the next size.
void ExpectOutcome(const Case& c, const Expected<std::optional<JSONConfig>>& got) {
  if (!c.error.empty()) {
    // Must stop the function on failure: the next line calls error(), which may only be used when
    // no value is held.
    ASSERT_FALSE(got.has_value()) << "expected error: " << c.error;
    EXPECT_EQ(got.error().text(), c.error);
    return;
  }
  // The message after << is evaluated only when the assertion fails, which is just when
  // got.error() exists.
  ASSERT_TRUE(got.has_value()) << got.error().text();
  // Compares two optionals, so "no entry" equals only "no entry", and an entry must match in all
  // twelve fields.
  EXPECT_EQ(*got, c.entry);
}

// Shows a row by its name alone; printing the input would put up to several hundred thousand bytes
// into a message. It sits in the unnamed namespace because Case does.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every TEST_P of this suite runs once for each row of Cases().
class DecodeTest : public testing::TestWithParam<Case> {};

TEST_P(DecodeTest, FromMemory) { ExpectOutcome(GetParam(), DecodeJSONConfig(GetParam().input)); }

// The same bytes read from a file in chunks down to one byte, so that every token and every
// byte an error names may straddle a chunk boundary. (Large inputs get somewhat larger chunks,
// which still leave thousands of boundaries, to keep the number of reads down.)
TEST_P(DecodeTest, FromFileInSmallChunks) {
  ScratchFiles dir;
  std::string path = dir.Write("config.json", GetParam().input);
  // Read one byte at a time, the 200000 bytes of DeepArrays would take 200000 read calls; at 61
  // bytes a chunk they take 3279.
  bool large = GetParam().input.size() > 64 * 1024;
  // Sizes 1, 2 and 5 are below InputBuffer::kKeep, so the tail is pieced together from several
  // chunks; 61 and 4096 fill it from one. An ordinary row fits in 4096 bytes, which makes that
  // size the case without boundaries.
  for (std::size_t chunk :
       large ? std::vector<std::size_t>{61, 4096} : std::vector<std::size_t>{1, 2, 5, 4096}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Built by hand because ReadJSONConfig offers no choice of chunk size.
    InputBuffer input(fd, chunk);
    Expected<std::optional<JSONConfig>> got = DecodeConfigInput(input);
    // The decoder sees a failed read as an early end of input, so without this check a failing
    // read could pass for the "unexpected EOF" that many rows expect.
    EXPECT_EQ(input.read_error(), 0);
    ::close(fd);
    ExpectOutcome(GetParam(), got);
  }
}

// The function at the end names each test after its row, as in
// Table/DecodeTest.FromMemory/EmptyFile; without it the tests would carry bare indexes that shift
// whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Table, DecodeTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// GoogleTest builds a new fixture for each test, so each one gets an empty folder of its own and
// file names cannot clash between tests.
class ReadJSONConfigTest : public testing::Test {
 protected:
  ScratchFiles dir_;
};

TEST_F(ReadJSONConfigTest, ReadsTheFirstEntryOfAFile) {
  // Two things here must leave no trace: the second entry, and the text after the closing bracket,
  // which is not JSON.
  std::string path =
      dir_.Write("c.json", R"([{"api":"monitor-experiment","notifyId":"n1"},{"api":"x"}] tail)");
  auto got = ReadJSONConfig(path);
  ASSERT_TRUE(got.has_value()) << got.error().error.text();
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the two fields would otherwise split the macro's argument.
  EXPECT_EQ(*got, (JSONConfig{.Api = "monitor-experiment", .NotifyID = "n1"}));
}

TEST_F(ReadJSONConfigTest, ReadsALargeFile) {
  // 10 MiB is 160 chunks of the default 64 KiB, so this one string crosses at least 160 chunk
  // boundaries.
  std::string key(10 * 1024 * 1024, 'k');
  std::string path = dir_.Write("big.json", R"([{"apiKey":")" + key + R"(","api":"a"}])");
  auto got = ReadJSONConfig(path);
  ASSERT_TRUE(got.has_value()) << got.error().error.text();
  // Checked before the two lines below reach into the entry, since -> on an empty optional is
  // undefined.
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->ApiKey, key);
  // The key after the long value shows that decoding carried on properly behind it.
  EXPECT_EQ((*got)->Api, "a");
}

// Unlike failures to open or read, which name the path, an error in the content comes through
// ReadJSONConfig just as the decoder worded it.
TEST_F(ReadJSONConfigTest, DecodeErrorsComeWithoutPrefix) {
  std::string path = dir_.Write("bad.json", R"([{"delay":5}])");
  auto got = ReadJSONConfig(path);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, JSONConfigError::Kind::kDecode);
  EXPECT_EQ(got.error().error.text(),
            R"(cannot use number as the value of "delay": want a string or null)");
}

TEST_F(ReadJSONConfigTest, FileFailures) {
  // One path that cannot give an entry, with the kind of failure and the full text expected for
  // it.
  struct FileCase {
    std::string name;
    std::string path;
    JSONConfigError::Kind kind;
    std::string error;
  };
  std::string missing = (dir_.path() / "missing.json").string();
  std::string folder = dir_.path().string();
  // Uses a regular file as if it were a folder, which makes open() fail with ENOTDIR rather than
  // ENOENT.
  std::string below_file = dir_.Write("plain", "[]") + "/c.json";
  // The folder row is a kDecode error because open() accepts a folder for reading and only read()
  // refuses it, with EISDIR. /dev/null reads as a clean end at once, so it gives the decoder's
  // "EOF" and not a read error. /dev/zero shows that input is taken in chunks: a reader that first
  // collected the whole file would not return.
  std::vector<FileCase> cases = {
      {"missing file", missing, JSONConfigError::Kind::kOpen,
       "open " + missing + ": no such file or directory"},
      {"path below a file", below_file, JSONConfigError::Kind::kOpen,
       "open " + below_file + ": not a directory"},
      {"folder", folder, JSONConfigError::Kind::kDecode, "read " + folder + ": is a directory"},
      // An endless input: reading stops at the first byte that cannot start the value.
      {"endless device", "/dev/zero", JSONConfigError::Kind::kDecode,
       R"(invalid character '\x00' looking for beginning of value at offset 0)"},
      {"empty device", "/dev/null", JSONConfigError::Kind::kDecode, "EOF"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ReadJSONConfig(c.path);
    // A failure here ends the whole test, not just this round, so later rows are then not tried;
    // the trace above names the row at fault.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, c.kind);
    EXPECT_EQ(got.error().error.text(), c.error);
  }
}

TEST_F(ReadJSONConfigTest, UnreadableFileIsAnOpenError) {
  // Root may open a file whatever its mode, so the open below would succeed and the test would
  // fail for no fault of the reader.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  std::string path = dir_.Write("secret.json", "[]");
  // Mode 0 denies even the owner. The file can still be removed with its folder, as that takes
  // write permission on the folder and not on the file.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  auto got = ReadJSONConfig(path);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, JSONConfigError::Kind::kOpen);
  EXPECT_EQ(got.error().error.text(), "open " + path + ": permission denied");
}

TEST(ApplyJSONConfigTest, CopiesEveryValueToItsField) {
  // All twelve values differ, so two rows of kConfigFields with their fields swapped would show
  // up.
  JSONConfig entry{.ApiKey = "key",
                   .AccountID = "acc",
                   .OrganizationID = "org",
                   .ProjectID = "proj",
                   .WorkflowID = "wf",
                   .Api = "validate-resilience-score",
                   .FileName = "s.sh",
                   .Output = "o.json",
                   .NotifyID = "nid",
                   .Delay = "3",
                   .Timeout = "30",
                   .Server = "https://h/q"};
  APIDetails details;
  // Old values in some targets prove that copying replaces and does not merely fill in or append.
  details.AccoundID = details.Delay = details.Server = "old";
  std::string operation = "old";
  ApplyJSONConfig(entry, &details, &operation);
  // Comparing the whole record also shows that the value of Api did not land in one of its fields.
  // The order differs from the entry above because designated initialisers must follow the order
  // in which APIDetails declares its fields.
  EXPECT_EQ(details, (APIDetails{.AccoundID = "acc",
                                 .OrganizationID = "org",
                                 .NotifyID = "nid",
                                 .ApiKey = "key",
                                 .ProjectID = "proj",
                                 .WorkflowID = "wf",
                                 .FileName = "s.sh",
                                 .Delay = "3",
                                 .Timeout = "30",
                                 .Output = "o.json",
                                 .Server = "https://h/q"}));
  EXPECT_EQ(operation, "validate-resilience-score");

  // An empty entry empties everything: the flag defaults do not apply.
  ApplyJSONConfig(JSONConfig{}, &details, &operation);
  EXPECT_EQ(details, APIDetails{});
  EXPECT_EQ(operation, "");
}

}  // namespace
}  // namespace qel
