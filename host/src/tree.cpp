// Element trees: the parser instance over a bit stream that owns them, its
// callbacks through the class's table, building and reading trees, and
// snapshots for comparing and printing.
#include "tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

namespace tessplug {

// ---- Element records ----

long long StoredValue::integer() const {
  // memcpy reads the 8 bytes spread over words[0] and words[1]. The union is only 4-byte aligned,
  // so the bytes are not read through a long long pointer.
  long long v;
  std::memcpy(&v, words, sizeof v);
  return v;
}
double StoredValue::real() const {
  double v;
  std::memcpy(&v, words, sizeof v);
  return v;
}
StoredValue StoredValue::ofInteger(long long v) {
  StoredValue value;
  value.type = valueTypeInteger;
  // Only the first two words are written. The third stays zero because the constructor cleared all
  // three.
  std::memcpy(value.words, &v, sizeof v);
  return value;
}
StoredValue StoredValue::ofReal(double v) {
  StoredValue value;
  value.type = valueTypeFloat;
  std::memcpy(value.words, &v, sizeof v);
  return value;
}
StoredValue StoredValue::ofTime(const CciTime& t, int type) {
  StoredValue value;
  value.type = type;
  value.time = t;
  return value;
}
StoredValue StoredValue::ofDate(const CciDate& d) {
  StoredValue value;
  value.type = valueTypeDate;
  value.date = d;
  return value;
}
StoredValue StoredValue::ofText(Span text, int type) {
  StoredValue value;
  value.type = type;
  value.text = text;
  return value;
}

Element& ElementStore::add(TreeStore* store) {
  // kNoElement is kept back as "no relative", so the store throws before any element could be
  // given that number.
  if (count_ == kNoElement) throw std::bad_alloc();
  // A block is added each time the count reaches a multiple of 64 that has no block yet. For
  // example, count 64 with one block gives 64/64 == 1 == size, so a second block is added. After
  // clear, the kept first block is reused without allocating.
  if (count_ / kBlockSize == blocks_.size()) {
    blocks_.push_back(std::make_unique<Element[]>(kBlockSize));
  }
  Element& e = blocks_[count_ / kBlockSize][count_ % kBlockSize];
  // The element is reset in full because a block kept by clear still holds the fields of the
  // previous parse.
  e = Element();
  e.store = store;
  e.number = count_++;
  return e;
}

void ElementStore::clear() {
  // Keeps at most the first block, matching the add logic above: count 0 maps to block 0, which is
  // already there.
  blocks_.resize(std::min<size_t>(blocks_.size(), 1));
  count_ = 0;
}

namespace {

// The standard library's hash of the text's bytes: it hashes no strings of
// unsigned short, CciChar on Unix.
uint32_t hashOf(TextView text) {
  std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(CciChar));
  return static_cast<uint32_t>(std::hash<std::string_view>()(bytes));
}

}  // namespace

uint32_t NameTable::intern(TextView name) {
  // The empty name is always number 0 and is never stored or hashed.
  if (name.empty()) return 0;
  // Room for one more first, so that the probe ends at the name or where it
  // goes.
  if ((spans_.size() + 1) * 2 > slots_.size()) grow();
  const uint32_t hash = hashOf(name);
  Slot& slot = slotFor(name, hash);
  // A slot with number 0 means the probe reached a free slot without finding the name, so this is
  // where the name goes.
  if (slot.number == 0) {
    // Numbers run from 1 up to kMaxNames - 1, so every number fits the 30-bit name field of
    // Element.
    if (spans_.size() + 1 >= kMaxNames) throw std::bad_alloc();
    spans_.push_back(texts_.store(name.data(), name.size()));
    // The slot keeps the full hash, so grow can rehash without reading the texts, and a probe can
    // skip most text comparisons.
    slot = {hash, static_cast<uint32_t>(spans_.size())};
  }
  return slot.number;
}

NameTable::Slot& NameTable::slotFor(TextView name, uint32_t hash) {
  // The mask works only because the slot count is a power of two: grow starts at 64 and doubles.
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    // The probe always ends, because intern grows the table first so that fewer than half the
    // slots are in use.
    if (slot.number == 0 || (slot.hash == hash && text(slot.number) == name)) return slot;
  }
}

void NameTable::grow() {
  // Growth goes from 0 slots to 64 on the first name, and then doubles. For example, holding 32
  // names in 64 slots, the next intern computes (33)*2 = 66 > 64 and grows to 128 before probing.
  std::vector<Slot> larger(std::max<size_t>(slots_.size() * 2, 64));
  const size_t mask = larger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.number == 0) continue;
    size_t i = slot.hash & mask;
    while (larger[i].number != 0) i = (i + 1) & mask;
    larger[i] = slot;
  }
  slots_ = std::move(larger);
}

