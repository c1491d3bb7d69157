// Message files through the plug-in: reading, writing back, the items as
// they stand in the bytes, and the findings of talmo check.
#include "message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "talmo/fields.h"

namespace talmo {

using tessplug::Element;
using tessplug::nameOf;
using tessplug::Text;
using tessplug::TextView;
using tessplug::Value;
using tessplug::valueOf;

namespace {

// The names the plug-in types by its field table; any other is character
// text, which is legal but often a misspelling.
#define TALMO_FIELD_NAME(field, type) #field,
const char* const kFieldNames[] = {TALMO_FIELDS(TALMO_FIELD_NAME)};
#undef TALMO_FIELD_NAME

bool isFieldName(std::string_view name) {
  return std::find(std::begin(kFieldNames), std::end(kFieldNames), name) != std::end(kFieldNames);
}

bool isWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false positive)
// on "literal" + std::string.
std::string quoted(std::string_view text) {
  std::string q = "\"";
  q.append(text);
  q += '"';
  return q;
}

// Whether the digits (any number of leading zeros) pass what the plug-in's
// 32-bit integers hold.
bool outOf32Bits(bool negative, std::string_view number) {
  size_t first = number.find_first_not_of('0');
  std::string_view significant = first == std::string_view::npos ? "0" : number.substr(first);
  const std::string_view limit = negative ? "2147483648" : "2147483647";
  return significant.size() > limit.size() ||
         (significant.size() == limit.size() && significant > limit);
}

}  // namespace

bool ItemScanner::next(RawItem& item) {
  while (at_ < bytes_.size() && isWhiteSpace(bytes_[at_])) ++at_;
  if (at_ >= bytes_.size() || bytes_[at_] == ';') return false;
  size_t open = bytes_.find('(', at_);
  if (open == std::string_view::npos) {
    unfinished_ = at_;
    at_ = bytes_.size();
    return false;
  }
  size_t close = bytes_.find(')', open + 1);
  size_t end = close == std::string_view::npos ? bytes_.size() : close;
  item = {at_, bytes_.substr(at_, open - at_), bytes_.substr(open + 1, end - open - 1)};
  at_ = close == std::string_view::npos ? bytes_.size() : close + 1;
  return true;
}

std::string_view Message::header() const {
  return std::string_view(bytes).substr(0, bytes.size() - body().size());
}

std::string_view Message::body() const {
  size_t start = std::min(static_cast<size_t>(std::max(headerLength, 0)), bytes.size());
  return std::string_view(bytes).substr(start);
}

std::vector<Element*> Message::items() const {
  return tessplug::children(parser->root());
}

std::unique_ptr<Message> readMessage(const tessplug::ParserClass& parserClass, std::string bytes) {
  auto message = std::make_unique<Message>();
  message->bytes = std::move(bytes);
  message->parser = std::make_unique<tessplug::Parser>(parserClass, message->bytes.data(),
                                                       static_cast<int>(message->bytes.size()));
  if (!message->parser->createContext()) return nullptr;
  message->headerLength = message->parser->parseBuffer(0);
  message->closed = tessplug::isComplete(message->parser->root());
  Text next = message->parser->nextParserClassName(256);
  next.resize(std::min(next.find(CciChar(0)), next.size()));
  message->nextParser = tessplug::toUtf8(next);
  return message;
}

std::string writeHeader(Message& message) {
  size_t before = message.parser->output().size();
  message.parser->writeBuffer();
  std::string all = message.parser->outputText();
  return all.substr(before);
}

Dropped droppedBytes(const Message& message) {
  if (message.closed) return {};
  ItemScanner scan(message.header());
  RawItem item;
  while (scan.next(item)) {
  }
  if (scan.unfinishedAt() == std::string_view::npos) return {};
  return {scan.unfinishedAt(), message.header().size() - scan.unfinishedAt()};
}

std::string itemRuleBroken(std::string_view name, std::string_view valueText) {
  if (name.find('(') != std::string_view::npos) return "the name holds \"(\"";
  if (!name.empty() && isWhiteSpace(name.front())) return "the name begins with white space";
  if (!name.empty() && name.front() == ';') return "the name begins with \";\"";
  if (name.find('\0') != std::string_view::npos) return "the name holds a NUL byte";
  if (valueText.find(')') != std::string_view::npos) return "the value holds \")\"";
  if (valueText.find('\0') != std::string_view::npos) return "the value holds a NUL byte";
  return {};
}

