// What writing a tree would change (see changes.h).
#include "changes.h"

#include <cstdlib>

#include "output.h"

namespace talmo {

namespace {

// The number integer text stands for, whole, in decimal: white space, a
// sign and leading zeros dropped, no digits read as 0, what follows the
// digits ignored (as the plug-in reads it, but without its 32-bit limit).
std::string exactNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  size_t digits = i;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == i) return "0";
  return (negative ? "-" : "") + std::string(text.substr(i, digits - i));
}

// Whether integer text holds nothing but the number: blanks, a sign and
// leading zeros are the number written otherwise, text after the digits
// (or text with none) would be lost.
bool wholeNumberText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string withArticle(int type) {
  const std::string name = typeName(type);
  return (name[0] == 'i' || name[0] == 'u' ? "an " : "a ") + name;
}

}  // namespace

Changes changesOf(const tessplug::ParserClass& parserClass, const Message& message,
                  const std::vector<GivenItem>& given, const std::string& header) {
  Changes all;
  std::vector<tessplug::Element*> tree = message.items();
  auto reread = readMessage(parserClass, header);
  std::vector<tessplug::Element*> back =
      reread ? reread->items() : std::vector<tessplug::Element*>();
  ItemScanner scan(header);
  for (size_t i = 0; i < tree.size() && i < given.size(); ++i) {
    const GivenItem& g = given[i];
    RawItem written;
    auto change = [&](Code code, std::string text) {
      all.made.emplace_back(code, g.name, std::move(text));
    };
    auto readsOtherwise = [&](Code code, std::string text) {
      all.readBackOtherwise.emplace_back(code, g.name, std::move(text) + " in this build");
    };
    if (!scan.next(written) || i >= back.size()) {
      change(Code::kItemSplits, "this item and those after it would not read back as written");
      break;
    }
    if (written.name != g.name) {
      change(Code::kNameRewritten,
             "the name would be written as " + talmo::inQuotes(written.name) + ", not as given");
      continue;
    }
    if (tessplug::nameOf(tree[i]) != tessplug::nameOf(back[i])) {
      readsOtherwise(Code::kNameRewritten,
                     "written as given, the name reads back as " +
                         talmo::inQuotes(tessplug::toUtf8(tessplug::nameOf(back[i]))));
    }
    const tessplug::Value v = tessplug::valueOf(tree[i]), b = tessplug::valueOf(back[i]);
    // The header has no types: a name reads as its field's type, any other
    // as character. A boolean, real or decimal value can only be written as
    // text; any other value must come back as the type it went as.
    const bool asText =
        v.type == valueTypeBoolean || v.type == valueTypeFloat || v.type == valueTypeDecimal;
    const bool typed = v.type == valueTypeCharacter || v.type == valueTypeInteger ||
                       v.type == valueTypeDate || v.type == valueTypeTime;
    if ((typed || asText) && v.type != b.type && !(asText && b.type == valueTypeCharacter)) {
      const std::string fields = v.type == valueTypeCharacter ? "" : fieldsOfType(v.type);
      change(Code::kValueRewritten,
             withArticle(v.type) + " value would read back as " + withArticle(b.type) + " value, " +
                 talmo::inQuotes(showValue(b)) + " (" +
                 (fields.empty() ? g.name + " reads as " + typeName(b.type) + " values"
                                 : "only " + fields + " read as " + typeName(v.type) + " values") +
                 ")");
      continue;
    }
    switch (v.type) {
      case valueTypeCharacter: {
        std::string value = g.asText ? g.value : tessplug::toUtf8(v.text);
        if (written.value != value) {
          change(Code::kValueRewritten, "the value " + talmo::inQuotes(value) +
                                            " would be written as " +
                                            talmo::inQuotes(written.value));
        } else if (!(v == b)) {
          readsOtherwise(Code::kValueRewritten, "written as given, the value reads back as " +
                                                    talmo::inQuotes(showValue(b)));
        }
        break;
      }
      case valueTypeInteger: {
        if (g.asText && !wholeNumberText(g.value)) {
          change(exactNumber(g.value) == "0" &&
                         g.value.find_first_of("0123456789") == std::string::npos
                     ? Code::kIntegerNoDigits
                     : Code::kIntegerTrailing,
                 "the text " + talmo::inQuotes(g.value) + " would be written as " +
                     talmo::inQuotes(written.value) + ", the number alone");
          break;
        }
        std::string meant = g.asText ? exactNumber(g.value) : std::to_string(v.integer);
        std::string readBack = b.type == valueTypeInteger ? std::to_string(b.integer) : "";
        if (meant != readBack) {
          change(Code::kIntegerRange, "the value " + meant + " would read back as " + readBack +
                                          " (the plug-in's integers hold 32 bits)");
        }
        break;
      }
      case valueTypeDate:
      case valueTypeTime:
      case valueTypeTime2:
        if (!(v == b)) {
          change(v.type == valueTypeDate ? Code::kDateRange : Code::kTimeRange,
                 "the value " + talmo::inQuotes(showValue(v)) + " would be written as " +
                     talmo::inQuotes(written.value) + " and read back as " +
                     talmo::inQuotes(showValue(b)));
        } else if (g.asText && written.value.compare(0, g.value.size(), g.value) != 0) {
          // Text that is no six digits is written as six: kept where it
          // begins them ("1230" as "123000"), else changed or cut.
          change(v.type == valueTypeDate ? Code::kDateLength : Code::kTimeLength,
                 "the text " + talmo::inQuotes(g.value) + " would be written as " +
                     talmo::inQuotes(written.value));
        }
        break;
      case valueTypeFloat: {
        // Written with a fixed number of decimals, which a very small real
        // does not reach.
        const std::string text = tessplug::toUtf8(b.text);
        char* end = nullptr;
        const double readBack = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || readBack != v.real) {
          change(Code::kValueRewritten, "the real " + showValue(v) + " would be written as " +
                                            talmo::inQuotes(written.value) + ", another number");
        }
        break;
      }
      case valueTypeBoolean:
      case valueTypeDecimal:
        break;  // written as their text, which holds the value
      default:
        const std::string type = typeName(v.type);
        change(Code::kValueRewritten, (type[0] == 'u' ? "an " : "a ") + type +
                                          " value cannot be written: the plug-in writes " +
                                          talmo::inQuotes(written.value) + " for it");
    }
  }
  return all;
}

bool refuseChanges(const std::string& what, const Changes& all, bool force) {
  for (const Finding& f : all.readBackOtherwise) {
    warning(about(what), named(f.item) + ": " + f.text);
  }
  const std::vector<Finding>& changes = all.made;
  for (const Finding& f : changes) {
    if (force) {
      warning(about(what), named(f.item) + ": " + f.text);
    } else {
      error(about(what) + ": " + named(f.item) + ": " + f.text);
    }
  }
  if (changes.empty() || force) return true;
  error(about(what) + ": nothing written: " + std::to_string(changes.size()) +
        (changes.size() == 1 ? " item" : " items") +
        " would not be written as given (--force writes them all the same)");
  return false;
}

}  // namespace talmo
