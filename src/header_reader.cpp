/*
 * Reading a header: the per-parser context and the chaining answers, the
 * field types and the conversion of value text, the header parser and the
 * callbacks that carry a pending parse on.
 *
 * cpiParseBuffer reads items NAME(value) from the host's bit stream until
 * ";", each into a name-value element under the root, typed by the field
 * table; the last "CLASS" value is kept for the next-parser answer.
 *
 * Ownership: a ParserContext belongs to the plug-in from cpiCreateContext to
 * cpiDeleteContext. Elements and bit streams belong to the host, which
 * copies every string it is given; every other block is given back before
 * the callback returns.
 *
 * Trust: every byte of the bit stream and every host answer is untrusted.
 * The cursor never reads outside [0, bufferSize), every fixed area is
 * written within its bounds.
 */
#include <limits.h>
#include <string.h>

#include "field_names.h"
#include "platform.h"
#include "plugin/tessplug.h"
#include "plugin_rooms.h"
#include "talmo/fields.h"
#include "talmo_heap.h"

namespace {

const CciChar kBlank = 0x20;

}  // namespace

/* ------------------------------------------------------------------------ */
/* Parser context and parser chaining                                       */
/* ------------------------------------------------------------------------ */

namespace {

const int kNextParserNameUnits = 255;
const int kClassNameUnits = TALMO_CLASS_NAME_UNITS + 1;

struct ParserContext {
  CciChar nextParserName[kNextParserNameUnits]; /* last name given by the host */
  unsigned char nextParserFlag;                 /* low byte of the flag given with it */
  CciChar currentChar;                          /* the byte under the cursor, widened */
  CciElement* parseElement;                     /* root while reading, else 0 */
  const unsigned char* bufferStart;             /* the bit stream, or null */
  int bufferSize;                               /* bytes in the bit stream */
  int offset;                                   /* the cursor */
  CciChar className[kClassNameUnits];           /* last "CLASS" value; blank first: none */
};

ParserContext* asContext(CciContext* context) {
  return static_cast<ParserContext*>(context);
}

/* Copies a zero-terminated text into an area of units, cut to leave room for
   the terminator. */
void copyBounded(CciChar* area, int units, const CciChar* text) {
  platTextNCpy(area, text, static_cast<unsigned>(units - 1));
  area[units - 1] = 0;
}

}  // namespace

extern "C" {

CciContext* cpiCreateContext(CciParser*) {
  ParserContext* context = static_cast<ParserContext*>(talmoAlloc(sizeof(ParserContext)));
  if (!context) return nullptr;
  memset(context, 0, sizeof *context);
  copyBounded(context->nextParserName, kNextParserNameUnits, constTALMO);
  return context;
}

void cpiDeleteContext(CciParser*, CciContext* context) {
  talmoFree(context);
}

void cpiNextParserClassName(CciParser*, CciContext* context, CciChar* buffer, int size) {
  ParserContext* ctx = asContext(context);
  if (!ctx || !buffer || size <= 0) return;
  bool none = ctx->className[0] == kBlank;
  platTextNCpy(buffer, none ? constNone : ctx->className, static_cast<unsigned>(size));
  if (!none) platEndReportedClassName(buffer, size);
}

/* A name longer than the 254 units the record holds is cut. */
void cpiSetNextParserClassName(CciParser*, CciContext* context, const CciChar* name, int flag) {
  ParserContext* ctx = asContext(context);
  if (!ctx) return;
  const CciChar empty[1] = {0};
  copyBounded(ctx->nextParserName, kNextParserNameUnits, name ? name : empty);
  ctx->nextParserFlag = static_cast<unsigned char>(flag & 0xFF);
}

CciParserTypeResult cpiParserType(CciParser*, CciContext*) {
  return 0;
}
}

/* ------------------------------------------------------------------------ */
/* Field types and value conversion                                         */
/* ------------------------------------------------------------------------ */

