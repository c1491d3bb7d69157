/*
 * Unix side of the plug-in's platform layer (the build defines SUN). The
 * 16-bit text routines are our own (LokSampPluginUtil), the name constants are
 * heap strings built through the host's converter, and bytes become text by
 * UTF-8 decoding in the host.
 */
#include <limits.h>
#include <string.h>

#include "LokSampPluginUtil.h"
#include "platform.h"
#include "talmo_heap.h"

const CciChar* platNameText(const char* text) {
  return CciString(text);
}

void platReleaseName(const CciChar* name) {
  talmoFree(const_cast<CciChar*>(name));
}

void platTextNCpy(CciChar* to, const CciChar* from, unsigned n) {
  CciCharNCpy(to, from, n);
}

CciChar* platTextFromRun(const unsigned char* bytes, unsigned count, CciChar* area,
                         unsigned areaUnits) {
  return CciNStringInto(bytes, count, area, areaUnits);
}

namespace {

/* What strtol(text, nullptr, 10) gives in the C locale, without its locale
   lookups: white space, one sign, then digits, held at LONG_MIN or LONG_MAX
   past the range; 0 when no digit follows. The C library's routine is a
   fifth of the parse's own cost for a header of numbers. */
long decimalLong(const char* text) {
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

}  // namespace

/* Made into UTF-8 and read as strtol reads it; 0 when that cannot be done. */
long platTextToLong(const CciChar* text) {
  char area[256];
  char* bytes = mbStringInto(text, area, sizeof area);
  if (!bytes) return 0;
  long value = decimalLong(bytes);
  if (bytes != area) talmoFree(bytes);
  return value;
}

/* Read as atoi reads it: strtol's number as an int. */
int platPairToInt(const CciChar* pair) {
  char area[32];
  char* bytes = mbStringInto(pair, area, sizeof area);
  if (!bytes) return 0;
  int value = static_cast<int>(decimalLong(bytes));
  if (bytes != area) talmoFree(bytes);
  return value;
}

void platEndReportedClassName(CciChar*, int) {}

bool platTruth(int value) {
  return value != 0;
}

const char* platSourceFileName(const char* compiledPath) {
  const char* slash = strrchr(compiledPath, '/');
  return slash ? slash + 1 : compiledPath;
}
