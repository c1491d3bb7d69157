// The stand-in host's own API, beside the 33 plug-in operations: what a broker
// does with a parser plug-in (load it, find its class, run its callbacks over a
// bit stream, read the tree). What tests need to watch and break it is in
// tessplug/testing.h; talmo includes only this.
//
// Ownership: a Parser owns its input copy (or borrows the caller's bytes), its
// elements, its output and the plug-in context it created; the registry of
// factories and classes lives for the process. Every function here is safe
// to call from many threads, each with its own parsers.
#ifndef TESSPLUG_HOST_H
#define TESSPLUG_HOST_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/tessplug.h"

namespace tessplug {

using Text = std::basic_string<CciChar>;
using TextView = std::basic_string_view<CciChar>;

// UTF-8 <-> 16-bit text, for tests and tools (ICU underneath). Invalid input
// becomes U+FFFD.
Text toText(std::string_view utf8);
std::string toUtf8(TextView text);

// ---- Registry ----
struct ParserClass {
  Text name;
  const ParserCallbackTable* table = nullptr;
  Text factoryName;
};
// The class of that name in any factory, or null.
const ParserClass* findParserClass(TextView name);
std::vector<Text> factoryNames();

// ---- Loading a plug-in as the broker does ----
struct Plugin {
  void* library = nullptr;  // the loaded library; it stays loaded for the process
  CciFactory* (*entryPoint)() = nullptr;
};
// What a broker does before its first message: loads the library at path,
// calls its entry point, which must give a factory, and finds the parser
// class of that name. On failure returns nothing and says why in error.
struct LoadedClass {
  Plugin plugin;
  CciFactory* factory = nullptr;
  const ParserClass* parserClass = nullptr;
};
std::optional<LoadedClass> loadParserClass(const std::string& path, std::string_view className,
                                           std::string& error);

// ---- Elements and trees ----
class Parser;
struct Element;
struct TreeStore;                      // what a parser's trees are made of
CciElement* handle(Element* element);  // the element as the operations take it

// A value of any type the host holds; type 0 is none.
struct Value {
  int type = 0;
  int boolean = 0;  // the word the host hands back
  long long integer = 0;
  double real = 0;
  Text text;  // character and decimal values
  CciTime time{0, 0, 0.0f};
  CciDate date{0, 0, 0};
  std::vector<unsigned char> binary;

  static Value ofBoolean(bool v);
  static Value ofBooleanWord(int word);  // any word, for hosts that answer more than 0 or 1
  static Value ofInteger(long long v);
  static Value ofReal(double v);
  static Value ofDecimal(std::string_view text);
  static Value ofCharacter(std::string_view utf8);
  static Value ofText(Text text);
  static Value ofTime(int hour, int minute, float seconds, int type = valueTypeTime);
  static Value ofDate(int year, int month, int day);
  static Value ofTimestamp(int type = valueTypeTimestamp);
  static Value ofBinary(std::vector<unsigned char> bytes, int type = valueTypeBinary);
  static Value ofCode(int type);  // a bare type code, e.g. 11, 0 or -1
  bool operator==(const Value& other) const;
};

// ---- Reading a tree ----
// An element is opaque: a handle for the host operations (handle()) and a
// key for these. They stay valid for the life of the parser that made them,
// until its reset(). A name is kept once a parser however many elements bear
// it: the view nameOf gives is of the parser's copy, and stays valid as long
// as the element does, even when the element is renamed. A value is handed
// out as a copy, made from the element's compact record.
std::vector<Element*> children(const Element* parent);  // in order
TextView nameOf(const Element* element);
Value valueOf(const Element* element);
bool isComplete(const Element* element);  // complete-next: all children present

// ---- Running out of memory ----
// How many of the 33 host operations called on this thread have failed
// because memory ran out (std::bad_alloc caught), since the thread began.
// Such a call fails as any other does, with a failure code and no result,
// and the plug-in may carry on, leaving a tree with parts missing; a caller
// that must not take such a tree for the message takes this count before a
// callback and compares after. The host API's own functions (Parser,
// addChild, ...) throw std::bad_alloc instead and are not counted here.
size_t memoryFailures();

// ---- A parser instance over a bit stream ----
class Parser {
 public:
  // Copies the bytes.
  Parser(const ParserClass& parserClass, std::string_view bytes);
  // Borrows the bytes, which must outlive the parser; data may be null with a
  // non-zero size, as a broken host stream would be.
  Parser(const ParserClass& parserClass, const void* data, int size);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  CciParser* handle();
  Element* root() { return root_; }
  const ParserCallbackTable& table() const { return *class_.table; }
  CciContext* context() const { return context_; }

  // The callbacks, through the class's table.
  bool createContext();  // slot 1; false when the plug-in gave null
  void deleteContext();  // slot 2
  int parseBuffer(int startOffset);
  void parseFirstChild(Element* element);
  void parseLastChild(Element* element);
  void parseLeftSibling(Element* element);
  void parseRightSibling(Element* element);
  int writeBuffer();
  Text nextParserClassName(int size = 256);  // the size units the plug-in wrote
  void setNextParserClassName(TextView name, int flag);
  int parserType();

  // Building trees by hand, of this parser's elements.
  Element* newElement(int type = elementTypeNameValue);
  Element* addChild(Element* parent, std::string_view name, Value value);
  void setValue(Element* element, Value value);
  // Takes an element out of its parent's children; it stays owned here.
  void detach(Element* element);
  void clearRoot();  // a fresh, empty root
  // Drops every element and the output, and starts over with a fresh root;
  // for running many parses on one parser.
  void reset();

  const std::vector<unsigned char>& output() const { return output_; }
  void clearOutput() { output_.clear(); }
  std::string outputText() const { return {output_.begin(), output_.end()}; }

 private:
  friend struct ParserAccess;  // the host operations' way in (tree.h)

  const ParserClass& class_;
  std::vector<unsigned char> owned_;
  const unsigned char* data_ = nullptr;
  int size_ = 0;
  std::unique_ptr<TreeStore> trees_;
  Element* root_ = nullptr;
  std::vector<unsigned char> output_;
  CciContext* context_ = nullptr;
};

}  // namespace tessplug

#endif
