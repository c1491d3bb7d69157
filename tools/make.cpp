// Items from JSON (see make.h). Each type takes the value form parse --json
// prints for it, so that parse --json | make gives the message back:
//   character  a string                 integer  a whole number (64 bits)
//   date       "YYYY-MM-DD"             time     "HH:MM:SS" (seconds may
//   boolean    true or false                      have a fraction)
//   real       a number                 decimal  a string of digits, with
//   timestamp  no value, or ""                    "-" and one "." allowed
//   binary     a string of hex digits   a number as type: that raw code
#include "make.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <type_traits>

#include "message.h"
#include "talmo/fields.h"

namespace talmo {

namespace {

using nlohmann::json;
using tessplug::Value;

// Parts of "Y-M-D" or "H:M:S" as numbers; each may be negative, as parse
// --json shows a part a header wrote negative. Empty when they fit, else
// what is wrong.
std::string parts(const std::string& text, char separator, long long out[3], bool fractionLast,
                  double& last) {
  std::string sep(1, separator);
  std::regex form("(-?[0-9]+)" + sep + "(-?[0-9]+)" + sep +
                  (fractionLast ? "(-?[0-9]+(\\.[0-9]+)?)" : "(-?[0-9]+)"));
  std::smatch m;
  if (!std::regex_match(text, m, form)) return "form";
  for (int k = 0; k < 3; ++k) {
    errno = 0;
    out[k] = std::strtoll(m[k + 1].str().c_str(), nullptr, 10);
    if (errno == ERANGE || out[k] < INT32_MIN || out[k] > INT32_MAX) {
      return "part " + std::to_string(k + 1) + " is out of the 32-bit range";
    }
  }
  last = std::strtod(m[3].str().c_str(), nullptr);
  return {};
}

// The value type a name stands for (the first code of that name), or 0.
int typeCode(const std::string& name) {
#define TALMO_TYPE_CODE(code, text) \
  if (name == (text)) return code;
  TALMO_VALUE_TYPES(TALMO_TYPE_CODE)
#undef TALMO_TYPE_CODE
  return 0;
}

// "boolean, integer, ...": each name once, in the table's order.
std::string typeNames() {
  std::string names;
#define TALMO_TYPE_NAME(code, text) \
  if (typeCode(text) == (code)) names += std::string(names.empty() ? "" : ", ") + (text);
  TALMO_VALUE_TYPES(TALMO_TYPE_NAME)
#undef TALMO_TYPE_NAME
  return names;
}

// The value of one item, or an error saying what does not fit.
bool valueFromJson(const json& item, Value& value, std::string& why) {
  // Both sides references, so that no value is copied, whatever its size.
  static const json none;
  const json& type = item.contains("type") ? item["type"] : none;
  const json& v = item.contains("value") ? item["value"] : none;
  if (type.is_number_integer()) {
    long long code = type.get<long long>();
    if (code < INT32_MIN || code > INT32_MAX) return why = "the type code is out of range", false;
    value = Value::ofCode(static_cast<int>(code));
    return true;
  }
  if (!type.is_string()) return why = "\"type\" is missing or not a name or a code", false;
  const std::string t = type.get<std::string>();
  const int code = typeCode(t);
  if (code == valueTypeCharacter) {
    if (!v.is_string()) return why = "a character value is a string", false;
    value = Value::ofCharacter(v.get<std::string>());
  } else if (code == valueTypeInteger) {
    // 1e2 is a whole number written another way; a number past 64 bits
    // comes as a real too, and is out of range, not fractional.
    if (!v.is_number()) return why = "an integer value is a whole number", false;
    if (v.is_number_float()) {
      double d = v.get<double>();
      if (!std::isfinite(d) || d != std::floor(d)) return why = "not a whole number", false;
      if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        return why = "the integer is out of the 64-bit range", false;
      }
      value = Value::ofInteger(static_cast<long long>(d));
      return true;
    }
    if (v.is_number_unsigned() && v.get<unsigned long long>() > INT64_MAX) {
      return why = "the integer is out of the 64-bit range", false;
    }
    value = Value::ofInteger(v.get<long long>());
  } else if (code == valueTypeDate || code == valueTypeTime) {
    long long p[3];
    double seconds = 0;
    bool isTime = code == valueTypeTime;
    std::string wrong = v.is_string()
                            ? parts(v.get<std::string>(), isTime ? ':' : '-', p, isTime, seconds)
                            : "form";
    if (wrong == "form") {
      return why = isTime ? "a time value is \"HH:MM:SS\"" : "a date value is \"YYYY-MM-DD\"",
             false;
    }
    if (!wrong.empty()) return why = wrong, false;
    value = isTime ? Value::ofTime(static_cast<int>(p[0]), static_cast<int>(p[1]),
                                   static_cast<float>(seconds))
                   : Value::ofDate(static_cast<int>(p[0]), static_cast<int>(p[1]),
                                   static_cast<int>(p[2]));
  } else if (code == valueTypeBoolean) {
    if (!v.is_boolean()) return why = "a boolean value is true or false", false;
    value = Value::ofBoolean(v.get<bool>());
  } else if (code == valueTypeFloat) {
    if (!v.is_number()) return why = "a real value is a number", false;
    value = Value::ofReal(v.get<double>());
  } else if (code == valueTypeDecimal) {
    static const std::regex form("-?[0-9]+(\\.[0-9]+)?");
    if (!v.is_string() || !std::regex_match(v.get<std::string>(), form)) {
      return why = "a decimal value is a string of digits, such as \"-12.50\"", false;
    }
    value = Value::ofDecimal(v.get<std::string>());
  } else if (code == valueTypeTimestamp) {
    // The host's timestamp carries no value here; parse --json shows "".
    if (!v.is_null() && v != "") return why = "a timestamp value is empty (\"\")", false;
    value = Value::ofTimestamp();
  } else if (code == valueTypeBinary) {
    static const std::regex form("([0-9a-fA-F]{2})*");
    if (!v.is_string() || !std::regex_match(v.get<std::string>(), form)) {
      return why = "a binary value is a string of hex digit pairs", false;
    }
    std::vector<unsigned char> bytes;
    const std::string hex = v.get<std::string>();
    for (size_t i = 0; i < hex.size(); i += 2) {
      bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    value = Value::ofBinary(std::move(bytes));
  } else {
    return why = "unknown type \"" + t + "\" (" + typeNames() + ", or a type code)", false;
  }
  return true;
}

}  // namespace

bool itemsFromJson(const json& message, std::vector<MadeItem>& items, std::string& error) {
  if (!message.is_object() || !message.contains("items") || !message["items"].is_array()) {
    error = "expected an object with \"items\", as parse --json prints";
    return false;
  }
  const json& all = message["items"];
  for (size_t i = 0; i < all.size(); ++i) {
    const json& item = all[i];
    std::string where = "item " + std::to_string(i + 1);
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
      error = where + ": expected an object with a \"name\" string";
      return false;
    }
    std::string name = item["name"].get<std::string>();
    // As write --set: an item names something.
    if (name.empty()) {
      error = where + ": the name is empty";
      return false;
    }
    where += " (\"" + name + "\")";
    MadeItem made{name, {}};
    std::string why;
    if (!valueFromJson(item, made.value, why)) {
      error = where + ": " + why;
      return false;
    }
    // The written item must read back as itself: a value holding ")" would
    // end early and the rest would read as items of its own. Only a
    // character value by name has text: a bare type code (5 is character)
    // makes a value without, whatever "value" holds, or if it is missing.
    const bool hasText = made.value.type == valueTypeCharacter && item["type"].is_string();
    std::string text = hasText ? item["value"].get<std::string>() : "";
    if (std::string broken = itemRuleBroken(name, text); !broken.empty()) {
      error = where + ": would not read back as one item: " + broken;
      return false;
    }
    items.push_back(std::move(made));
  }
  return true;
}

