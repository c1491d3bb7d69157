/*
 * Unix side of the plug-in's platform layer (the build defines SUN). The
 * 16-bit text routines are our own (LokSampPluginUtil), the name constants are
 * heap strings built through the host's converter, and bytes become text by
 * UTF-8 decoding in the host.
 */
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

void platEndReportedClassName(CciChar*, int) {}

bool platTruth(int value) {
  return value != 0;
}

const char* platSourceFileName(const char* compiledPath) {
  const char* slash = strrchr(compiledPath, '/');
  return slash ? slash + 1 : compiledPath;
}