namespace {

int fieldType(std::string_view name) {
  struct Field {
    std::string_view name;
    int type;
  };
#define TALMO_FIELD_ROW(field, type) {#field, type},
  static const Field kFields[] = {TALMO_FIELDS(TALMO_FIELD_ROW)};
#undef TALMO_FIELD_ROW
  for (const Field& f : kFields) {
    if (f.name == name) return f.type;
  }
  return valueTypeCharacter;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2002-03-15" as "020315", "10:15:30" as "101530"; the year 2000 to 2099,
// as the header's two digits hold it.
bool sixDigits(std::string_view text, char separator, bool isDate, std::string& out) {
  size_t first = isDate ? 4 : 2;
  if (text.size() != first + 6 || text[first] != separator || text[first + 3] != separator) {
    return false;
  }
  std::string_view a = text.substr(0, first), b = text.substr(first + 1, 2),
                   c = text.substr(first + 4, 2);
  if (!allDigits(a) || !allDigits(b) || !allDigits(c)) return false;
  if (isDate && a.substr(0, 2) != "20") return false;
  out = std::string(a.substr(first - 2)) + std::string(b) + std::string(c);
  return true;
}

}  // namespace

bool settingText(std::string_view name, std::string_view text, std::string& written,
                 std::string& why) {
  if (name.empty()) return why = "the name is empty", false;
  written = std::string(text);
  switch (fieldType(name)) {
    case valueTypeInteger: {
      bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
      if (!allDigits(text.substr(sign)))
        return why = quoted(text) + " is not a whole number", false;
      if (outOf32Bits(text[0] == '-', text.substr(sign))) {
        return why = quoted(text) + " is out of the 32-bit range", false;
      }
      break;
    }
    case valueTypeDate:
      if (!(text.size() == 6 && allDigits(text)) && !sixDigits(text, '-', true, written)) {
        return why = quoted(text) + " is not a date YYYY-MM-DD (2000 to 2099) or YYMMDD", false;
      }
      break;
    case valueTypeTime:
      if (!(text.size() == 6 && allDigits(text)) && !sixDigits(text, ':', false, written)) {
        return why = quoted(text) + " is not a time HH:MM:SS or HHMMSS", false;
      }
      break;
    default:
      break;
  }
  why = itemRuleBroken(name, written);
  if (!why.empty()) why = "would not read back as one item: " + why;
  return why.empty();
}

std::string typeName(int valueType) {
  if (valueType == 0) return "none";
  const char* name = talmoValueTypeName(valueType);
  return name ? name : "unknown";
}

namespace {

std::string showTime(const CciTime& t) {
  char text[96];
  if (t.seconds == std::floor(t.seconds)) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute,
                  static_cast<int>(t.seconds));
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%g", t.hour, t.minute,
                  static_cast<double>(t.seconds));
  }
  return text;
}

std::string showDate(const CciDate& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

}  // namespace

std::string showValue(const Value& v) {
  char text[96];
  switch (v.type) {
    case valueTypeInteger:
      return std::to_string(v.integer);
    case valueTypeCharacter:
    case valueTypeDecimal:
      return tessplug::toUtf8(v.text);
    case valueTypeBoolean:
      return v.boolean ? "TRUE" : "FALSE";
    case valueTypeFloat:
      std::snprintf(text, sizeof text, "%.17g", v.real);
      return text;
    case valueTypeTime:
    case valueTypeTime2:
      return showTime(v.time);
    case valueTypeDate:
      return showDate(v.date);
    default:
      return "";
  }
}

// ---- check ----