namespace {

// \udc80 to \udcff, outside any other escape, becomes \ufffd.
std::string withoutByteEscapes(std::string_view text) {
  std::string out(text);
  bool inString = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"') {
      inString = !inString;
    } else if (inString && out[i] == '\\') {
      if (i + 5 < out.size() && out[i + 1] == 'u' && (out[i + 2] | 0x20) == 'd' &&
          (out[i + 3] | 0x20) == 'c' && std::strchr("89abcdefABCDEF", out[i + 4])) {
        out.replace(i + 2, 4, "fffd");
      }
      ++i;
    }
  }
  return out;
}

// Arrays and objects nest at most this deep. parse --json's shape is three
// levels; without a bound, a document of nothing but "[" would cost an
// allocation a byte, many times the input, and any recursive walk of it the
// stack.
const size_t kMaxDepth = 100;

using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

// Builds the document as json::parse does, but through the library's SAX
// interface: every error its reader finds, a number past the range of a
// double included, comes to parse_error with its offset instead of escaping
// as an exception. Also stops at the first level past kMaxDepth.
class DocumentReader : public DomBuilder {
 public:
  explicit DocumentReader(json& document) : DomBuilder(document, false) {}

  bool start_object(std::size_t size) { return deeper() && DomBuilder::start_object(size); }
  bool start_array(std::size_t size) { return deeper() && DomBuilder::start_array(size); }
  bool end_object() {
    --depth_;
    return DomBuilder::end_object();
  }
  bool end_array() {
    --depth_;
    return DomBuilder::end_array();
  }

