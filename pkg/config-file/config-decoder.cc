#include "pkg/config-file/config-decoder.h"

#include <array>
#include <cstddef>
#include <exception>
#include <istream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/config-file/config-fields.h"
#include "pkg/config-file/syntax-error.h"

namespace qel {
namespace {

using Json = nlohmann::json;

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// The field `key` names, or null when it names none: an exact match first, else one that
// ignores ASCII letter case.
std::string JSONConfig::*FieldFor(std::string_view key) {
  for (const ConfigField& f : kConfigFields) {
    if (key == f.key) return f.entry;
  }
  for (const ConfigField& f : kConfigFields) {
    if (EqualFoldAscii(key, f.key)) return f.entry;
  }
  return nullptr;
}

enum class Kind { kNull, kString, kNumber, kBoolean, kArray, kObject };

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kString:
      return "string";
    case Kind::kNumber:
      return "number";
    case Kind::kBoolean:
      return "boolean";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

// Receives the reader's events in order and keeps only what it needs: where in the value the
// next event belongs, the first entry, and the first value of the wrong kind. Values that are
// not looked at (under an ignored key, or of the wrong kind) are skipped by counting their
// nesting depth, so nothing here grows with the depth of the input.
class ConfigHandler final : public nlohmann::json_sax<Json> {
 public:
  explicit ConfigHandler(const InputBuffer& input) : input_(input) {}

  // The outcome once the reader has returned: a syntax error wins over a kind error.
  Expected<std::optional<JSONConfig>> Result() && {
    if (syntax_error_) return Fail(std::move(syntax_error_));
    if (kind_error_) return Fail(std::move(kind_error_));
    return std::move(entry_);
  }

  bool null() override { return Value(Kind::kNull, nullptr); }
  bool boolean(bool) override { return Value(Kind::kBoolean, nullptr); }
  bool number_integer(number_integer_t) override { return Value(Kind::kNumber, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return Value(Kind::kNumber, nullptr); }
  bool number_float(number_float_t, const string_t&) override {
    return Value(Kind::kNumber, nullptr);
  }
  bool string(string_t& val) override { return Value(Kind::kString, &val); }
  // Only binary formats produce these.
  bool binary(binary_t&) override { return Value(Kind::kString, nullptr); }
  bool start_object(std::size_t) override { return Value(Kind::kObject, nullptr); }
  bool start_array(std::size_t) override { return Value(Kind::kArray, nullptr); }
  bool end_object() override { return End(); }
  bool end_array() override { return End(); }

  bool key(string_t& val) override {
    began_ = true;
    if (skip_depth_ == 0 && where_ == Where::kEntry) {
      field_ = FieldFor(val);
      if (field_ != nullptr) key_ = val;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    ParseStop stop{position, last_token, ex.id, ex.what()};
    syntax_error_ = Error(DescribeParseStop(stop, input_, began_));
    return false;
  }

 private:
  // Where the next value event belongs.
  enum class Where {
    kTop,    // the configuration itself
    kArray,  // an element of the top-level array
    kEntry,  // the value of the current key of an entry
    kDone,   // after the configuration: never reached, the reader stops
  };

  bool Value(Kind kind, std::string* text) {
    began_ = true;
    bool container = kind == Kind::kArray || kind == Kind::kObject;
    if (skip_depth_ > 0) {
      if (container) ++skip_depth_;
      return true;
    }
    switch (where_) {
      case Where::kTop:
        if (kind == Kind::kArray) {
          where_ = Where::kArray;
          return true;
        }
        if (kind == Kind::kNull) {
          where_ = Where::kDone;
          return true;
        }
        Mismatch("cannot use " + std::string(KindName(kind)) +
                 " as the configuration: want an array or null");
        break;
      case Where::kArray:
        ++elements_;
        if (kind == Kind::kObject || kind == Kind::kNull) {
          if (elements_ == 1) entry_.emplace();  // the first element is the entry used
          if (kind == Kind::kObject) where_ = Where::kEntry;
          return true;
        }
        Mismatch("cannot use " + std::string(KindName(kind)) +
                 " as a configuration entry: want an object or null");
        break;
      case Where::kEntry: {
        std::string JSONConfig::*field = std::exchange(field_, nullptr);
        if (field == nullptr || kind == Kind::kNull) break;  // ignored key, or left as it was
        if (kind == Kind::kString && text != nullptr) {
          if (elements_ == 1) (*entry_).*field = std::move(*text);
          return true;
        }
        Mismatch("cannot use " + std::string(KindName(kind)) + " as the value of \"" + key_ +
                 "\": want a string or null");
        break;
      }
      case Where::kDone:
        break;
    }
    if (container) skip_depth_ = 1;
    return true;
  }

  bool End() {
    if (skip_depth_ > 0) {
      --skip_depth_;
    } else if (where_ == Where::kEntry) {
      where_ = Where::kArray;
    } else if (where_ == Where::kArray) {
      where_ = Where::kDone;
    }
    return true;
  }

  // Remembers the first value of the wrong kind; reading goes on so that a syntax error later
  // in the value can still take precedence.
  void Mismatch(std::string text) {
    if (!kind_error_) kind_error_ = Error(std::move(text));
  }

  const InputBuffer& input_;
  Where where_ = Where::kTop;
  std::size_t skip_depth_ = 0;                // > 0 while inside a value that is being skipped
  std::size_t elements_ = 0;                  // elements of the top-level array met so far
  std::string JSONConfig::*field_ = nullptr;  // the field the current key names
  std::string key_;                           // that key, as written
  bool began_ = false;                        // any event at all has arrived
  std::optional<JSONConfig> entry_;
  Error kind_error_;
  Error syntax_error_;
};

}  // namespace

Expected<std::optional<JSONConfig>> DecodeConfigInput(InputBuffer& input) {
  ConfigHandler handler(input);
  try {
    std::istream stream(&input);
    // Not strict: the reader stops at the end of the first value and reads nothing after it.
    Json::sax_parse(stream, &handler, Json::input_format_t::json, /*strict=*/false);
  } catch (const std::bad_alloc&) {
    return Fail(Error("out of memory"));
  } catch (const std::exception& e) {
    return Fail(Error(std::string("cannot read the configuration: ") + e.what()));
  }
  return std::move(handler).Result();
}

}  // namespace qel