void NameTable::clear() {
  texts_.clear();
  spans_ = {};
  // With no slots left, the next non-empty intern grows the table back to 64 before it probes.
  slots_ = {};
}

Span TextArena::place(size_t units) {
  // A Span holds 32-bit lengths, so anything longer is refused before any allocation.
  if (units > UINT32_MAX) throw std::bad_alloc();
  const uint32_t length = static_cast<uint32_t>(units);
  // Texts of 1024 units or more get an exact-size block of their own. current_ and used_ stay
  // untouched, so short texts keep filling the current block.
  if (units >= kOwnBlockFrom) return {newBlock(units), 0, length};
  // A short text that does not fit in what is left starts a fresh block, and the old block's tail
  // stays unused. For example, with used_ at 16000, a 500-unit text exceeds the 384 units left and
  // goes to a new block.
  if (current_ == kNoBlock || units > kBlockUnits - used_) {
    current_ = newBlock(kBlockUnits);
    used_ = 0;
  }
  Span span{current_, static_cast<uint32_t>(used_), length};
  used_ += units;
  return span;
}

uint32_t TextArena::newBlock(size_t units) {
  if (blocks_.size() >= kNoBlock) throw std::bad_alloc();
  // The units are left uninitialised because every caller copies over exactly the units it placed.
  blocks_.push_back(std::make_unique_for_overwrite<CciChar[]>(units));
  return static_cast<uint32_t>(blocks_.size() - 1);
}

Span TextArena::store(const CciChar* units, size_t count) {
  // An empty text gets the zero Span and uses no room; text() and bytes() check its length before
  // touching a block.
  if (count == 0) return {};
  Span span = place(count);
  std::copy_n(units, count, blocks_[span.block].get() + span.at);
  return span;
}

Span TextArena::storeBytes(const unsigned char* bytes, size_t count) {
  if (count == 0) return {};
  if (count > UINT32_MAX) throw std::bad_alloc();
  // Bytes are placed as whole units rounded up. With 2-byte units, 5 bytes take 3 units. The
  // length is then reset to the byte count, which is what bytes() copies.
  Span span = place((count + sizeof(CciChar) - 1) / sizeof(CciChar));
  std::memcpy(blocks_[span.block].get() + span.at, bytes, count);
  span.length = static_cast<uint32_t>(count);
  return span;
}

TextView TextArena::text(const Span& span) const {
  // Of units that are there, as copying and comparing want even when empty.
  static const CciChar kNoUnits[1] = {0};
  // An empty view still points at a real unit, so its data() is never null.
  if (span.length == 0) return TextView(kNoUnits, 0);
  return TextView(blocks_[span.block].get() + span.at, span.length);
}

std::vector<unsigned char> TextArena::bytes(const Span& span) const {
  std::vector<unsigned char> bytes(span.length);
  if (span.length > 0) std::memcpy(bytes.data(), blocks_[span.block].get() + span.at, span.length);
  return bytes;
}

void TextArena::clear() {
  std::unique_ptr<CciChar[]> keep;
  // Only the block short texts were filling is kept; own-block texts are freed. The kept block
  // moves to index 0 and restarts at used_ 0.
  if (current_ != kNoBlock) keep = std::move(blocks_[current_]);
  blocks_.clear();
  current_ = kNoBlock;
  if (keep) {
    blocks_.push_back(std::move(keep));
    current_ = 0;
  }
  used_ = 0;
}

// Character, decimal and binary payloads are copied into the store's arena, so the StoredValue
// holds only a Span. Other types are copied in place; an unknown type keeps only its type.
StoredValue stored(TreeStore& store, const Value& v) {
  switch (v.type) {
    case valueTypeBoolean: {
      StoredValue value;
      value.type = v.type;
      value.boolean = v.boolean;
      return value;
    }
    case valueTypeInteger:
      return StoredValue::ofInteger(v.integer);
    case valueTypeFloat:
      return StoredValue::ofReal(v.real);
    case valueTypeDecimal:
    case valueTypeCharacter:
      // Decimal and character texts share the text Span, and the type passed through tells them
      // apart.
      return StoredValue::ofText(store.texts.store(v.text.data(), v.text.size()), v.type);
    case valueTypeTime:
    case valueTypeTime2:
      return StoredValue::ofTime(v.time, v.type);
    case valueTypeDate:
      return StoredValue::ofDate(v.date);
    case valueTypeBinary:
    case valueTypeBinary2:
      return StoredValue::ofText(store.texts.storeBytes(v.binary.data(), v.binary.size()), v.type);
    default: {
      StoredValue value;
      value.type = v.type;
      return value;
    }
  }
}