namespace {

CompactItem compacted(const Element* e, CheckResult& r) {
  CompactItem c;
  const Value& v = valueOf(e);
  c.nameAt = static_cast<uint32_t>(r.text.size());
  c.nameLength = static_cast<uint32_t>(nameOf(e).size());
  r.text += nameOf(e);
  c.type = v.type;
  switch (v.type) {
    case valueTypeCharacter:
      c.text.at = static_cast<uint32_t>(r.text.size());
      c.text.length = static_cast<uint32_t>(v.text.size());
      r.text += v.text;
      break;
    case valueTypeInteger:
      c.integer = v.integer;
      break;
    case valueTypeDate:
      c.date = v.date;
      break;
    case valueTypeTime:
      c.time = v.time;
      break;
    default:
      c.other = static_cast<uint32_t>(r.others.size());
      r.others.push_back(v);
  }
  return c;
}

TextView nameIn(const CheckResult& r, const CompactItem& c) {
  return TextView(r.text).substr(c.nameAt, c.nameLength);
}

TextView textIn(const CheckResult& r, const CompactItem& c) {
  return TextView(r.text).substr(c.text.at, c.text.length);
}

bool sameAs(const CheckResult& r, const CompactItem& c, const Element* e) {
  const Value& v = valueOf(e);
  if (nameIn(r, c) != TextView(nameOf(e)) || v.type != c.type) return false;
  switch (c.type) {
    case valueTypeCharacter:
      return textIn(r, c) == TextView(v.text);
    case valueTypeInteger:
      return c.integer == v.integer;
    case valueTypeDate:
      return c.date.year == v.date.year && c.date.month == v.date.month && c.date.day == v.date.day;
    case valueTypeTime:
      return c.time.hour == v.time.hour && c.time.minute == v.time.minute &&
             c.time.seconds == v.time.seconds;
    default:
      return r.others[c.other] == v;
  }
}

std::string shownCompact(const CheckResult& r, const CompactItem& c) {
  switch (c.type) {
    case valueTypeCharacter:
      return tessplug::toUtf8(textIn(r, c));
    case valueTypeInteger:
      return std::to_string(c.integer);
    case valueTypeDate:
      return showDate(c.date);
    case valueTypeTime:
      return showTime(c.time);
    default:
      return showValue(r.others[c.other]);
  }
}

// How integer text reads, where its written form (the plain decimal number)
// is not what was sent.
std::string integerFinding(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  bool leadingSpace = i > 0;
  bool plus = i < text.size() && text[i] == '+';
  bool negative = i < text.size() && text[i] == '-';
  if (plus || negative) ++i;
  size_t digits = i;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == i) return quoted(text) + " has no digits and reads as 0";
  if (digits < text.size()) {
    return quoted(text) + " stops being a number at " + quoted(text.substr(digits)) +
           ", which is dropped";
  }
  std::string_view number = text.substr(i, digits - i);
  if (outOf32Bits(negative, number)) {
    return quoted(text) + " is outside the 32-bit range and reads as " +
           (negative ? "-2147483648" : "2147483647");
  }
  if (leadingSpace) return quoted(text) + " begins with white space, which is not written back";
  if (plus) return quoted(text) + " is written with \"+\", which is not written back";
  if (negative && number.find_first_not_of('0') == std::string_view::npos) {
    return quoted(text) + " is written with \"-\", which is not written back";
  }
  if (number.size() > 1 && number[0] == '0') {
    return quoted(text) + " has leading zeros, which are not written back";
  }
  return {};
}

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A date or time is three pairs of characters; a pair with "-" reads as a
// negative number, which no calendar or clock has.
void negativeParts(std::string_view raw, const char* const parts[3],
                   const std::function<void(std::string)>& add) {
  for (size_t k = 0; k < 3 && 2 * k < raw.size(); ++k) {
    std::string_view pair = raw.substr(2 * k, 2);
    if (pair.find('-') != std::string_view::npos) {
      add(std::string("the ") + parts[k] + " " + quoted(pair) + " is negative");
    }
  }
}

void valueFindings(const CompactItem& c, std::string_view raw,
                   const std::function<void(std::string)>& add) {
  switch (c.type) {
    case valueTypeInteger:
      if (std::string f = integerFinding(raw); !f.empty()) add(f);
      break;
    case valueTypeDate: {
      static const char* const kParts[3] = {"year", "month", "day"};
      const CciDate& d = c.date;
      if (raw.size() != 6) add(quoted(raw) + " is not six digits YYMMDD");
      negativeParts(raw, kParts, add);
      if (d.month < 1 || d.month > 12) {
        add("month " + std::to_string(d.month) + " is out of range");
      } else if (d.day < 1 || d.day > daysIn(d.year, d.month)) {
        add("day " + std::to_string(d.day) + " is out of range");
      }
      break;
    }
    case valueTypeTime: {
      static const char* const kParts[3] = {"hour", "minute", "second"};
      const CciTime& t = c.time;
      if (raw.size() != 6) add(quoted(raw) + " is not six digits HHMMSS");
      negativeParts(raw, kParts, add);
      if (t.hour < 0 || t.hour > 23) add("hour " + std::to_string(t.hour) + " is out of range");
      if (t.minute < 0 || t.minute > 59) {
        add("minute " + std::to_string(t.minute) + " is out of range");
      }
      if (t.seconds < 0 || t.seconds >= 60) {
        add("second " + std::to_string(static_cast<int>(t.seconds)) + " is out of range");
      }
      break;
    }
    default:
      break;
  }
}