namespace {

/* Pair k (0, 1, 2) of a six-character date or time text as a number. A pair
   that the end of the text cuts short is filled with zeros, and one wholly
   past the end reads as empty, that is 0. */
int pairValue(const CciChar* text, unsigned length, unsigned k) {
  CciChar pair[3] = {0, 0, 0};
  if (2 * k < length) {
    pair[0] = text[2 * k];
    if (pair[0] != 0) pair[1] = text[2 * k + 1];
  }
  return platPairToInt(pair);
}

int SetElementValue(CciElement* element, const CciChar* text, int valueType) {
  int rc = 0;
  switch (valueType) {
    case valueTypeInteger: {
      long value = platTextToLong(text);
      if (value > INT_MAX) value = INT_MAX;
      if (value < INT_MIN) value = INT_MIN;
      cpiSetElementIntegerValue(&rc, element, static_cast<long long>(value));
      break;
    }
    case valueTypeCharacter:
      cpiSetElementCharacterValue(&rc, element, text, static_cast<int>(platTextLen(text)));
      break;
    case valueTypeTime: {
      /* A braced list is evaluated in order: hour, minute, seconds. */
      unsigned length = platTextLen(text);
      CciTime time = {pairValue(text, length, 0), pairValue(text, length, 1),
                      static_cast<float>(pairValue(text, length, 2))};
      cpiSetElementTimeValue(&rc, element, &time);
      break;
    }
    case valueTypeDate: {
      /* The day is read first, then the month, then the year. */
      unsigned length = platTextLen(text);
      int day = pairValue(text, length, 2), month = pairValue(text, length, 1);
      CciDate date = {2000 + pairValue(text, length, 0), month, day};
      cpiSetElementDateValue(&rc, element, &date);
      break;
    }
    default:
      break;
  }
  return rc;
}

}  // namespace

/* ------------------------------------------------------------------------ */
/* Header parser                                                            */
/* ------------------------------------------------------------------------ */

namespace {

/* The cursor is at the end when it is outside the bit stream; a start offset
   that the host puts before the stream counts as the end too, so that no byte
   is ever read outside [0, bufferSize). */
bool atEnd(const ParserContext* ctx) {
  return ctx->offset < 0 || ctx->offset >= ctx->bufferSize;
}

void readCurrent(ParserContext* ctx, CciParser* parser) {
  int rc = 0;
  ctx->currentChar = platWidenByte(cpiBufferByte(&rc, parser, ctx->offset));
}

/* A step that lands on the end keeps the last byte read in currentChar.
   Only for a cursor that is not before the stream (an item's read begins
   with that test, and the cursor only moves on). */
void advance(ParserContext* ctx, CciParser* parser) {
  const int size = ctx->bufferSize;
  if (ctx->offset < size && ++ctx->offset < size) readCurrent(ctx, parser);
}

/* Steps the cursor, as advance does, until stop(currentChar) or the end.
   The cursor lives in locals while it runs: this loop is the parse's cost
   per byte, and the host sees the same byte fetches in the same order. */
template <class Stop>
void stepUntil(ParserContext* ctx, CciParser* parser, Stop stop) {
  int offset = ctx->offset;
  const int size = ctx->bufferSize;
  if (offset < 0 || offset >= size) return;
  CciChar c = ctx->currentChar;
  int rc = 0;
  while (!stop(c) && ++offset < size) c = platWidenByte(cpiBufferByte(&rc, parser, offset));
  ctx->offset = offset;
  ctx->currentChar = c;
}

void goToNameEnd(ParserContext* ctx, CciParser* parser) {
  stepUntil(ctx, parser, [](CciChar c) { return c == '('; });
}

void goToValueEnd(ParserContext* ctx, CciParser* parser) {
  stepUntil(ctx, parser, [](CciChar c) { return c == ')'; });
}

void skipWhiteSpace(ParserContext* ctx, CciParser* parser) {
  stepUntil(ctx, parser, [](CciChar c) { return !platIsSpace(c); });
}

/* Names and values up to this many units are made on the stack; longer
   ones on the heap. */
const unsigned kRunUnits = 256;

/* The bytes from start to the cursor as a 16-bit string, in area when it
   fits; released with platFreeText. */
__attribute__((always_inline)) inline CciChar* textFrom(const ParserContext* ctx, int start,
                                                        CciChar* area) {
  return platTextFromRun(ctx->bufferStart + start, static_cast<unsigned>(ctx->offset - start), area,
                         kRunUnits);
}

/* A name or value whose text could not be made (no memory) is empty: the
   item is still made and read to its end, so that the header ends where its
   syntax ends, whatever the allocator does. */
const CciChar* textOrEmpty(const CciChar* text) {
  static const CciChar kEmpty[1] = {0};
  return text ? text : kEmpty;
}

/* Reads one item under parent, or the ";" that ends the header. Returns the
   parent after an item and 0 when the header is finished. The end of the bit
   stream finishes the header quietly, without complete flags on the parent:
   where a name may begin, in white space, or inside a name that no "("
   follows (no element: without its "(" the bytes are not an item). An item
   whose "(" was read is made whole, with the bytes up to the end of the
   stream as its value, so that nothing it carried is lost. */
CciElement* parseNextItem(CciParser* parser, ParserContext* ctx, CciElement* parent) {
  int rc = 0;
  if (atEnd(ctx)) return nullptr;
  skipWhiteSpace(ctx, parser);
  if (atEnd(ctx)) return nullptr;
  if (ctx->currentChar == ';') {
    advance(ctx, parser);
    cpiSetElementCompletePrevious(&rc, parent, 1);
    cpiSetElementCompleteNext(&rc, parent, 1);
    return nullptr;
  }

  int nameStart = ctx->offset;
  goToNameEnd(ctx, parser);
  if (atEnd(ctx)) return nullptr;
  CciChar nameArea[kRunUnits];
  CciChar* name = textFrom(ctx, nameStart, nameArea);

  CciElement* element = cpiCreateElement(&rc, parser);
  cpiSetElementType(&rc, element, elementTypeNameValue);
  cpiSetElementName(&rc, element, textOrEmpty(name));
  const FieldName* field =
      name ? fieldNamedFromRun(name, static_cast<unsigned>(ctx->offset - nameStart)) : nullptr;
  int valueType = field ? field->valueType : valueTypeCharacter;
  bool isClass = field == kClassField;
  if (name) platFreeText(name, nameArea);

  cpiAddAsLastChild(&rc, parent, element);
  cpiSetElementCompletePrevious(&rc, element, 1);
  cpiSetElementCompleteNext(&rc, element, 1);

  advance(ctx, parser);
  int valueStart = ctx->offset;
  goToValueEnd(ctx, parser);
  CciChar valueArea[kRunUnits];
  CciChar* value = textFrom(ctx, valueStart, valueArea);
  SetElementValue(element, textOrEmpty(value), valueType);
  /* The slot holds TALMO_CLASS_NAME_UNITS units: a longer value is cut
     there. */
  if (isClass) copyBounded(ctx->className, kClassNameUnits, textOrEmpty(value));
  if (value) platFreeText(value, valueArea);

  advance(ctx, parser);
  return parent;
}

/* Reads on while a header is pending. */
void readNextItem(CciParser* parser, ParserContext* ctx) {
  ctx->parseElement = parseNextItem(parser, ctx, ctx->parseElement);
}

}  // namespace