Value loaded(const TreeStore& store, const StoredValue& v) {
  switch (v.type) {
    case valueTypeBoolean:
      return Value::ofBooleanWord(v.boolean);
    case valueTypeInteger:
      return Value::ofInteger(v.integer());
    case valueTypeFloat:
      return Value::ofReal(v.real());
    case valueTypeDecimal:
    case valueTypeCharacter: {
      // ofText always makes a character value, so the type is set back to the stored one, which
      // may be decimal.
      Value value = Value::ofText(Text(store.texts.text(v.text)));
      value.type = v.type;
      return value;
    }
    case valueTypeTime:
    case valueTypeTime2:
      return Value::ofTime(v.time.hour, v.time.minute, v.time.seconds, v.type);
    case valueTypeDate:
      return Value::ofDate(v.date.year, v.date.month, v.date.day);
    case valueTypeBinary:
    case valueTypeBinary2:
      return Value::ofBinary(store.texts.bytes(v.text), v.type);
    default:
      // Unknown types come back as a bare type code, just as stored kept them.
      return Value::ofCode(v.type);
  }
}

void setName(Element* e, TextView name) {
  // intern never returns kMaxNames or more, so the mask changes no bits and only fits the number
  // to the 30-bit field. If intern throws, e is left as it was.
  e->name = e->store->names.intern(name) & (kMaxNames - 1);
}

// ---- Trees ----

CciElement* handle(Element* element) {
  // An element handle is the element's address, which stays fixed because ElementStore blocks
  // never move.
  return reinterpret_cast<CciElement*>(element);
}
Element* fromHandle(CciElement* element) {
  return reinterpret_cast<Element*>(element);
}

bool Tree::operator==(const Tree& o) const {
  return type == o.type && name == o.name && value == o.value &&
         completePrevious == o.completePrevious && completeNext == o.completeNext &&
         children == o.children;
}

// Copies an element and, recursively, its children, walking the next links in order. The snapshot
// stays valid after the parser is reset or destroyed.
Tree snapshot(const Element* element) {
  Tree tree;
  tree.type = element->type;
  tree.name = Text(nameOf(element));
  tree.value = valueOf(element);
  tree.completePrevious = element->completePrevious;
  tree.completeNext = element->completeNext;
  for (const Element* c = linked(element, element->firstChild); c; c = linked(c, c->next)) {
    tree.children.push_back(snapshot(c));
  }
  return tree;
}

std::string describe(const Tree& tree, int indent) {
  std::string s(static_cast<size_t>(indent) * 2, ' ');
  s.append("\"").append(toUtf8(tree.name)).append("\"");
  // Plain name elements show no type. Namevalue elements show the word, and any other type shows
  // as eight hex digits, which fit the 16-byte buffer.
  if (tree.type != elementTypeName) {
    char type[16];
    std::snprintf(type, sizeof type, " 0x%08x", static_cast<unsigned>(tree.type));
    s += tree.type == elementTypeNameValue ? std::string(" namevalue") : std::string(type);
  }
  // Type 0 is a value that was never set, and it is left out.
  if (tree.value.type != 0) s += " = " + describe(tree.value);
  if (tree.completePrevious) s += " [prev]";
  if (tree.completeNext) s += " [next]";
  s += "\n";
  for (const Tree& child : tree.children) s += describe(child, indent + 1);
  return s;
}

// ---- Parser ----

Parser::Parser(const ParserClass& parserClass, std::string_view bytes)
    : class_(parserClass),
      owned_(bytes.begin(), bytes.end()),
      trees_(std::make_unique<TreeStore>()) {
  // This parser owns a copy of the bytes, so data_ points into owned_ for the life of the parser.
  data_ = owned_.data();
  size_ = static_cast<int>(owned_.size());
  clearRoot();
}

// This parser only borrows the caller's bytes, so they must outlive the parser.
Parser::Parser(const ParserClass& parserClass, const void* data, int size)
    : class_(parserClass),
      data_(static_cast<const unsigned char*>(data)),
      size_(size),
      trees_(std::make_unique<TreeStore>()) {
  // Every parser starts with a root element, numbered 0 and named after its class.
  clearRoot();
}

Parser::~Parser() {
  deleteContext();
}

CciParser* Parser::handle() {
  return reinterpret_cast<CciParser*>(this);
}

bool Parser::createContext() {
  // Any earlier context is freed first, so calling this again gives a fresh context. The result is
  // false when the table has no createContext or it returns null.
  deleteContext();
  if (table().createContext) context_ = table().createContext(handle());
  return context_ != nullptr;
}

void Parser::deleteContext() {
  // The plug-in is asked to delete only a context it made; context_ is cleared either way, so a
  // second call does nothing.
  if (context_ && table().deleteContext) table().deleteContext(handle(), context_);
  context_ = nullptr;
}

