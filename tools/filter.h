// The --where filter: one small comparison grammar that every command that
// walks messages understands. An expression is read once, before any file,
// and a mistake is reported with the column it is at; then it is evaluated
// against each message, on any thread.
//
//   expression := and { "or" and }          not binds tightest, then and,
//   and        := not { "and" not }         then or
//   not        := "not" not | "(" expression ")" | test
//   test       := name [ op value ]          a name alone: the message has it
//   op         := == != < <= > >= ~ !~       ~ searches with a regular expression
//   name, value:= word | quoted
//   word       := letters, digits, - _ . : / @ (and bytes from 0x80 on)
//   quoted     := '...' or "..." with \\ \' \" \n \r \t \xNN (any byte)
//
// A name is an item's name, compared byte by byte with the name as sent; a
// word that begins with "@" is a fact of the message that is not an item
// (specialNames()), and a quoted name is always an item's, so that no item
// can be taken for one. How a value compares is decided by the name: the
// integer fields as numbers (as the plug-in read them), DATE as a date and
// TIME as a time (in the forms write --set takes), every other item as the
// bytes sent between its parentheses. Where a name repeats, a test holds
// when any of its items satisfies it; a message without the item satisfies
// no comparison. A regular expression (Boost.Regex, Perl syntax) searches the
// bytes as sent, for every name; it is compiled when the expression is read,
// and a match that passes the library's bound is an error for that message.
#ifndef TALMO_TOOLS_FILTER_H
#define TALMO_TOOLS_FILTER_H

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "message.h"

namespace talmo {

// What a message shows the filter: the message, its file and, on demand, the
// codes of its findings (check's, and the rules'), which leave the message
// with a tree of the same items. Facts it needs more than once (the items
// beside their bytes) are made once.
class MessageFacts {
 public:
  using Findings = std::function<std::vector<std::string>()>;
  MessageFacts(const std::string& path, const Message& message, Findings findings);
  // The path is held by reference, so a temporary would be gone before use.
  MessageFacts(std::string&&, const Message&, Findings) = delete;

  // An item as the plug-in read it beside the bytes it was read from.
  struct Item {
    std::string_view name, value;  // as sent
    const tessplug::Element* element;
    size_t at;  // where the name begins in the message
  };
  const std::string& path() const { return path_; }
  const Message& message() const { return message_; }
  const std::vector<Item>& items() const;
  const std::vector<std::string>& findings() const;

 private:
  const std::string& path_;
  const Message& message_;
  Findings findingsOf_;
  mutable bool itemsMade_ = false, findingsMade_ = false;
  mutable std::vector<Item> items_;
  mutable std::vector<std::string> findings_;
};

// A value as the items of a name compare with it, by the field table: a
// number (the integer fields, as the plug-in read them), a date (DATE), a
// time (TIME), or the bytes sent (every other name).
struct ItemValue {
  enum Kind { kText, kInteger, kDate, kTime } kind = kText;
  std::string text;
  long long number = 0;
  std::tuple<int, int, int> date{};
  std::tuple<int, int, float> time{};
};
ItemValue::Kind kindOfItems(std::string_view name);
// Reads text as a value of that kind (integers may bear a sign; dates and
// times in the forms write --set takes): empty, or what is wrong, with the
// name as shownName says it.
std::string readItemValue(ItemValue::Kind kind, const std::string& shownName, std::string_view text,
                          ItemValue& value);
// How an item compares with a value of its name's kind: below, equal or
// above 0; -2 when the item holds no value of that kind (a tree built
// otherwise).
int compareItem(const MessageFacts::Item& item, const ItemValue& value);

// A regular expression as --where and the rules take it (Perl syntax,
// searched for in the bytes), compiled once. search() answers whether it
// is found, or false with why when the match passed the library's bound.
class Pattern {
 public:
  // Null, with what is wrong and the byte of the pattern it concerns.
  static std::shared_ptr<const Pattern> compile(std::string_view text, std::string& why,
                                                size_t& at);
  bool search(std::string_view bytes, bool& found, std::string& why) const;
  const std::string& text() const { return text_; }
  ~Pattern();

 private:
  struct Compiled;
  Pattern() = default;
  std::string text_;
  std::unique_ptr<Compiled> compiled_;
};

// Where an expression went wrong: the byte it points at and what was
// expected there.
struct ExpressionError {
  size_t at = 0;
  std::string what;
};

// The names that are not items, each once: its spelling and what it stands
// for (for the help and the errors).
struct SpecialName {
  const char* name;
  const char* meaning;
};
const std::vector<SpecialName>& specialNames();

class Filter {
 public:
  // Reads an expression. knownCodes are the finding codes @warning may
  // name. Null, with error set, when it does not read.
  static std::unique_ptr<Filter> read(std::string_view text,
                                      const std::vector<std::string>& knownCodes,
                                      ExpressionError& error);
  ~Filter();

  // Whether a message's findings are asked for (check's rules then run).
  bool asksForFindings() const;
  // What the reader noticed that is no mistake but may be one: a name that
  // differs from one of the sixteen fields only in case.
  const std::vector<std::string>& notes() const { return notes_; }

  enum class Verdict { kNo, kYes, kError };
  // Whether the message matches; kError with why when a regular expression
  // passed the library's bound on it.
  Verdict matches(const MessageFacts& facts, std::string& why) const;

  struct Node;
  struct Test;

 private:
  Filter() = default;
  std::vector<Node> nodes_;
  std::vector<Test> tests_;
  bool findings_ = false;
  std::vector<std::string> notes_;
};

// A name as --where and fields -e read it: an item's name (bare or quoted),
// or a special name. False with error when it does not read whole.
struct ReadName {
  std::string bytes;
  int special = -1;  // index into specialNames(), or -1 for an item
};
bool readName(std::string_view text, ReadName& name, ExpressionError& error);

// The values of a name in a message, as parse shows them (raw: the bytes
// sent), in order; for fields -e.
std::vector<std::string> valuesOf(const ReadName& name, const MessageFacts& facts, bool raw);

}  // namespace talmo

#endif