extern "C" {

int cpiParseBuffer(CciParser* parser, CciContext* context, int startOffset) {
  ParserContext* ctx = asContext(context);
  if (!ctx) return startOffset;
  int rc = 0;
  ctx->bufferStart = static_cast<const unsigned char*>(cpiBufferPointer(&rc, parser));
  ctx->offset = ctx->bufferStart ? startOffset : 0;
  int size = cpiBufferSize(&rc, parser);
  /* Without an address no byte can be read: the header reads as empty. */
  ctx->bufferSize = ctx->bufferStart && size > 0 ? size : 0;
  if (!atEnd(ctx)) readCurrent(ctx, parser);
  ctx->parseElement = cpiRootElement(&rc, parser);
  ctx->className[0] = kBlank;
  while (ctx->parseElement) readNextItem(parser, ctx);
  return ctx->offset;
}

void cpiParseFirstChild(CciParser* parser, CciContext* context, CciElement* element) {
  ParserContext* ctx = asContext(context);
  if (!ctx) return;
  int rc = 0;
  if (platTruth(cpiElementCompleteNext(&rc, element))) return;
  if (cpiElementType(&rc, element) != elementTypeName) return;
  for (;;) {
    if (platTruth(cpiElementCompleteNext(&rc, element))) return;
    if (cpiFirstChild(&rc, element)) return;
    if (!ctx->parseElement) return;
    readNextItem(parser, ctx);
  }
}

void cpiParseLastChild(CciParser* parser, CciContext* context, CciElement* element) {
  ParserContext* ctx = asContext(context);
  if (!ctx) return;
  int rc = 0;
  if (cpiElementType(&rc, element) != elementTypeName) return;
  for (;;) {
    if (platTruth(cpiElementCompleteNext(&rc, element))) return;
    if (!ctx->parseElement) return;
    readNextItem(parser, ctx);
  }
}

/* Items are only ever appended, so earlier siblings always exist already. */
void cpiParseLeftSibling(CciParser*, CciContext*, CciElement*) {}

void cpiParseRightSibling(CciParser* parser, CciContext* context, CciElement* element) {
  ParserContext* ctx = asContext(context);
  if (!ctx) return;
  int rc = 0;
  for (;;) {
    CciElement* parent = cpiParent(&rc, element);
    if (platTruth(cpiElementCompleteNext(&rc, parent))) return;
    if (cpiNextSibling(&rc, element)) return;
    if (!ctx->parseElement) return;
    readNextItem(parser, ctx);
  }
}
}
