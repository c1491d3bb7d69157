/*
 * 16-bit string routines and byte/16-bit conversions of the Unix build. The
 * conversions go through the host's converters with code page 1208 (UTF-8)
 * and return a new heap block that the caller frees with talmoFree.
 */
#ifndef TALMO_LOKSAMPPLUGINUTIL_H
#define TALMO_LOKSAMPPLUGINUTIL_H

#include <limits.h>
#include <stddef.h>

#include "plugin/tessplug.h"
#include "text_blocks.h"

extern "C" {

int CciCharIsSpace(CciChar c);
int CciCharIsAlnum(CciChar c);
void CciCharCpy(CciChar* destination, const CciChar* source);
void CciCharNCpy(CciChar* destination, const CciChar* source, unsigned count);
unsigned CciCharLen(const CciChar* s);
int CciCharCmp(const CciChar* a, const CciChar* b);

/* Byte string to a new 16-bit string; null when no memory. */
CciChar* CciString(const char* text);
/* A run of count bytes, not necessarily followed by a zero byte, to a new
   16-bit string of at most count units; null when no memory. */
CciChar* CciNString(const unsigned char* bytes, unsigned count);
/* 16-bit string to a new byte string; null when no memory. */
char* mbString(const CciChar* s);
}

/* The bodies of the routines the parse runs on every byte or item, inline
   for the plug-in's own callers; the exported routines are these. */
inline int cciCharIsSpace(CciChar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

/* A pointer steps: three instructions a unit where an unsigned index
   takes four, on every name and value of a header. */
inline unsigned cciCharLen(const CciChar* s) {
  const CciChar* end = s;
  while (*end != 0) ++end;
  return static_cast<unsigned>(end - s);
}

/* The same two conversions into the caller's area when the result fits in
   it (areaUnits units, areaBytes bytes), into a new block otherwise: the
   caller frees the result only when it is not its area. The host sees the
   same calls either way. The plug-in's own: C++ names, never exported, and
   inline, since the parse runs them for every name and value. */
__attribute__((always_inline)) inline CciChar* CciNStringInto(const unsigned char* bytes,
                                                              unsigned count, CciChar* area,
                                                              unsigned areaUnits) {
  return textFromRun(bytes, count, area, areaUnits,
                     [](const char* source, CciChar* target, unsigned n) {
                       int rc = 0;
                       cciMbsToUcs(&rc, source, target, static_cast<int>(n), codePageUtf8);
                     });
}

/* Nine bytes for each unit and nine for the terminator. */
inline char* mbStringInto(const CciChar* s, char* area, size_t areaBytes) {
  size_t n = cciCharLen(s);
  if (n >= INT_MAX / 9) return nullptr;
  return bytesFromText(s, 9 * (n + 1), area, areaBytes);
}

#endif
