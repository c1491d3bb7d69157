// Text conversions for callers and the values the host holds: making,
// comparing and describing them.
#include <cmath>
#include <cstdio>

#include "host_platform.h"
#include "talmo/fields.h"
#include "tessplug/testing.h"

namespace tessplug {

// ---- Text ----

Text toText(std::string_view utf8) {
  // Both directions are left to the platform layer.
  return platform::utf8ToText(utf8);
}
std::string toUtf8(TextView text) {
  return platform::textToUtf8(text);
}

// ---- Values ----

Value Value::ofBoolean(bool v) {
  // true and false are stored as the words 1 and 0.
  return ofBooleanWord(v ? 1 : 0);
}
// Any word is kept as given, so ofBooleanWord(2) compares unequal to ofBoolean(true) even though
// both are nonzero.
Value Value::ofBooleanWord(int word) {
  Value value;
  value.type = valueTypeBoolean;
  value.boolean = word;
  return value;
}
Value Value::ofInteger(long long v) {
  Value value;
  value.type = valueTypeInteger;
  value.integer = v;
  return value;
}
Value Value::ofReal(double v) {
  Value value;
  value.type = valueTypeFloat;
  value.real = v;
  return value;
}
// The decimal is kept as its text and not parsed, so "1.0" and "1.00" are different values.
Value Value::ofDecimal(std::string_view text) {
  Value value;
  value.type = valueTypeDecimal;
  value.text = toText(text);
  return value;
}
Value Value::ofCharacter(std::string_view utf8) {
  return ofText(toText(utf8));
}
Value Value::ofText(Text text) {
  Value value;
  value.type = valueTypeCharacter;
  value.text = std::move(text);
  return value;
}
Value Value::ofTime(int hour, int minute, float seconds, int type) {
  Value value;
  value.type = type;
  value.time = CciTime{hour, minute, seconds};
  return value;
}
Value Value::ofDate(int year, int month, int day) {
  Value value;
  value.type = valueTypeDate;
  value.date = CciDate{year, month, day};
  return value;
}
// A timestamp carries only its type code.
Value Value::ofTimestamp(int type) {
  return ofCode(type);
}
Value Value::ofBinary(std::vector<unsigned char> bytes, int type) {
  Value value;
  value.type = type;
  value.binary = std::move(bytes);
  return value;
}
Value Value::ofCode(int type) {
  Value value;
  value.type = type;
  return value;
}

bool Value::operator==(const Value& o) const {
  // Values of different types are never equal, even when their payloads match.
  if (type != o.type) return false;
  switch (type) {
    case valueTypeBoolean:
      return boolean == o.boolean;
    case valueTypeInteger:
      return integer == o.integer;
    case valueTypeFloat:
      // Two NaNs count as equal, so a NaN value that is stored and loaded back still compares
      // equal. Plain == also makes 0.0 and -0.0 equal.
      return real == o.real || (std::isnan(real) && std::isnan(o.real));
    case valueTypeDecimal:
    case valueTypeCharacter:
      return text == o.text;
    case valueTypeTime:
    case valueTypeTime2:
      return time.hour == o.time.hour && time.minute == o.time.minute &&
             time.seconds == o.time.seconds;
    case valueTypeDate:
      return date.year == o.date.year && date.month == o.date.month && date.day == o.date.day;
    case valueTypeBinary:
    case valueTypeBinary2:
      return binary == o.binary;
    default:
      // Types with no payload compare equal on the type alone.
      return true;
  }
}

std::string describe(const Value& v) {
  // The name is looked up before the checks below. Type 0 prints "none", and a type with no name
  // prints as "type" followed by its number.
  const char* name = talmoValueTypeName(v.type);
  if (v.type == 0) return "none";
  if (!name) return "type " + std::to_string(v.type);
  std::string said = name;
  char buffer[96];
  switch (v.type) {
    case valueTypeBoolean:
      return said + " " + std::to_string(v.boolean);
    case valueTypeInteger:
      return said + " " + std::to_string(v.integer);
    case valueTypeFloat:
      // With %.17g, a double's digits print in full, so two values that differ describe
      // differently.
      std::snprintf(buffer, sizeof buffer, " %.17g", v.real);
      return said + buffer;
    case valueTypeDecimal:
      return said + " " + toUtf8(v.text);
    case valueTypeCharacter:
      return said + " \"" + toUtf8(v.text) + "\"";
    case valueTypeTime:
    case valueTypeTime2:
      // The second time type gets "2" straight after the name. For example, time2 with 12, 5 and
      // 30.5 prints the name then "2 12:05:30.5". Seconds use %g, so whole seconds show no
      // fraction.
      std::snprintf(buffer, sizeof buffer, "%s %02d:%02d:%g", v.type == valueTypeTime2 ? "2" : "",
                    v.time.hour, v.time.minute, static_cast<double>(v.time.seconds));
      return said + buffer;
    case valueTypeDate:
      std::snprintf(buffer, sizeof buffer, " %04d-%02d-%02d", v.date.year, v.date.month,
                    v.date.day);
      return said + buffer;
    case valueTypeBinary:
    case valueTypeBinary2:
      // Binary values show only their byte count, never their contents.
      return said + " " + std::to_string(v.binary.size()) + " bytes";
    default:
      return said;
  }
}

}  // namespace tessplug
