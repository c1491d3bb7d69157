/*
 * 16-bit string routines of the Unix build, and the conversions between byte
 * strings and 16-bit strings that go through the host's converters with code
 * page 1208. Every conversion returns one new block from talmoAlloc, owned by
 * the caller; null means no memory. None looks at the converter's return code,
 * but each leaves its result terminated within its block whatever the
 * converter did, so a failing host never makes a caller read past it.
 */
#include "LokSampPluginUtil.h"

#include <limits.h>
#include <string.h>

#include "talmo_heap.h"

extern "C" {

int CciCharIsSpace(CciChar c) {
  return cciCharIsSpace(c);
}

int CciCharIsAlnum(CciChar c) {
  return (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A);
}

void CciCharCpy(CciChar* destination, const CciChar* source) {
  while ((*destination++ = *source++) != 0) {
  }
}

void CciCharNCpy(CciChar* destination, const CciChar* source, unsigned count) {
  unsigned i = 0;
  for (; i < count && source[i] != 0; ++i) destination[i] = source[i];
  for (; i < count; ++i) destination[i] = 0;
}

unsigned CciCharLen(const CciChar* s) {
  return cciCharLen(s);
}

int CciCharCmp(const CciChar* a, const CciChar* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

CciChar* CciString(const char* text) {
  return unitsFromText(text);
}

CciChar* CciNString(const unsigned char* bytes, unsigned count) {
  return CciNStringInto(bytes, count, nullptr, 0);
}

char* mbString(const CciChar* s) {
  return mbStringInto(s, nullptr, 0);
}
}
