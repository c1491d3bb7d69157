// Escaping and measuring text for the terminal (see shown_text.h).
#include "shown_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform.h"

namespace talmo {

// Escapes and measures text for a terminal. decode reads one UTF-8 sequence, and every other
// function walks its text with it, taking any byte it rejects as one unit. shownFor escapes
// controls, separators, bidirectional controls and undecodable bytes, and on a terminal also
// invisible characters and the backslash. shown and shownOnErrors choose that mode once each, for
// standard output and standard error. columnsOf and cutTo use the sorted range tables to count
// columns: none for combining marks, two for wide characters, one for all else.
Decoded decode(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return {b, 1};
  // Bytes 0x80 to 0xC1 are rejected as leads: they are either continuation bytes or would start an
  // overlong two-byte form. Leads past 0xF4 can only give code points past U+10FFFF.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (n == 0 || b > 0xF4 || i + n > s.size()) return {};
  // Keeps the payload bits of the lead byte; for n = 2 the mask is 0xFF >> 3 = 0x1F.
  char32_t code = b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length: a sequence decoding below its length's least value is overlong. For
  // example, E0 80 80 decodes to 0, which is below 0x800, so it is rejected.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, n};
}

namespace {

// Covers C0, DEL and C1, the line and paragraph separators, and the bidirectional marks,
// embeddings, overrides and isolates.
bool needsEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct Range {
  char32_t first, last;
};

// The ranges must be sorted and disjoint. upper_bound finds the first range starting after c, so
// only the range before it can hold c. For 0x2615 that is {0x2614, 0x2615}.
bool inRanges(char32_t c, const Range* begin, const Range* end) {
  const Range* r =
      std::upper_bound(begin, end, c, [](char32_t v, const Range& x) { return v < x.first; });
  return r != begin && c <= std::prev(r)->last;
}

// Characters a terminal draws two columns wide (East Asian Wide and
// Fullwidth, emoji presentation), in order.
const Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
};

// Combining marks and other characters drawn in no column of their own.
const Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x200B, 0x200D}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

// Characters that show nothing or can pass for another on a terminal:
// format characters (Cf), spaces other than the blank (Zs), the characters
// a terminal may ignore by default (fillers, variation selectors, tags),
// the blank Braille pattern, and the two noncharacters of the basic plane.
const Range kInvisible[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x2000, 0x200F},   {0x202A, 0x202F},   {0x205F, 0x206F},
    {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

size_t widthOf(char32_t c) {
  // Checked first, so a character in both tables would take no column.
  if (inRanges(c, std::begin(kZeroWidth), std::end(kZeroWidth))) return 0;
  return inRanges(c, std::begin(kWide), std::end(kWide)) ? 2 : 1;
}

}  // namespace

std::string shownFor(std::string_view bytes, bool terminal) {
  std::string out;
  out.reserve(bytes.size());
  // Holds the longest escape, "\U0010ffff": ten characters plus the terminating NUL.
  char escape[16];
  for (size_t i = 0; i < bytes.size();) {
    Decoded d = decode(bytes, i);
    if (d.length == 0) {
      // Only the bad byte is escaped and the walk moves on by one, so C3 28 becomes \xc3 followed
      // by "(".
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(bytes[i]));
      out += escape;
      ++i;
      continue;
    }
    if (d.code == '\t') {
      out += "\\t";
    } else if (d.code == '\n') {
      out += "\\n";
    } else if (d.code == '\r') {
      out += "\\r";
    } else if (d.code == '\\' && terminal) {
      out += "\\\\";
    } else if (d.code < 0x80 && needsEscape(d.code)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(d.code));
      out += escape;
    } else if (needsEscape(d.code) ||
               (terminal && inRanges(d.code, std::begin(kInvisible), std::end(kInvisible)))) {
      std::snprintf(escape, sizeof escape, d.code > 0xFFFF ? "\\U%08x" : "\\u%04x",
                    static_cast<unsigned>(d.code));
      out += escape;
    } else {
      out.append(bytes, i, d.length);
    }
    i += d.length;
  }
  return out;
}

std::string shown(std::string_view bytes) {
  // Asked once, at the first call; the answer holds for the rest of the run.
  static const bool terminal = platform::isTerminal(1);
  return shownFor(bytes, terminal);
}

std::string shownOnErrors(std::string_view bytes) {
  static const bool terminal = platform::isTerminal(2);
  return shownFor(bytes, terminal);
}

size_t columnsOf(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode(text, i);
    // An undecodable byte is counted as one column, the same as its own step of one byte.
    columns += d.length ? widthOf(d.code) : 1;
    i += d.length ? d.length : 1;
  }
  return columns;
}

std::string cutTo(std::string_view text, size_t columns) {
  // Text that fits is returned whole, with no ellipsis.
  if (columnsOf(text) <= columns) return std::string(text);
  if (columns == 0) return {};
  std::string out;
  size_t used = 0;
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode(text, i);
    size_t length = d.length ? d.length : 1;
    size_t width = d.length ? widthOf(d.code) : 1;
    // One column is kept for the ellipsis. Cutting "abcdefg" to 5 keeps "abcd" and then adds "…".
    // A wide character that would cross the limit stops the walk, so one column can go unused.
    if (used + width > columns - 1) break;
    out.append(text, i, length);
    used += width;
    i += length;
  }
  return out + "\u2026";
}

}  // namespace talmo