int Parser::parseBuffer(int startOffset) {
  return table().parseBuffer(handle(), context_, startOffset);
}
void Parser::parseFirstChild(Element* e) {
  table().parseFirstChild(handle(), context_, tessplug::handle(e));
}
void Parser::parseLastChild(Element* e) {
  table().parseLastChild(handle(), context_, tessplug::handle(e));
}
void Parser::parseLeftSibling(Element* e) {
  table().parseLeftSibling(handle(), context_, tessplug::handle(e));
}
void Parser::parseRightSibling(Element* e) {
  table().parseRightSibling(handle(), context_, tessplug::handle(e));
}
int Parser::writeBuffer() {
  return table().writeBuffer(handle(), context_);
}

Text Parser::nextParserClassName(int size) {
  // The buffer is pre-filled with a fixed unit, so units the plug-in does not write keep that
  // value and can be told apart. A negative size gives an empty buffer, yet the plug-in still
  // receives the size as given.
  Text buffer(static_cast<size_t>(std::max(size, 0)), CciChar(0xBEEF));
  table().nextParserClassName(handle(), context_, buffer.data(), size);
  return buffer;
}

void Parser::setNextParserClassName(TextView name, int flag) {
  // The copy gives the plug-in a NUL-terminated string, which a TextView need not be.
  Text copy(name);
  table().setNextParserClassName(handle(), context_, copy.c_str(), flag);
}

int Parser::parserType() {
  return static_cast<int>(table().parserType(handle(), context_));
}

Element* Parser::newElement(int type) {
  Element& e = trees_->elements.add(trees_.get());
  e.type = type;
  return &e;
}

// Replacing a value leaves the old text in the arena until reset.
void Parser::setValue(Element* element, Value value) {
  element->value = stored(*element->store, value);
}

Element* Parser::addChild(Element* parent, std::string_view name, Value value) {
  Element* e = newElement(elementTypeNameValue);
  setName(e, toText(name));
  setValue(e, std::move(value));
  appendChild(parent, e);
  return e;
}

void appendChild(Element* parent, Element* child) {
  // The child must be detached first. Its next link is not touched and stays kNoElement for a
  // fresh or detached element.
  child->parent = parent->number;
  child->previous = parent->lastChild;
  if (Element* last = linked(parent, parent->lastChild)) {
    last->next = child->number;
  } else {
    parent->firstChild = child->number;
  }
  parent->lastChild = child->number;
}

void Parser::detach(Element* element) {
  Element* parent = linked(element, element->parent);
  // An element with no parent is already detached, and nothing changes.
  if (!parent) return;
  if (Element* previous = linked(element, element->previous)) {
    previous->next = element->next;
  } else {
    parent->firstChild = element->next;
  }
  if (Element* next = linked(element, element->next)) {
    next->previous = element->previous;
  } else {
    parent->lastChild = element->previous;
  }
  // All three links are cleared so the element can be passed to appendChild again. It stays in the
  // store with its name and value.
  element->parent = element->previous = element->next = kNoElement;
}

void Parser::reset() {
  // Elements, names and texts are forgotten together. Element addresses in the kept first block
  // are reused, so handles from before the reset point at new elements.
  trees_->elements.clear();
  trees_->names.clear();
  trees_->texts.clear();
  output_.clear();
  // The new root is again element number 0.
  clearRoot();
}

void Parser::clearRoot() {
  root_ = newElement(elementTypeName);
  setName(root_, class_.name);
}

void ParserAccess::append(Parser& parser, const void* bytes, int count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  parser.output_.insert(parser.output_.end(), p, p + count);
}

std::vector<Element*> children(const Element* parent) {
  std::vector<Element*> all;
  for (Element* c = linked(parent, parent->firstChild); c; c = linked(c, c->next)) {
    all.push_back(c);
  }
  return all;
}

TextView nameOf(const Element* element) {
  return element->store->names.text(element->name);
}

Value valueOf(const Element* element) {
  return loaded(*element->store, element->value);
}

// Only the next-completion flag counts; completePrevious is not consulted.
bool isComplete(const Element* element) {
  return element->completeNext;
}

Round parseThenWrite(const ParserClass& parserClass, std::string_view bytes, int start) {
  // The parser borrows the bytes, which the caller holds for the length of this call.
  Parser parser(parserClass, bytes.data(), static_cast<int>(bytes.size()));
  Round round;
  round.context = parser.createContext();
  // When no context could be made, the round carries only that failure: no parse, tree or output.
  if (!round.context) return round;
  round.offset = parser.parseBuffer(start);
  // The tree is taken after parsing and before writing, so writeBuffer cannot change what the
  // round reports as parsed.
  round.tree = snapshot(parser.root());
  round.length = parser.writeBuffer();
  round.written = parser.outputText();
  return round;
}

}  // namespace tessplug
