// Inside the stand-in host's trees: the element record with its links,
// and the parser's parts that only the host operations reach. Callers of
// host.h see elements as opaque.
//
// A header of a million items makes a million elements, so the record is
// kept small: relatives are named by a 4-byte number in the parser's store
// instead of an 8-byte pointer, a name is a number in the parser's table of
// names (a header repeats a few names many times over), and a value is its
// type and 12 bytes, its text or bytes lying in the parser's text arena.
#ifndef TESSPLUG_TREE_H
#define TESSPLUG_TREE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "tessplug/testing.h"

namespace tessplug {

// An element's number in its parser's store, in the order they were made.
using ElementNumber = uint32_t;
inline constexpr ElementNumber kNoElement = UINT32_MAX;  // no such relative

// Where a text or bytes lie in a TextArena; length in units for a text, in
// bytes for binary. An empty one lies nowhere.
struct Span {
  uint32_t block = 0;
  uint32_t at = 0;
  uint32_t length = 0;
};

// A Value (host.h) as an element holds it: the type and what that type
// uses. Integers and reals are copied in and out of words, because an
// 8-byte member would align the payload to 8 and pad the element by 8 bytes.
struct StoredValue {
  int type = 0;
  union {
    int boolean;
    CciTime time;  // both time types
    CciDate date;
    Span text;  // character and decimal texts, binary bytes
    uint32_t words[3];
  };

  StoredValue() : words{} {}
  long long integer() const;
  double real() const;
  static StoredValue ofInteger(long long v);
  static StoredValue ofReal(double v);
  static StoredValue ofTime(const CciTime& t, int type = valueTypeTime);
  static StoredValue ofDate(const CciDate& d);
  static StoredValue ofText(Span text, int type = valueTypeCharacter);
};

struct TreeStore;

// At most 2^30 names a parser, so that a name's number and the two flags
// share one word.
inline constexpr uint32_t kMaxNames = uint32_t{1} << 30;

struct Element {
  TreeStore* store = nullptr;  // of the parser that made it
  ElementNumber number = 0;    // its own
  ElementNumber parent = kNoElement;
  ElementNumber firstChild = kNoElement;
  ElementNumber lastChild = kNoElement;
  ElementNumber next = kNoElement;
  ElementNumber previous = kNoElement;
  int type = elementTypeName;
  uint32_t name : 30 = 0;  // in the store's names; 0 is the empty name
  uint32_t completePrevious : 1 = 0;
  uint32_t completeNext : 1 = 0;
  StoredValue value;
};
static_assert(sizeof(void*) != 8 || sizeof(Element) == 56, "an element takes 56 bytes");

// A parser's elements, in blocks that never move: an element's address is
// its handle, valid for the life of the parser (until reset).
class ElementStore {
 public:
  // A fresh element with the next number; throws std::bad_alloc when memory
  // or numbers run out.
  Element& add(TreeStore* store);
  Element* at(ElementNumber number) const {
    if (number == kNoElement) return nullptr;
    return &blocks_[number / kBlockSize][number % kBlockSize];
  }
  // Forgets every element; keeps the first block for the next parse.
  void clear();

 private:
  // Small blocks, as every parser makes its first whole, and a header is
  // often a handful of items; a block's 8-byte pointer is little beside it.
  static constexpr uint32_t kBlockSize = 64;
  std::vector<std::unique_ptr<Element[]>> blocks_;
  uint32_t count_ = 0;
};

// The character and decimal texts and the binary bytes of a parser's
// values, one after another in blocks that never move. A value set again
// leaves its old text here until clear: the plug-in sets each value once.
class TextArena {
 public:
  // Copies the units in; a long text gets a block of its own. Throws
  // std::bad_alloc when memory runs out.
  Span store(const CciChar* units, size_t count);
  // Binary bytes, kept in units (the last one half used when the count is
  // odd).
  Span storeBytes(const unsigned char* bytes, size_t count);
  TextView text(const Span& span) const;
  std::vector<unsigned char> bytes(const Span& span) const;
  // Forgets every text; keeps the block short texts were going to.
  void clear();

 private:
  static constexpr size_t kBlockUnits = 16384;
  static constexpr size_t kOwnBlockFrom = kBlockUnits / 16;  // so a block's unused end stays short
  static constexpr uint32_t kNoBlock = UINT32_MAX;
  Span place(size_t units);
  uint32_t newBlock(size_t units);
  std::vector<std::unique_ptr<CciChar[]>> blocks_;
  uint32_t current_ = kNoBlock;  // the block short texts go to
  size_t used_ = 0;              // units used in it
};

// The names of a parser's elements, each text kept once under a number:
// a header repeats a few names many times over. Number 0 is the empty
// name. The texts lie in an arena of their own and never move, so the views
// nameOf hands out hold until clear, even when no element bears the name
// any more.
class NameTable {
 public:
  // The number of that name, added when new; throws std::bad_alloc when
  // memory or numbers run out.
  uint32_t intern(TextView name);
  TextView text(uint32_t number) const {
    return texts_.text(number == 0 ? Span() : spans_[number - 1]);
  }
  void clear();  // back to the empty name alone

 private:
  // The index is open addressing with linear probing: a slot holds a
  // name's hash and number (0: empty), and at most half the slots are used,
  // so that a probe ends soon.
  struct Slot {
    uint32_t hash = 0;
    uint32_t number = 0;
  };
  Slot& slotFor(TextView name, uint32_t hash);
  void grow();
  TextArena texts_;
  std::vector<Span> spans_;  // name number n at n - 1
  std::vector<Slot> slots_;  // a power of two of them
};

// All a parser's trees are made of.
struct TreeStore {
  ElementStore elements;
  NameTable names;
  TextArena texts;
};

Element* fromHandle(CciElement* element);

// The element that number names in e's parser, or null for none.
inline Element* linked(const Element* e, ElementNumber number) {
  return e->store->elements.at(number);
}

// Gives e that name; throws std::bad_alloc when memory runs out, leaving e
// as it was.
void setName(Element* e, TextView name);
// The value as an element keeps it, and back.
StoredValue stored(TreeStore& store, const Value& value);
Value loaded(const TreeStore& store, const StoredValue& value);

// Links a detached child in as parent's last child.
void appendChild(Element* parent, Element* child);

// The bit stream and output of a parser, for the operations.
struct ParserAccess {
  static const unsigned char* data(const Parser& p) { return p.data_; }
  static int size(const Parser& p) { return p.size_; }
  static void append(Parser& p, const void* bytes, int count);
};

}  // namespace tessplug

#endif
