/* The routines the Unix build keeps inline (see platform.h). */
#ifndef TALMO_PLATFORM_UNIX_INLINE_H
#define TALMO_PLATFORM_UNIX_INLINE_H

#include <limits.h>

#include "LokSampPluginUtil.h"
#include "talmo_heap.h"

inline CciChar platWidenByte(int hostByte) {
  return static_cast<CciChar>(hostByte & 0xFFFF);
}

inline int platIsSpace(CciChar c) {
  return cciCharIsSpace(c);
}

inline unsigned platTextLen(const CciChar* s) {
  return cciCharLen(s);
}

__attribute__((always_inline)) inline CciChar* platTextFromRun(const unsigned char* bytes,
                                                               unsigned count, CciChar* area,
                                                               unsigned areaUnits) {
  return CciNStringInto(bytes, count, area, areaUnits);
}

/* What strtol(text, nullptr, 10) gives in the C locale, without its locale
   lookups: white space, one sign, then digits, held at LONG_MIN or LONG_MAX
   past the range; 0 when no digit follows. The C library's routine was a
   fifth of the parse's own cost for a header of numbers. */
inline long platDecimalLong(const char* text) {
  const char* s = text;
  while (*s == ' ' || static_cast<unsigned char>(*s - '\t') <= '\r' - '\t') ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  /* Eighteen digits cannot pass the range; only a longer number is
     checked digit by digit. */
  unsigned long value = 0;
  int sure = 18;
  unsigned digit;
  while ((digit = static_cast<unsigned char>(*s - '0')) <= 9) {
    if (--sure < 0) break;
    value = value * 10 + digit;
    ++s;
  }
  if (sure < 0) {
    const unsigned long limit = negative ? 0ul - static_cast<unsigned long>(LONG_MIN)
                                         : static_cast<unsigned long>(LONG_MAX);
    for (; (digit = static_cast<unsigned char>(*s - '0')) <= 9; ++s) {
      value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
  }
  return negative ? static_cast<long>(0ul - value) : static_cast<long>(value);
}

/* Made into UTF-8 and read as strtol reads it; 0 when that cannot be done. */
inline long platTextToLong(const CciChar* text) {
  char area[256];
  char* bytes = mbStringInto(text, area, sizeof area);
  if (!bytes) return 0;
  long value = platDecimalLong(bytes);
  if (bytes != area) talmoFree(bytes);
  return value;
}

/* Read as atoi reads it: strtol's number as an int. The area takes a pair's
   27 bytes with room to be cleared in one inline block. */
inline int platPairToInt(const CciChar* pair) {
  char area[kInlineBlock];
  char* bytes = mbStringInto(pair, area, sizeof area);
  if (!bytes) return 0;
  /* Two digits, as every date and time has them, are read straight. */
  unsigned tens = static_cast<unsigned char>(bytes[0] - '0');
  unsigned ones = static_cast<unsigned char>(bytes[1] - '0');
  int value = tens <= 9 && ones <= 9 && bytes[2] == 0 ? static_cast<int>(tens * 10 + ones)
                                                      : static_cast<int>(platDecimalLong(bytes));
  if (bytes != area) talmoFree(bytes);
  return value;
}

#endif
