// talmo check's rules: what a user needs to know about a header before it
// goes into production, each finding with a stable code and the byte offset
// it concerns. The codes and their meanings, the partner rules' (rules.h)
// among them, stand in one list, from which the help, the manual page and
// the JSON take them.
#ifndef TALMO_TOOLS_CHECK_RULES_H
#define TALMO_TOOLS_CHECK_RULES_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "message.h"

namespace talmo {

// Each code once: its name in the code, its text, and what it means.
#define TALMO_CHECK_CODES(X)                                                                 \
  X(kHeaderNotClosed, "header-not-closed", "the header does not end with \";\"")             \
  X(kDroppedBytes, "dropped-bytes",                                                          \
    "bytes of an unclosed header that are not items; a write "                               \
    "drops them")                                                                            \
  X(kNonAscii, "non-ascii", "the header holds bytes outside ASCII")                          \
  X(kUnknownName, "unknown-name", "the name is not one of the sixteen fields")               \
  X(kClassTooLong, "class-too-long",                                                         \
    "a CLASS value longer than the class name the plug-in "                                  \
    "reports")                                                                               \
  X(kNameRewritten, "name-rewritten", "the name is written back with other bytes")           \
  X(kValueRewritten, "value-rewritten", "the value is written back with other bytes")        \
  X(kIntegerNoDigits, "integer-no-digits", "integer text with no digits reads as 0")         \
  X(kIntegerTrailing, "integer-trailing-text", "integer text that stops being a number")     \
  X(kIntegerRange, "integer-out-of-range", "an integer outside 32 bits, read as the limit")  \
  X(kIntegerSpace, "integer-leading-space", "integer text that begins with white space")     \
  X(kIntegerPlus, "integer-plus-sign", "integer text written with \"+\"")                    \
  X(kIntegerMinusZero, "integer-minus-zero", "an integer zero written with \"-\"")           \
  X(kIntegerZeros, "integer-leading-zeros", "integer text with leading zeros")               \
  X(kDateLength, "date-not-six-digits", "a DATE value that is not six characters YYMMDD")    \
  X(kDateNegative, "date-negative-part", "a DATE part that reads as a negative number")      \
  X(kDateRange, "date-out-of-range", "a DATE month or day that no calendar has")             \
  X(kTimeLength, "time-not-six-digits", "a TIME value that is not six characters HHMMSS")    \
  X(kTimeNegative, "time-negative-part", "a TIME part that reads as a negative number")      \
  X(kTimeRange, "time-out-of-range", "a TIME hour, minute or second that no clock has")      \
  X(kItemSplits, "item-splits", "an item that would not read back as one item")              \
  X(kClassRepeated, "class-repeated", "more than one CLASS item; the last one routes")       \
  X(kClassRoutesToNone, "class-routes-to-none", "a CLASS value that routes to \"none\"")     \
  X(kNoRoundTrip, "no-round-trip",                                                           \
    "the written header does not read back the same (as a DATE or TIME with a "              \
    "negative part, written longer, does not)")                                              \
  X(kRuleMissingItem, "rule-missing-item", "a rule set requires an item the message lacks")  \
  X(kRuleForbiddenItem, "rule-forbidden-item", "a rule set forbids an item the message has") \
  X(kRuleValue, "rule-value-not-allowed", "a value not among those a rule set allows")       \
  X(kRulePattern, "rule-pattern", "a value that does not match a rule set's pattern")        \
  X(kRuleRange, "rule-out-of-range", "a value outside a rule set's range")                   \
  X(kRuleDuplicate, "rule-duplicate",                                                        \
    "a value a rule set wants unique, which an earlier message had (named)")                 \
  X(kRuleHeaderTooLong, "rule-header-too-long", "a header longer than a rule set allows")    \
  X(kRuleNoPartner, "rule-no-partner", "no rule set governs the message (require_partner)")

#define TALMO_CHECK_CODE_ENUM(id, code, meaning) id,
enum class Code { TALMO_CHECK_CODES(TALMO_CHECK_CODE_ENUM) };
#undef TALMO_CHECK_CODE_ENUM
const char* codeName(Code code);
// "  CODE  MEANING" lines, one a code, for help texts.
std::string codeTable();

// A finding: its code, the item it is about (empty for the header as a
// whole), the text for a person, and the byte offset in the message it
// concerns (an item's: where its name begins), npos where it has none (an
// item of a tree built by hand).
struct Finding {
  Finding(Code c, std::string i, std::string t, size_t at = std::string_view::npos,
          std::string set = {})
      : code(c), item(std::move(i)), text(std::move(t)), offset(at), ruleSet(std::move(set)) {}
  Code code;
  std::string item;
  std::string text;
  size_t offset;
  std::string ruleSet;  // the rule set a rule's finding comes from
  // For a duplicate: the message that had the value first, and where.
  std::string originalFile = {};
  size_t originalOffset = std::string_view::npos;
};

// The findings of a check, one at a time, in order.
void checkFindings(const Message& message, const CheckResult& result,
                   const std::function<void(const Finding&)>& warn);

// The codes of a message's findings, in order (its check made once, and its
// tree read again for whoever needs it next).
std::vector<std::string> findingCodes(const tessplug::ParserClass& parserClass, Message& message);
// Every code a finding can have.
std::vector<std::string> allFindingCodes();

}  // namespace talmo

#endif
