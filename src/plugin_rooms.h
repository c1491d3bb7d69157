/*
 * The plug-in's own declarations, shared by its three rooms: registration
 * and the callback table (TALMOparser.cpp), reading a header
 * (header_reader.cpp) and writing one (header_writer.cpp). The host sees
 * none of this but the callbacks and the name constants.
 */
#ifndef TALMO_PLUGIN_ROOMS_H
#define TALMO_PLUGIN_ROOMS_H

#include <limits.h>
#include <stddef.h>

#include "platform.h"
#include "plugin/tessplug.h"
#include "talmo/fields.h"
#include "text_blocks.h"

extern "C" {
/* The callbacks of the table (header_reader.cpp, header_writer.cpp). */
CciContext* cpiCreateContext(CciParser* parser);
void cpiDeleteContext(CciParser* parser, CciContext* context);
int cpiParseBuffer(CciParser* parser, CciContext* context, int startOffset);
void cpiParseFirstChild(CciParser* parser, CciContext* context, CciElement* element);
void cpiParseLastChild(CciParser* parser, CciContext* context, CciElement* element);
void cpiParseLeftSibling(CciParser* parser, CciContext* context, CciElement* element);
void cpiParseRightSibling(CciParser* parser, CciContext* context, CciElement* element);
int cpiWriteBuffer(CciParser* parser, CciContext* context);
void cpiNextParserClassName(CciParser* parser, CciContext* context, CciChar* buffer, int size);
void cpiSetNextParserClassName(CciParser* parser, CciContext* context, const CciChar* name,
                               int flag);
CciParserTypeResult cpiParserType(CciParser* parser, CciContext* context);

/* The nineteen name constants (TALMOparser.cpp): null until the entry
   point has made them, then never changed or freed. */
#define TALMO_NAME_DECLARATION(constant, text) extern const CciChar* constant;
#define TALMO_FIELD_DECLARATION(field, type) extern const CciChar* const##field;
TALMO_REGISTRATION_NAMES(TALMO_NAME_DECLARATION)
TALMO_FIELDS(TALMO_FIELD_DECLARATION)
#undef TALMO_NAME_DECLARATION
#undef TALMO_FIELD_DECLARATION
}

/* A 16-bit string as UTF-8, in the caller's area when it fits there (a
   block of areaBytes), else in a new block; the caller frees the result
   only when it is not its area. The host sees the same conversion either
   way. A unit takes up to three bytes in UTF-8 (a surrogate pair four for
   two units), so the target has room for three bytes a unit and text from
   U+0080 up is written whole. Null when no memory. */
inline char* utf8Into(const CciChar* s, char* area, size_t areaBytes) {
  size_t n = platTextLen(s);
  if (n >= INT_MAX / 3) return nullptr;
  return bytesFromText(s, 3 * n + 1, area, areaBytes);
}

#endif
