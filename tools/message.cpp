// Message files through the plug-in: reading, writing back, the items as
// they stand in the bytes, and a check's write and read back.
#include "message.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "talmo/fields.h"

namespace talmo {

using tessplug::Element;
using tessplug::nameOf;
using tessplug::Text;
using tessplug::TextView;
using tessplug::Value;
using tessplug::valueOf;

// Reads message files through the plug-in, writes their headers back, and scans the items straight
// from the bytes so that an unfinished tail can be found. A Message owns its bytes and the parser
// reading them; the header is the first headerLength bytes, and items() are the children of the
// parser's tree. The table of fields fixes how settingText validates and rewrites a value and
// which names compare in other case. A check writes the header back, keeps a compact copy of every
// item, frees the tree, reads the written text again and compares item by item; restoreTree
// rebuilds the tree from the bytes afterwards.
bool isWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false positive)
// on "literal" + std::string.
std::string inQuotes(std::string_view text) {
  std::string q = "\"";
  q.append(text);
  q += '"';
  return q;
}

// Whether the digits (any number of leading zeros) pass what the plug-in's
// 32-bit integers hold.
bool outOf32Bits(bool negative, std::string_view number) {
  // Leading zeros are dropped, then the digits are compared with the limit by length and then as
  // text, which orders equal-length digit strings as numbers: "-002147483648" fits, "2147483648"
  // does not, and all zeros count as "0".
  size_t first = number.find_first_not_of('0');
  std::string_view significant = first == std::string_view::npos ? "0" : number.substr(first);
  const std::string_view limit = negative ? "2147483648" : "2147483647";
  return significant.size() > limit.size() ||
         (significant.size() == limit.size() && significant > limit);
}

// Each call moves at_ past one item. Once the end, a ";" or a name without "(" is reached, every
// later call returns false as well.
bool ItemScanner::next(RawItem& item) {
  while (at_ < bytes_.size() && isWhiteSpace(bytes_[at_])) ++at_;
  if (at_ >= bytes_.size() || bytes_[at_] == ';') return false;
  size_t open = bytes_.find('(', at_);
  // A name with no "(" after it is not an item; its start is kept for unfinishedAt() and the rest
  // of the bytes are used up.
  if (open == std::string_view::npos) {
    unfinished_ = at_;
    at_ = bytes_.size();
    return false;
  }
  size_t close = bytes_.find(')', open + 1);
  // A value with no ")" runs to the end of the bytes.
  size_t end = close == std::string_view::npos ? bytes_.size() : close;
  item = {at_, bytes_.substr(at_, open - at_), bytes_.substr(open + 1, end - open - 1)};
  at_ = close == std::string_view::npos ? bytes_.size() : close + 1;
  return true;
}

std::string_view Message::header() const {
  // Whatever lies before body() is header, so the two always join into the whole bytes.
  return std::string_view(bytes).substr(0, bytes.size() - body().size());
}

std::string_view Message::body() const {
  // headerLength is clamped into the bytes: -1 gives an empty header, and a length past the end
  // gives an empty body.
  size_t start = std::min(static_cast<size_t>(std::max(headerLength, 0)), bytes.size());
  return std::string_view(bytes).substr(start);
}

std::vector<Element*> Message::items() const {
  return tessplug::children(parser->root());
}

std::uintmax_t memoryBudget = kDefaultMemoryBudget;

// Estimates the memory a read will take from a scan of the bytes alone, before the plug-in sees
// them. For "AB(xyz)": 2·7 + 130·1 + 8·5 + 12·0 = 184 bytes.
std::uintmax_t memoryToRead(std::string_view bytes) {
  // Measured on a million items: about 80 bytes an item for the tree and
  // its list, 130 with check's compact copy and its second reading; each
  // byte of a name or value about 8 more (UTF-16 in each of those), and the
  // message's bytes with the written text beside them.
  ItemScanner scan(bytes);
  RawItem item;
  std::uintmax_t items = 0, text = 0, beyondAscii = 0;
  auto count = [&](std::string_view part) {
    text += part.size();
    for (char c : part) beyondAscii += static_cast<unsigned char>(c) >= 0x80;
  };
  while (scan.next(item)) {
    ++items;
    count(item.name);
    count(item.value);
  }
  // A byte beyond ASCII may be written back as three (U+FFFD for one that
  // is not UTF-8), in each copy of the written text.
  return 2 * bytes.size() + 130 * items + 8 * text + 12 * beyondAscii;
}

