// The stand-in host as tests, fuzzers and benchmarks drive it, beyond what a
// broker does (tessplug/host.h): the 33 operations by name and shape, faults
// to inject, a log of host calls, tree snapshots to compare, the plug-in's
// other symbols, and one parse-then-write round. Fault plans and the call log
// belong to the calling thread.
#ifndef TESSPLUG_TESTING_H
#define TESSPLUG_TESTING_H

#include "tessplug/host.h"

namespace tessplug {

// ---- The host operations ----
// Each of the 33 once: its name here, its C name, and the shape of its
// arguments after the return code (what the call log keeps of it, how
// describe() shows it, how a recorded call is issued again). The enum, the
// count, the names and the shapes below are made from this list.
#define TESSPLUG_OPERATIONS(X)                                                \
  X(CreateParserFactory, cpiCreateParserFactory, Registration)                \
  X(DefineParserClass, cpiDefineParserClass, Registration)                    \
  X(BufferPointer, cpiBufferPointer, Parser)                                  \
  X(BufferSize, cpiBufferSize, Parser)                                        \
  X(BufferByte, cpiBufferByte, ParserOffset)                                  \
  X(AppendToBuffer, cpiAppendToBuffer, ParserBytes)                           \
  X(RootElement, cpiRootElement, ParserGivesElement)                          \
  X(CreateElement, cpiCreateElement, ParserGivesElement)                      \
  X(FirstChild, cpiFirstChild, ElementGivesElement)                           \
  X(NextSibling, cpiNextSibling, ElementGivesElement)                         \
  X(Parent, cpiParent, ElementGivesElement)                                   \
  X(ElementType, cpiElementType, Element)                                     \
  X(ElementValueType, cniElementValueType, Element)                           \
  X(SetElementType, cpiSetElementType, ElementNumber)                         \
  X(SetElementName, cpiSetElementName, ElementText)                           \
  X(AddAsLastChild, cpiAddAsLastChild, ElementChild)                          \
  X(ElementName, cpiElementName, ElementUnits)                                \
  X(SetElementCompletePrevious, cpiSetElementCompletePrevious, ElementNumber) \
  X(SetElementCompleteNext, cpiSetElementCompleteNext, ElementNumber)         \
  X(ElementCompleteNext, cpiElementCompleteNext, Element)                     \
  X(SetElementIntegerValue, cpiSetElementIntegerValue, ElementInteger)        \
  X(SetElementCharacterValue, cpiSetElementCharacterValue, ElementTextCount)  \
  X(SetElementTimeValue, cpiSetElementTimeValue, ElementTime)                 \
  X(SetElementDateValue, cpiSetElementDateValue, ElementDate)                 \
  X(ElementBooleanValue, cpiElementBooleanValue, Element)                     \
  X(ElementIntegerValue, cpiElementIntegerValue, Element)                     \
  X(ElementRealValue, cpiElementRealValue, Element)                           \
  X(ElementTimeValue, cpiElementTimeValue, Element)                           \
  X(ElementDateValue, cpiElementDateValue, Element)                           \
  X(ElementDecimalValue, cpiElementDecimalValue, ElementUnits)                \
  X(ElementCharacterValue, cpiElementCharacterValue, ElementUnits)            \
  X(MbsToUcs, cciMbsToUcs, BytesToUnits)                                      \
  X(UcsToMbs, cciUcsToMbs, UnitsToBytes)

#define TESSPLUG_OP_ENUM(op, name, shape) op,
enum class Op { TESSPLUG_OPERATIONS(TESSPLUG_OP_ENUM) };
#undef TESSPLUG_OP_ENUM
#define TESSPLUG_OP_COUNT(op, name, shape) +1
inline constexpr int kOpCount = 0 TESSPLUG_OPERATIONS(TESSPLUG_OP_COUNT);
#undef TESSPLUG_OP_COUNT
const char* opName(Op op);  // the C name, e.g. "cpiBufferByte"

// The arguments an operation takes after the return code.
enum class Shape {
  Registration,         // a factory or class name (text)
  Parser,               // the parser
  ParserOffset,         // the parser, an offset (number)
  ParserBytes,          // the parser, bytes and their count (number)
  ParserGivesElement,   // the parser; hands back an element
  ElementGivesElement,  // an element; hands back an element
  Element,              // an element
  ElementNumber,        // an element, an int (number)
  ElementInteger,       // an element, a 64-bit integer (number)
  ElementText,          // an element, a text
  ElementTextCount,     // an element, a text and its length (number)
  ElementChild,         // an element, a child element (other)
  ElementUnits,         // an element, a buffer of count (number) units
  ElementTime,          // an element, a time record
  ElementDate,          // an element, a date record
  BytesToUnits,         // bytes, a buffer of count (number) units, code page
  UnitsToBytes,         // a text, a buffer of count (number) bytes, code page
};
Shape opShape(Op op);

// ---- Faults ----
// How an injected fault shows: Fail does nothing and gives a zero or null
// result; CodeOnly does the work and only reports the code; Unterminated
// (operations that hand out text: the converters, names, character and
// decimal values) writes only the first half of the text, at least one unit
// and at most the count, with no terminator, and reports the code; Answer
// does the work and hands back answer as its result (numbers and truths);
// OutOfMemory runs out of memory as the work begins (std::bad_alloc, thrown
// and caught inside the call), so the call fails as such a call does: it
// changes nothing, gives a zero or null result, reports rcFailure whatever
// the code, and counts for memoryFailures().
enum class FaultMode { Fail, CodeOnly, Unterminated, Answer, OutOfMemory };
struct Fault {
  Op op;
  int nth = 1;           // the call of op, counted from when the plan was set, 1-based
  bool onward = false;   // also every later call
  int code = rcFailure;  // the return code to report
  FaultMode mode = FaultMode::Fail;
  long long answer = 0;  // the result handed back in Answer mode
};
// Replaces this thread's plan and restarts its call counts.
void setFaults(std::vector<Fault> faults);
void clearFaults();
// Calls of op on this thread since the plan was last set.
int callCount(Op op);

// ---- Call log ----
// Enough of each call to issue it again (see bench/): handles, numbers and
// the text or records handed in, and the handle handed back.
struct Call {
  Op op;
  const void* target = nullptr;  // the parser or element the call was about
  long long number = 0;          // offset, type, count, integer value, ...
  Text text;                     // names and character values handed in
  const void* other = nullptr;   // the child of cpiAddAsLastChild
  const void* result = nullptr;  // the handle an operation returned
  std::string bytes;             // bytes handed to cciMbsToUcs or cpiAppendToBuffer
  CciTime time{0, 0, 0.0f};      // the record handed to cpiSetElementTimeValue
  CciDate date{0, 0, 0};         // the record handed to cpiSetElementDateValue
};
void startCallLog();              // this thread; clears any earlier log
std::vector<Call> stopCallLog();  // returns and ends it
std::string describe(const Call& call);

// ---- Registry and loading ----
// Forgets every factory and class.
void resetRegistry();
// Loads the library at path and finds its entry point. On failure returns
// nothing and says why in error.
std::optional<Plugin> loadPlugin(const std::string& path, std::string& error);
// Calls the entry point; returns the factory it gave.
CciFactory* callEntryPoint(const Plugin& plugin);
// Any other symbol the library exports, or null.
void* findPluginSymbol(const Plugin& plugin, const char* name);

// A snapshot of a subtree, for comparing and printing.
struct Tree {
  int type = elementTypeName;
  Text name;
  Value value;
  bool completePrevious = false;
  bool completeNext = false;
  std::vector<Tree> children;
  bool operator==(const Tree& other) const;
};
Tree snapshot(const Element* element);
std::string describe(const Tree& tree, int indent = 0);

std::string describe(const Value& value);  // e.g. "integer 123", "date 2002-03-15"

// One round through a class's callbacks, as tests and fuzzers drive it: a
// fresh parser over the bytes (borrowed, not copied) and its context, the
// header parsed from start, the tree written back.
struct Round {
  bool context = false;  // the plug-in gave a context; nothing else is set otherwise
  int offset = 0;        // what the parse returned
  int length = 0;        // what the write returned
  std::string written;   // the bytes it appended
  Tree tree;             // the root after the parse
};
Round parseThenWrite(const ParserClass& parserClass, std::string_view bytes, int start = 0);

}  // namespace tessplug

#endif