  // offset counts the bytes read, the one the reader stopped at included
  // (the size + 1 at the end of the text).
  template <class Exception>
  bool parse_error(std::size_t offset, const std::string& token, const Exception& e) {
    stoppedAt = offset;
    what = e.what();
    syntax = std::is_same_v<Exception, nlohmann::detail::parse_error>;
    return DomBuilder::parse_error(offset, token, e);
  }

  size_t stoppedAt = 0;
  std::string what;
  bool syntax = false;
  bool tooDeep = false;

 private:
  bool deeper() {
    if (++depth_ <= kMaxDepth) return true;
    tooDeep = true;
    return false;
  }
  size_t depth_ = 0;
};

// The offset of the "[" or "{" that opens the first level past kMaxDepth.
// The text before it has read as JSON, so strings are all there is to skip.
size_t tooDeepAt(std::string_view text) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// "line 2, column 12" for the byte at offset (from 0; the size for the end
// of the text). Columns count bytes, as the library's reader reads them, not
// characters: an "é" (two bytes in UTF-8) moves the column by two.
// A newline is the last byte of its line, where the library would say
// column 0 of the next.
std::string lineAndColumn(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
  size_t lineStart = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's message in words: without its "[json.exception.KIND.N] " and,
// for a syntax error, without its own "parse error at line N, column M: ",
// since the error gives line and column as lineAndColumn counts them.
std::string inWords(std::string what, bool syntax) {
  if (what.rfind("[json.exception.", 0) == 0) {
    if (size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
  }
  if (syntax && what.rfind("parse error", 0) == 0) {
    if (size_t end = what.find(": "); end != std::string::npos) what.erase(0, end + 2);
  }
  return what;
}

}  // namespace

bool itemsFromJsonText(std::string_view text, std::vector<MadeItem>& items, std::string& error) {
  // The replacement keeps every offset: "\udcNN" and "\ufffd" are as long.
  std::string cleaned = withoutByteEscapes(text);
  json message;
  DocumentReader reader(message);
  if (!json::sax_parse(cleaned, &reader)) {
    if (reader.tooDeep) {
      error = "cannot read the JSON at " + lineAndColumn(cleaned, tooDeepAt(cleaned)) +
              ": nested deeper than " + std::to_string(kMaxDepth) + " arrays and objects";
    } else {
      size_t at = reader.stoppedAt > 0 ? reader.stoppedAt - 1 : 0;
      error = std::string(reader.syntax ? "not valid JSON" : "cannot read the JSON") + " at " +
              lineAndColumn(cleaned, at) + ": " + inWords(reader.what, reader.syntax);
    }
    return false;
  }
  return itemsFromJson(message, items, error);
}

}  // namespace talmo