std::unique_ptr<Message> readMessage(const tessplug::ParserClass& parserClass, std::string bytes) {
  // The plug-in reports allocation failures only through this counter, so a change between here
  // and the end means the read ran out of memory.
  const size_t failures = tessplug::memoryFailures();
  auto message = std::make_unique<Message>();
  message->bytes = std::move(bytes);
  // The parser is given a pointer into message->bytes, so the bytes are moved in first and must
  // stay unchanged while it lives.
  message->parser = std::make_unique<tessplug::Parser>(parserClass, message->bytes.data(),
                                                       static_cast<int>(message->bytes.size()));
  // A null result means the plug-in could not set up its context; it is not an out-of-memory
  // report.
  if (!message->parser->createContext()) return nullptr;
  message->headerLength = message->parser->parseBuffer(0);
  message->closed = tessplug::isComplete(message->parser->root());
  Text next = message->parser->nextParserClassName(256);
  // The name is cut at its first NUL, or kept whole when it has none.
  next.resize(std::min(next.find(CciChar(0)), next.size()));
  message->nextParser = tessplug::toUtf8(next);
  if (tessplug::memoryFailures() != failures) {
    throw OutOfMemory("out of memory while the plug-in read it");
  }
  return message;
}

std::string writeHeader(Message& message) {
  // The plug-in's text buffer ends the process when it cannot grow: room
  // for it (doubling as it grows, the host's copy, this copy) is made sure
  // of first.
  std::uintmax_t expected = 1 << 16;
  for (const tessplug::Element* e : message.items()) {
    expected += 48 + 3 * (nameOf(e).size() + tessplug::valueOf(e).text.size());
  }
  if (void* room =
          std::malloc(static_cast<size_t>(std::min<std::uintmax_t>(4 * expected, SIZE_MAX)))) {
    std::free(room);
  } else {
    throw OutOfMemory("not enough memory for the plug-in to write the header back");
  }
  const size_t failures = tessplug::memoryFailures();
  // The parser's output can hold earlier text, so only what this write adds is returned.
  size_t before = message.parser->output().size();
  message.parser->writeBuffer();
  if (tessplug::memoryFailures() != failures) {
    throw OutOfMemory("out of memory while the plug-in wrote the header back");
  }
  std::string all = message.parser->outputText();
  return all.substr(before);
}

Dropped droppedBytes(const Message& message) {
  // A closed message has no trailing bytes to report.
  if (message.closed) return {};
  ItemScanner scan(message.header());
  RawItem item;
  // The loop only drains the scanner; what matters is where it stopped.
  while (scan.next(item)) {
  }
  if (scan.unfinishedAt() == std::string_view::npos) return {};
  // Offset and length of the trailing bytes that form no item: for the header "A(1)B" that is {4,
  // 1}.
  return {scan.unfinishedAt(), message.header().size() - scan.unfinishedAt()};
}

// The checks run in this order and only the first broken rule is reported, so a name holding both
// "(" and a NUL is reported for the "(".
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

struct Field {
  std::string_view name;
  int type;
};
#define TALMO_FIELD_ROW(field, type) {#field, type},
const Field kFields[] = {TALMO_FIELDS(TALMO_FIELD_ROW)};
#undef TALMO_FIELD_ROW

}  // namespace

// A linear search with exact, case-sensitive names; any name outside the table counts as
// character.
int fieldType(std::string_view name) {
  for (const Field& f : kFields) {
    if (f.name == name) return f.type;
  }
  return valueTypeCharacter;
}

std::string fieldsOfType(int type) {
  std::vector<std::string_view> names;
  for (const Field& f : kFields) {
    if (f.type == type) names.push_back(f.name);
  }
  std::string said;
  for (size_t i = 0; i < names.size(); ++i) {
    // Joins the names in table order as "A", "A and B" or "A, B and C".
    if (i > 0) said += i + 1 == names.size() ? " and " : ", ";
    said += names[i];
  }
  return said;
}

std::string fieldInOtherCase(std::string_view name) {
  for (const Field& f : kFields) {
    const std::string_view field = f.name;
    if (field.size() != name.size() || field == name) continue;
    // Each byte of the field must equal the upper case of the name's byte, so only a name whose
    // upper case is the field matches, and exact spellings were skipped above.
    if (std::equal(field.begin(), field.end(), name.begin(), [](char a, char b) {
          return a == std::toupper(static_cast<unsigned char>(b));
        })) {
      return std::string(field);
    }
  }
  return {};
}

// month must be 1 to 12. By the Gregorian rule 2000 is a leap year and 2100 is not.
int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// No overflow check is needed because threeParts passes at most `first` digits at a time.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Three numbers from "A<sep>BB<sep>CC" (A of first digits), as parse shows
// a value, or from six digits in a row, as the header holds it.
bool threeParts(std::string_view text, char separator, size_t first, int parts[3]) {
  std::string_view a, b, c;
  // Six digits are tried first: "240309" splits 24/03/09, while "2024-03-09" with first 4 splits
  // 2024/03/09 by the separators.
  if (text.size() == 6 && allDigits(text)) {
    a = text.substr(0, 2), b = text.substr(2, 2), c = text.substr(4, 2);
  } else if (text.size() == first + 6 && text[first] == separator && text[first + 3] == separator) {
    a = text.substr(0, first), b = text.substr(first + 1, 2), c = text.substr(first + 4, 2);
  } else {
    return false;
  }
  if (!allDigits(a) || !allDigits(b) || !allDigits(c)) return false;
  parts[0] = number(a), parts[1] = number(b), parts[2] = number(c);
  return true;
}

}  // namespace

