// Text from a message (or a file name) made safe and measurable for a
// terminal: nothing a message holds is ever written raw to one.
#ifndef TALMO_TOOLS_SHOWN_TEXT_H
#define TALMO_TOOLS_SHOWN_TEXT_H

#include <string>
#include <string_view>

namespace talmo {

// The code point of the UTF-8 sequence at s[i] and its length, or length 0
// when the bytes there are not valid UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included).
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};
Decoded decode(std::string_view s, size_t i);

// The bytes with every control character (C0, DEL, C1), line separator and
// bidirectional control made visible as an escape (\t, \n, \r, \x1b,
// \u0085, \u202e) and every byte that is not part of valid UTF-8 as \xNN;
// on a terminal, also every character that shows nothing or can pass for
// another (format characters such as zero-width spaces, byte order marks
// and tag characters, spaces other than the blank, fillers, variation
// selectors) and the backslash itself (\\), so that every escape reads one
// way only. All else, valid UTF-8, unchanged. Escapes past U+FFFF are
// \U and eight digits.
std::string shownFor(std::string_view bytes, bool terminal);
// As shownFor, for standard output and for standard error, whichever each
// is.
std::string shown(std::string_view bytes);
std::string shownOnErrors(std::string_view bytes);

// The columns a terminal gives text that shown() returned: one for most
// characters, two for East Asian wide and fullwidth ones, none for
// combining marks.
size_t columnsOf(std::string_view shownText);

// Text that shown() returned, cut to at most columns columns, ending in
// "…" when it was cut.
std::string cutTo(std::string_view shownText, size_t columns);

}  // namespace talmo

#endif
