// The command-line host's model of a message file: a message read through
// the plug-in's parse callback, written back through its write callback, the
// items as they stand in the bytes, and a check's write and read back.
#ifndef TALMO_TOOLS_MESSAGE_H
#define TALMO_TOOLS_MESSAGE_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tessplug/host.h"

namespace talmo {

struct CheckResult;

// One message: the file's bytes, the header read into the tree and what the
// plug-in reported about it.
struct Message {
  std::string bytes;
  std::unique_ptr<tessplug::Parser> parser;
  int headerLength = 0;  // the offset the parse callback returned
  bool closed = false;   // the header ended with ";"
  std::string nextParser;
  // Its check, once made (checkOnce), for whoever asks next; the check
  // releases the tree until restoreTree reads the header again.
  std::shared_ptr<const CheckResult> checked;
  bool treeReleased = false;

  std::string_view header() const;
  std::string_view body() const;
  std::vector<tessplug::Element*> items() const;
};

// Reads the header at the front of bytes; null when the plug-in gave no
// context. Throws OutOfMemory when the host ran out of memory on the way
// (the tree would lack what the header holds).
std::unique_ptr<Message> readMessage(const tessplug::ParserClass& parserClass, std::string bytes);

// The header text the plug-in's write callback produces for the tree.
// Throws OutOfMemory, before the plug-in is called, when there is not room
// for the text it builds (it would end the process), or when the host ran
// out of memory on the way.
std::string writeHeader(Message& message);

// Running out of memory on one message: an error about that message.
struct OutOfMemory : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most memory a message may take to be read and checked (--max-memory):
// a message that would take more is refused before it is read into a tree.
extern std::uintmax_t memoryBudget;
const std::uintmax_t kDefaultMemoryBudget = std::uintmax_t(1) << 30;
// About what reading and checking the message in bytes takes, from its
// items as they stand in the bytes: the host's tree, talmo's copies of its
// items and the written text (more rather than less).
std::uintmax_t memoryToRead(std::string_view bytes);

// The items as they stand in the bytes, by the same syntax the plug-in
// reads (white space, a name up to "(", a value up to ")", until ";"): for
// what the typed tree no longer shows (leading zeros, "+", where an item
// is). Offsets count from the start of the message.
struct RawItem {
  size_t nameAt = 0;
  std::string_view name;
  std::string_view value;
};
class ItemScanner {
 public:
  explicit ItemScanner(std::string_view bytes) : bytes_(bytes) {}
  // The next item, or false at the ";", the end, or a name no "(" follows.
  bool next(RawItem& item);
  // Where that name begins when a name no "(" follows ends the bytes (the
  // plug-in makes no item of it), else npos.
  size_t unfinishedAt() const { return unfinished_; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  size_t unfinished_ = std::string_view::npos;
};

// The bytes of the header that the read did not turn into items: a name
// that no "(" follows at the end of an unclosed header. Writing the message
// back drops them.
struct Dropped {
  size_t offset = 0;
  size_t count = 0;
};
Dropped droppedBytes(const Message& message);

// Why an item of that name and value text would not read back as that one
// item, or empty. The rule for every value talmo writes (make, --set).
std::string itemRuleBroken(std::string_view name, std::string_view valueText);

// The value type the plug-in's field table gives a name (character for a
// name outside it).
int fieldType(std::string_view name);
// The fields of a value type, as a list in words ("CONTROLNUM and RECLEN").
std::string fieldsOfType(int type);
// The field whose name this one is but for its case ("SENDER" for
// "sender"), or empty (also for a field's own name).
std::string fieldInOtherCase(std::string_view name);
// The days of a month (1 to 12) in a year of the Gregorian calendar.
int daysIn(int year, int month);

// A date as write --set and --where take it: YYYY-MM-DD (the years 2000 to
// 2099, which the header's two digits hold) or YYMMDD, a day the calendar
// has; a time HH:MM:SS or HHMMSS the clock has (00:00:00 to 23:59:59).
// Empty when the text reads, else what it is not.
std::string dateFromText(std::string_view text, CciDate& date);
std::string timeFromText(std::string_view text, CciTime& time);

// The text to write between the parentheses for --set NAME=TEXT, typed by
// the field table: an integer field takes a whole number within 32 bits, a
// date or time field what dateFromText or timeFromText reads, and every
// value follows itemRuleBroken. False with the reason otherwise.
bool settingText(std::string_view name, std::string_view text, std::string& written,
                 std::string& why);

// The short name of a value type ("character", "integer", ...) and the value
// shown for a person (dates as 2002-03-15, times as 10:15:30).
std::string typeName(int valueType);
std::string showValue(const tessplug::Value& value);

// Writes the header back and reads it again: whether it reads back into the
// same tree, and the written text. Keeps a compact copy of the items (names
// and values in one block), not a second tree: the message's own tree is
// released before the written text is read.
// An item of the tree in a few words: its name and character value as
// spans of one shared block, its other values in place. The plug-in makes
// only character, integer, date and time values; any other type is kept
// whole beside (a tree built by hand). A header holds at most 2 GiB, so
// 32-bit spans serve.
struct CompactItem {
  struct Span {
    uint32_t at, length;
  };
  uint32_t nameAt = 0, nameLength = 0;
  int32_t type = 0;
  uint32_t other = 0;  // for other types: its index in CheckResult::others
  union {
    long long integer;
    CciDate date;
    CciTime time;
    Span text;
  };
  CompactItem() : integer(0) {}
};
struct CheckResult {
  bool roundTrips = false;
  std::string written;
  std::vector<CompactItem> items;
  tessplug::Text text;  // the items' names and character values, one after another
  std::vector<tessplug::Value> others;
};
CheckResult checkMessage(const tessplug::ParserClass& parserClass, Message& message);
// The check made once and kept with the message (a filter and a command
// may both ask for it).
const CheckResult& checkOnce(const tessplug::ParserClass& parserClass, Message& message);
// Reads the header into a tree again where a check released it.
void restoreTree(Message& message);

// A compact item's name and its value as a person reads it.
tessplug::TextView nameIn(const CheckResult& result, const CompactItem& item);
std::string shownCompact(const CheckResult& result, const CompactItem& item);

// Small rules of the header's text, shared by the readers of it.
bool isWhiteSpace(char c);                    // the plug-in's white space: blank, tab to CR
std::string inQuotes(std::string_view text);  // "text"
// Whether the digits (any number of leading zeros) pass what the plug-in's
// 32-bit integers hold.
bool outOf32Bits(bool negative, std::string_view number);

}  // namespace talmo

#endif