std::string dateFromText(std::string_view text, CciDate& date) {
  int p[3];
  if (!threeParts(text, '-', 4, p)) return "is not a date YYYY-MM-DD (2000 to 2099) or YYMMDD";
  // Only the six-digit form gets the century added: "240309" becomes 2024-03-09.
  if (text.size() == 6) p[0] += 2000;  // YYMMDD, as the header holds it
  if (p[0] < 2000 || p[0] > 2099) return "is not a date YYYY-MM-DD (2000 to 2099) or YYMMDD";
  if (p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > daysIn(p[0], p[1])) {
    return "is not a day the calendar has";
  }
  date = CciDate{p[0], p[1], p[2]};
  return {};
}

std::string timeFromText(std::string_view text, CciTime& time) {
  int p[3];
  if (!threeParts(text, ':', 2, p)) return "is not a time HH:MM:SS or HHMMSS";
  // No lower bounds are needed, because allDigits keeps every part at 0 or above.
  if (p[0] > 23 || p[1] > 59 || p[2] > 59) return "is not a time the clock has";
  time = CciTime{p[0], p[1], static_cast<float>(p[2])};
  return {};
}

// Validates a value for write --set by its field's type: integers are kept as typed, dates and
// times are rewritten as six digits ("2024-03-09" becomes "240309"), and other text is kept as
// given. Every result must then pass itemRuleBroken.
bool settingText(std::string_view name, std::string_view text, std::string& written,
                 std::string& why) {
  if (name.empty()) return why = "the name is empty", false;
  written = std::string(text);
  char six[32];
  switch (fieldType(name)) {
    case valueTypeInteger: {
      bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
      if (!allDigits(text.substr(sign)))
        return why = inQuotes(text) + " is not a whole number", false;
      // text is not empty here, because allDigits rejected an empty string above.
      if (outOf32Bits(text[0] == '-', text.substr(sign))) {
        return why = inQuotes(text) + " is out of the 32-bit range", false;
      }
      break;
    }
    case valueTypeDate: {
      CciDate d;
      if (std::string wrong = dateFromText(text, d); !wrong.empty()) {
        return why = inQuotes(text) + " " + wrong, false;
      }
      std::snprintf(six, sizeof six, "%02d%02d%02d", d.year - 2000, d.month, d.day);
      written = six;
      break;
    }
    case valueTypeTime: {
      CciTime t;
      if (std::string wrong = timeFromText(text, t); !wrong.empty()) {
        return why = inQuotes(text) + " " + wrong, false;
      }
      std::snprintf(six, sizeof six, "%02d%02d%02d", t.hour, t.minute, static_cast<int>(t.seconds));
      written = six;
      break;
    }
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
  // Whole seconds print as two digits; otherwise %g prints them unpadded, so 12:30 and 5.5 seconds
  // shows as "12:30:5.5".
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
      // 17 significant digits are enough for a double to read back as the same value.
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

// The name and any character text are appended to r.text and located by offset and length.
// Integers, dates and times are stored inline, and every other value is copied into r.others and
// referred to by index.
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

}  // namespace

TextView nameIn(const CheckResult& r, const CompactItem& c) {
  return TextView(r.text).substr(c.nameAt, c.nameLength);
}

TextView textIn(const CheckResult& r, const CompactItem& c) {
  return TextView(r.text).substr(c.text.at, c.text.length);
}

namespace {

bool sameAs(const CheckResult& r, const CompactItem& c, const Element* e) {
  const Value& v = valueOf(e);
  // Name and type must match before the values are compared by kind.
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

}  // namespace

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

// roundTrips becomes true only when the written text reads back closed, is consumed whole, and
// gives the same number of items, each equal in name, type and value. Any earlier return leaves it
// false.
CheckResult checkMessage(const tessplug::ParserClass& parserClass, Message& message) {
  CheckResult result;
  result.written = writeHeader(message);
  std::vector<Element*> items = message.items();
  result.items.reserve(items.size());
  for (const Element* e : items) result.items.push_back(compacted(e, result));
  // Swapping with an empty vector frees the list's memory, not just its size, before the second
  // reading.
  std::vector<Element*>().swap(items);
  // This discards the message's tree; until restoreTree runs, items() no longer shows the
  // message's items.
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

const CheckResult& checkOnce(const tessplug::ParserClass& parserClass, Message& message) {
  // The result is made once per message and shared; later calls return it without writing or
  // reading again.
  if (!message.checked) {
    message.checked = std::make_shared<const CheckResult>(checkMessage(parserClass, message));
    message.treeReleased = true;
  }
  return *message.checked;
}

void restoreTree(Message& message) {
  // The tree is reparsed from the message's own bytes, and only when a check has freed it.
  if (!message.treeReleased) return;
  message.parser->reset();
  message.parser->parseBuffer(0);
  message.treeReleased = false;
}

}  // namespace talmo
