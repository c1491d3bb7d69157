/*
 * TALMOparser: the TALMO header parser plug-in, and this file its
 * registration.
 *
 * The host loads the library, calls lokGetParserFactory once, and from then on
 * drives the plug-in through the callback table registered with the parser
 * class "TALMO". Here: the entry point, the name constants, the callback
 * table, and the conversions between byte strings and 16-bit strings. The
 * callbacks themselves read a header (header_reader.cpp) and write one
 * (header_writer.cpp).
 *
 * Ownership: the callback table and the name constants belong to the
 * library for its whole life; a conversion's result belongs to its caller.
 *
 * Trust: every host answer is untrusted; a name constant is kept only when
 * the host's converter gave its text exactly.
 */
#include <limits.h>
#include <string.h>

#include "platform.h"
#include "plugin/tessplug.h"
#include "plugin_rooms.h"
#include "talmo/fields.h"
#include "talmo_heap.h"
#include "talmo_version.h"
#include "text_blocks.h"

/* ------------------------------------------------------------------------ */
/* Text conversions between byte strings and 16-bit strings                 */
/* ------------------------------------------------------------------------ */

extern "C" {

/* A byte string (UTF-8) as a new 16-bit string; null when no memory. */
CciChar* ASCIIToUnicode(const char* text) {
  return unitsFromText(text);
}

/* A 16-bit string as a new UTF-8 byte string; null when no memory. */
char* UnicodeToASCII(const CciChar* s) {
  return utf8Into(s, nullptr, 0);
}
}

/* ------------------------------------------------------------------------ */
/* Registration: name constants, callback table, entry point                */
/* ------------------------------------------------------------------------ */

/* The version in the file itself, where `strings`, `what` and talmo info
   find it; nothing in the plug-in reads it. */
__attribute__((used)) static const char versionMarker[] = TALMO_VERSION_MARKER TALMO_VERSION;

/* The nineteen name constants: null in the loaded library, made by
   initParserConstants (Unix: heap strings through the host's converter;
   Windows: static literals) and never freed. */
extern "C" {
#define TALMO_NAME_CONSTANT(constant, text) const CciChar* constant = nullptr;
#define TALMO_FIELD_CONSTANT(field, type) const CciChar* const##field = nullptr;
TALMO_REGISTRATION_NAMES(TALMO_NAME_CONSTANT)
TALMO_FIELDS(TALMO_FIELD_CONSTANT)
#undef TALMO_NAME_CONSTANT
#undef TALMO_FIELD_CONSTANT

/* Makes, in table order, each constant that is not made yet, and keeps it
   only when it holds its text exactly: a constant is made once for the
   life of the library, so a later entry-point call neither leaks a second
   set nor changes a name that other threads are reading. Returns 0 when a
   constant could not be made; the entry point then registers nothing, and
   a later call tries again. */
int initParserConstants(void) {
  struct NameConstant {
    const CciChar** slot;
    const char* text;
  };
#define TALMO_NAME_ENTRY(constant, text) {&constant, text},
#define TALMO_FIELD_ENTRY(field, type) {& const##field, #field},
  static const NameConstant names[] = {TALMO_REGISTRATION_NAMES(TALMO_NAME_ENTRY)
                                           TALMO_FIELDS(TALMO_FIELD_ENTRY)};
#undef TALMO_NAME_ENTRY
#undef TALMO_FIELD_ENTRY
  for (const NameConstant& name : names) {
    if (*name.slot) continue;
    const CciChar* text = platNameText(name.text);
    if (!text) return 0;
    size_t i = 0;
    while (name.text[i] != 0 && text[i] == static_cast<unsigned char>(name.text[i])) ++i;
    if (name.text[i] != 0 || text[i] != 0) {
      platReleaseName(text);
      return 0;
    }
    *name.slot = text;
  }
  return 1;
}
}

/* The table handed to the host with the class; the host keeps its address
   and calls through it for the life of the library. */
static ParserCallbackTable parserTable;

/* The one symbol the Windows DLL exports. */
extern "C" CCI_EXPORT CciFactory* lokGetParserFactory(void) {
  if (!initParserConstants()) return nullptr;
  /* One assignment gives every slot its value; a slot that the host may be
     calling through is never seen empty while the table is refilled. */
  parserTable = ParserCallbackTable{
      .createContext = cpiCreateContext,                   /* 1: new context for a parser */
      .deleteContext = cpiDeleteContext,                   /* 2: frees it */
      .parseBuffer = cpiParseBuffer,                       /* 3: reads the whole header */
      .parseFirstChild = cpiParseFirstChild,               /* 4: reads on for a first child */
      .parseLastChild = cpiParseLastChild,                 /* 5: reads on until complete */
      .parseLeftSibling = cpiParseLeftSibling,             /* 6: nothing to read */
      .parseRightSibling = cpiParseRightSibling,           /* 7: reads on for a next sibling */
      .writeBuffer = cpiWriteBuffer,                       /* 8: writes the header back */
      .reserved9 = nullptr,                                /* 9: not offered */
      .reserved10 = nullptr,                               /* 10: not offered */
      .nextParserClassName = cpiNextParserClassName,       /* 11: class for the body */
      .setNextParserClassName = cpiSetNextParserClassName, /* 12: kept, never read */
      .reserved13 = nullptr,                               /* 13: not offered */
      .reserved14 = nullptr,                               /* 14: not offered */
      .parserType = cpiParserType,                         /* 15: always 0 */
  };
  int rc = 0;
  CciFactory* factory = cpiCreateParserFactory(&rc, constParserFactory);
  if (factory) cpiDefineParserClass(&rc, factory, constTALMO, &parserTable);
  return factory;
}
