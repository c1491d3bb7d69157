// talmo check's rules, one finding at a time: the header as a whole, then
// each item against the bytes it was read from, then the CLASS items
// together, then the round trip.
#include "check_rules.h"

#include <algorithm>

#include "talmo/fields.h"

namespace talmo {

using tessplug::Element;
using tessplug::nameOf;
using tessplug::valueOf;

// The X-macro expands the code list into an array of each code's text in declaration order, the
// same order the enum takes from that list, so the enum's integer value indexes its own text.
const char* codeName(Code code) {
#define TALMO_CHECK_CODE_NAME(id, code, meaning) code,
  static const char* const kNames[] = {TALMO_CHECK_CODES(TALMO_CHECK_CODE_NAME)};
#undef TALMO_CHECK_CODE_NAME
  return kNames[static_cast<int>(code)];
}

// Rows are built from the same code list, so the table has every code in enum order.
std::string codeTable() {
  struct Row {
    const char* code;
    const char* meaning;
  };
#define TALMO_CHECK_CODE_ROW(id, code, meaning) {code, meaning},
  static const Row kRows[] = {TALMO_CHECK_CODES(TALMO_CHECK_CODE_ROW)};
#undef TALMO_CHECK_CODE_ROW
  // The width of the longest code text sets where every meaning column starts.
  size_t width = 0;
  for (const Row& r : kRows) width = std::max(width, std::string_view(r.code).size());
  std::string table;
  for (const Row& r : kRows) {
    table.append("  ").append(r.code);
    // Pads each code to the widest plus two blanks: with a widest code of 22 characters,
    // "non-ascii" (9) gets 15 blanks before its meaning.
    table.append(width - std::string_view(r.code).size() + 2, ' ').append(r.meaning) += '\n';
  }
  return table;
}

namespace {

// The names the plug-in types by its field table; any other is character
// text, which is legal but often a misspelling.
#define TALMO_FIELD_NAME(field, type) #field,
// Each field of the plug-in's field table, turned into its name as a string by the macro.
const char* const kFieldNames[] = {TALMO_FIELDS(TALMO_FIELD_NAME)};
#undef TALMO_FIELD_NAME

// A linear search for an exact byte match, so a name differing only in case is unknown.
bool isFieldName(std::string_view name) {
  return std::find(std::begin(kFieldNames), std::end(kFieldNames), name) != std::end(kFieldNames);
}

using Add = std::function<void(Code, std::string)>;

// How integer text reads, where its written form (the plain decimal number)
// is not what was sent.
void integerFindings(std::string_view text, const Add& add) {
  // Says at most one finding. Text that is not fully a number (no digits, trailing text, out of
  // range) is checked before the harmless forms, and each check returns, so " +007" gives only the
  // leading-space finding.
  size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  // Only blanks before the sign count; a blank after it ends the digits at once.
  bool leadingSpace = i > 0;
  bool plus = i < text.size() && text[i] == '+';
  bool negative = i < text.size() && text[i] == '-';
  if (plus || negative) ++i;
  // The digits run from just after the sign to the first non-digit.
  size_t digits = i;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // "", "-" or blanks alone reach here with no digits.
  if (digits == i)
    return add(Code::kIntegerNoDigits, inQuotes(text) + " has no digits and reads as 0");
  // "12ab" stops at "ab": anything after the digits is named as dropped.
  if (digits < text.size()) {
    return add(Code::kIntegerTrailing, inQuotes(text) + " stops being a number at " +
                                           inQuotes(text.substr(digits)) + ", which is dropped");
  }
  std::string_view number = text.substr(i, digits - i);
  // The digits are passed without the sign, which is given separately, so the limit on each side
  // can differ.
  if (outOf32Bits(negative, number)) {
    return add(Code::kIntegerRange, inQuotes(text) + " is outside the 32-bit range and reads as " +
                                        (negative ? "-2147483648" : "2147483647"));
  }
  if (leadingSpace) {
    return add(Code::kIntegerSpace,
               inQuotes(text) + " begins with white space, which is not written back");
  }
  if (plus) {
    return add(Code::kIntegerPlus,
               inQuotes(text) + " is written with \"+\", which is not written back");
  }
  // "-0" or "-000" is minus zero; it is checked before leading zeros, so "-00" says only the
  // minus.
  if (negative && number.find_first_not_of('0') == std::string_view::npos) {
    return add(Code::kIntegerMinusZero,
               inQuotes(text) + " is written with \"-\", which is not written back");
  }
  // A lone "0" is the plain form; "007" has leading zeros.
  if (number.size() > 1 && number[0] == '0') {
    add(Code::kIntegerZeros, inQuotes(text) + " has leading zeros, which are not written back");
  }
}

// A date or time is three pairs of characters; a pair with "-" reads as a
// negative number, which no calendar or clock has.
void negativeParts(std::string_view raw, const char* const parts[3], Code code, const Add& add) {
  // Pairs start at offsets 0, 2 and 4; a short value checks only the pairs it has, and a last pair
  // of one character is checked alone. For "26-1" the second pair "-1" is the negative month.
  for (size_t k = 0; k < 3 && 2 * k < raw.size(); ++k) {
    std::string_view pair = raw.substr(2 * k, 2);
    if (pair.find('-') != std::string_view::npos) {
      add(code, std::string("the ") + parts[k] + " " + inQuotes(pair) + " is negative");
    }
  }
}

// Only integers, dates and times have findings here; any other type says nothing.
void valueFindings(const CompactItem& c, std::string_view raw, const Add& add) {
  switch (c.type) {
    case valueTypeInteger:
      integerFindings(raw, add);
      break;
    case valueTypeDate: {
      static const char* const kParts[3] = {"year", "month", "day"};
      const CciDate& d = c.date;
      // A value of the wrong length still goes on to the sign and range checks.
      if (raw.size() != 6) add(Code::kDateLength, inQuotes(raw) + " is not six digits YYMMDD");
      negativeParts(raw, kParts, Code::kDateNegative, add);
      // The day is checked only when the month is in range, since the days in a month need a real
      // month; a date gives at most one range finding.
      if (d.month < 1 || d.month > 12) {
        add(Code::kDateRange, "month " + std::to_string(d.month) + " is out of range");
      } else if (d.day < 1 || d.day > daysIn(d.year, d.month)) {
        add(Code::kDateRange, "day " + std::to_string(d.day) + " is out of range");
      }
      break;
    }
    case valueTypeTime: {
      static const char* const kParts[3] = {"hour", "minute", "second"};
      const CciTime& t = c.time;
      if (raw.size() != 6) add(Code::kTimeLength, inQuotes(raw) + " is not six digits HHMMSS");
      negativeParts(raw, kParts, Code::kTimeNegative, add);
      // Hour, minute and second are checked each on its own, so one time can give up to three
      // range findings.
      if (t.hour < 0 || t.hour > 23) {
        add(Code::kTimeRange, "hour " + std::to_string(t.hour) + " is out of range");
      }
      if (t.minute < 0 || t.minute > 59) {
        add(Code::kTimeRange, "minute " + std::to_string(t.minute) + " is out of range");
      }
      // Seconds are compared before truncation: 59.9 passes, 60.0 fails, and the text shows the
      // whole second.
      if (t.seconds < 0 || t.seconds >= 60) {
        add(Code::kTimeRange,
            "second " + std::to_string(static_cast<int>(t.seconds)) + " is out of range");
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Header-wide findings come first, then each item in order, then the CLASS findings, then the
// round trip.
void checkFindings(const Message& message, const CheckResult& result,
                   const std::function<void(const Finding&)>& warn) {
  std::string_view header = message.header();
  auto whole = [&](Code code, size_t offset, std::string text) {
    warn({code, "", std::move(text), offset});
  };
  // An unclosed header's finding points at its end.
  if (!message.closed) {
    whole(Code::kHeaderNotClosed, header.size(), "the header is not closed by \";\"");
  }
  if (Dropped d = droppedBytes(message); d.count > 0) {
    whole(Code::kDroppedBytes, d.offset,
          std::to_string(d.count) + (d.count == 1 ? " byte" : " bytes") + " from offset " +
              std::to_string(d.offset) + " are not items and are dropped when written back");
  }
  // Only the first byte at or above 0x80 is reported, at its offset.
  if (size_t at = std::find_if(header.begin(), header.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
                  header.begin();
      at < header.size()) {
    whole(Code::kNonAscii, at, "the header holds bytes outside ASCII");
  }

  // The scanner walks the raw bytes in step with the parsed items, pairing the i-th item with the
  // i-th item scanned.
  ItemScanner scan(message.bytes);
  size_t classes = 0, lastClassAt = std::string_view::npos;
  std::string lastClass;
  for (const CompactItem& c : result.items) {
    RawItem raw;
    bool scanned = scan.next(raw);
    // Once the scanner runs out, the item has no offset and its shown value stands in for the raw
    // one.
    size_t at = scanned ? raw.nameAt : std::string_view::npos;
    std::string name = tessplug::toUtf8(nameIn(result, c));
    std::string shown = shownCompact(result, c);
    std::string_view rawValue = scanned ? raw.value : std::string_view(shown);
    Add add = [&](Code code, std::string text) { warn({code, name, std::move(text), at}); };
    if (!isFieldName(name)) add(Code::kUnknownName, "the name is not one of the sixteen fields");
    if (name == "CLASS") {
      // The count and the last CLASS seen feed the findings after the loop.
      ++classes;
      lastClass = shown;
      lastClassAt = at;
      // Length is measured in the value's text units, not its UTF-8 bytes.
      if (c.text.length > TALMO_CLASS_NAME_UNITS) {
        add(Code::kClassTooLong,
            "the value is longer than " + std::to_string(TALMO_CLASS_NAME_UNITS) +
                " characters; the class reported is " + inQuotes(message.nextParser));
      }
    }
    // Beyond the normal forms (numbers, dates and times as written, one
    // blank between items), a name or character value comes back with the
    // bytes it was read with; where not (bytes that are not UTF-8 replaced),
    // the change is said.
    if (scanned && raw.name != name) {
      // The rewrite checks run only where raw bytes were scanned; otherwise raw and shown would be
      // the same text.
      add(Code::kNameRewritten, "the name is written back with other bytes: " + inQuotes(raw.name) +
                                    " becomes " + inQuotes(name));
    }
    if (scanned && c.type == valueTypeCharacter && shown != rawValue) {
      add(Code::kValueRewritten, "the value is written back with other bytes: " +
                                     inQuotes(rawValue) + " becomes " + inQuotes(shown));
    }
    valueFindings(c, rawValue, add);
    // An empty reason means the item reads back as one item.
    if (std::string why = itemRuleBroken(name, shown); !why.empty()) {
      add(Code::kItemSplits, "will not read back as one item: " + why);
    }
  }
  // The finding points at the last CLASS item, the one that routes.
  if (classes > 1) {
    warn({Code::kClassRepeated, "CLASS",
          "the header has " + std::to_string(classes) + " CLASS items; the last one, " +
              inQuotes(lastClass) + ", routes the message",
          lastClassAt});
  }
  // Said only when some CLASS item exists, since without one the route to "none" does not come
  // from a value.
  if (classes > 0 && message.nextParser == "none") {
    warn({Code::kClassRoutesToNone, "CLASS",
          "the value " + inQuotes(lastClass) + " routes the message to \"none\"", lastClassAt});
  }
  if (!result.roundTrips)
    whole(Code::kNoRoundTrip, 0, "the written header does not read back the same");
}

// The message is not const because its tree is read again after the check, ready for the next
// user.
std::vector<std::string> findingCodes(const tessplug::ParserClass& parserClass, Message& message) {
  std::vector<std::string> codes;
  checkFindings(message, checkOnce(parserClass, message),
                [&](const Finding& f) { codes.push_back(codeName(f.code)); });
  restoreTree(message);
  return codes;
}

// The same list in the same order as the enum and the help table.
std::vector<std::string> allFindingCodes() {
#define TALMO_CHECK_CODE_TEXT(id, code, meaning) code,
  return {TALMO_CHECK_CODES(TALMO_CHECK_CODE_TEXT)};
#undef TALMO_CHECK_CODE_TEXT
}

}  // namespace talmo