bool hasNonAscii(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::vector<Finding> rereadFindings(const tessplug::ParserClass& parserClass, Message& message,
                                    const std::string& written) {
  std::vector<Finding> out;
  auto reread = readMessage(parserClass, written);
  std::vector<Element*> before = message.items();
  std::vector<Element*> after = reread ? reread->items() : std::vector<Element*>();
  for (size_t i = 0; i < before.size(); ++i) {
    std::string name = tessplug::toUtf8(nameOf(before[i]));
    if (i >= after.size()) {
      out.push_back({name, "this item and those after it do not read back"});
      break;
    }
    if (nameOf(before[i]) != nameOf(after[i])) {
      out.push_back({name, "the name reads back as " + quoted(tessplug::toUtf8(nameOf(after[i])))});
    } else if (!(valueOf(before[i]) == valueOf(after[i]))) {
      out.push_back({name, "the value " + quoted(showValue(valueOf(before[i]))) +
                               " reads back as " + quoted(showValue(valueOf(after[i])))});
    }
  }
  return out;
}

CheckResult checkMessage(const tessplug::ParserClass& parserClass, Message& message) {
  CheckResult result;
  result.written = writeHeader(message);
  std::vector<Element*> items = message.items();
  result.items.reserve(items.size());
  for (const Element* e : items) result.items.push_back(compacted(e, result));
  std::vector<Element*>().swap(items);
  message.parser->reset();
  auto reread = readMessage(parserClass, result.written);
  if (!reread || !reread->closed ||
      reread->headerLength != static_cast<int>(result.written.size())) {
    return result;
  }
  std::vector<Element*> again = reread->items();
  if (again.size() != result.items.size()) return result;
  for (size_t i = 0; i < again.size(); ++i) {
    if (!sameAs(result, result.items[i], again[i])) return result;
  }
  result.roundTrips = true;
  return result;
}

void checkFindings(const Message& message, const CheckResult& result,
                   const std::function<void(const Finding&)>& warn) {
  auto header = [&](std::string text) { warn({"", std::move(text)}); };
  if (!message.closed) header("the header is not closed by \";\"");
  if (Dropped d = droppedBytes(message); d.count > 0) {
    header(std::to_string(d.count) + (d.count == 1 ? " byte" : " bytes") + " from offset " +
           std::to_string(d.offset) + " are not items and are dropped when written back");
  }
  if (hasNonAscii(message.header())) header("the header holds bytes outside ASCII");

  ItemScanner scan(message.bytes);
  size_t classes = 0;
  std::string lastClass;
  for (const CompactItem& c : result.items) {
    RawItem raw;
    bool scanned = scan.next(raw);
    std::string name = tessplug::toUtf8(nameIn(result, c));
    std::string shown = shownCompact(result, c);
    std::string_view rawValue = scanned ? raw.value : std::string_view(shown);
    auto add = [&](std::string text) { warn({name, std::move(text)}); };
    if (!isFieldName(name)) add("the name is not one of the sixteen fields");
    if (name == "CLASS") {
      ++classes;
      lastClass = shown;
      if (c.text.length > TALMO_CLASS_NAME_UNITS) {
        add("the value is longer than " + std::to_string(TALMO_CLASS_NAME_UNITS) +
            " characters; the class reported is " + quoted(message.nextParser));
      }
    }
    // Beyond the normal forms (numbers, dates and times as written, one
    // blank between items), a name or character value comes back with the
    // bytes it was read with; where not (bytes that are not UTF-8 replaced),
    // the change is said.
    if (scanned && raw.name != name) {
      add("the name is written back with other bytes: " + quoted(raw.name) + " becomes " +
          quoted(name));
    }
    if (scanned && c.type == valueTypeCharacter && shown != rawValue) {
      add("the value is written back with other bytes: " + quoted(rawValue) + " becomes " +
          quoted(shown));
    }
    valueFindings(c, rawValue, add);
    if (std::string why = itemRuleBroken(name, shown); !why.empty()) {
      add("will not read back as one item: " + why);
    }
  }
  if (classes > 1) {
    warn({"CLASS", "the header has " + std::to_string(classes) + " CLASS items; the last one, " +
                       quoted(lastClass) + ", routes the message"});
  }
  if (classes > 0 && message.nextParser == "none") {
    warn({"CLASS", "the value " + quoted(lastClass) + " routes the message to \"none\""});
  }
  if (!result.roundTrips) header("the written header does not read back the same");
}

}  // namespace talmo
