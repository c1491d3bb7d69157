// talmo's text for terminals and JSON: what is escaped, how many columns a
// terminal gives a character, where a cell is cut, and JSON strings that keep
// every byte.
#include <gtest/gtest.h>

#include "output.h"
#include "plugin.h"
#include "shown_text.h"

namespace {

using talmo_test::CaseName;

struct TextCase {
  const char* name;
  std::string text;
  std::string shown;  // what shown() gives
  size_t columns;     // what columnsOf() gives for shown
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class ShownText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShownText, EscapesAndMeasures) {
  EXPECT_EQ(talmo::shown(GetParam().text), GetParam().shown);
  EXPECT_EQ(talmo::columnsOf(GetParam().shown), GetParam().columns);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Characters, ShownText, ::testing::Values(
    TextCase{"last_c0_control", "U\x1f", "U\\x1f", 5},
    TextCase{"blank_is_kept", "U V", "U V", 3},
    TextCase{"first_c1_control", "\xc2\x80", "\\u0080", 6},
    TextCase{"last_c1_control", "\xc2\x9f", "\\u009f", 6},
    TextCase{"no_break_space_is_kept", "\xc2\xa0", "\xc2\xa0", 1},
    TextCase{"invalid_byte", "a\xff", "a\\xff", 5},
    TextCase{"wide_single_point_high_voltage", "\xe2\x9a\xa1", "\xe2\x9a\xa1", 2},
    TextCase{"wide_single_point_check_mark", "\xe2\x9c\x85", "\xe2\x9c\x85", 2},
    TextCase{"wide_single_point_cross_mark", "\xe2\x9d\x8c", "\xe2\x9d\x8c", 2},
    TextCase{"wide_single_point_star", "\xe2\xad\x90", "\xe2\xad\x90", 2},
    TextCase{"wide_range_end", "\xe9\xbf\xbf", "\xe9\xbf\xbf", 2},
    TextCase{"after_wide_range", "\xea\x93\x90", "\xea\x93\x90", 1},
    TextCase{"zero_width_range_end", "a\xe2\x80\x8d" "b", "a\xe2\x80\x8d" "b", 2}),
    CaseName());
// clang-format on

struct CutCase {
  const char* name;
  std::string text;
  size_t columns;
  std::string cut;
};
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class CutText : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutText, FitsTheColumnsWithAnEllipsis) {
  std::string cut = talmo::cutTo(GetParam().text, GetParam().columns);
  EXPECT_EQ(cut, GetParam().cut);
  EXPECT_LE(talmo::columnsOf(cut), GetParam().columns);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cells, CutText, ::testing::Values(
    CutCase{"fits", "abcde", 5, "abcde"},
    CutCase{"one_too_many", "abcdef", 5, "abcd\xe2\x80\xa6"},
    CutCase{"ascii", "abcdefghij", 5, "abcd\xe2\x80\xa6"},
    CutCase{"wide_characters", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, "\xe6\x97\xa5\xe2\x80\xa6"},
    CutCase{"no_room", "abc", 0, ""}),
    CaseName());
// clang-format on

struct JsonCase {
  const char* name;
  std::string bytes;
  std::string json;
};
void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonText : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonText, IsAsciiAndKeepsEveryByte) {
  EXPECT_EQ(talmo::jsonString(GetParam().bytes), GetParam().json);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Strings, JsonText, ::testing::Values(
    JsonCase{"plain", "abc", "\"abc\""},
    JsonCase{"quote_backslash_controls", "\"\\\n\t\r\x01\x7f", "\"\\\"\\\\\\n\\t\\r\\u0001\\u007f\""},
    JsonCase{"beyond_ascii", "caf\xc3\xa9", "\"caf\\u00e9\""},
    JsonCase{"beyond_the_basic_plane", "\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},
    JsonCase{"invalid_bytes_apart", "x\xfe\xff", "\"x\\udcfe\\udcff\""},
    JsonCase{"encoded_surrogate_is_bytes", "\xed\xb3\xbf", "\"\\udced\\udcb3\\udcbf\""}),
    CaseName());
// clang-format on

}  // namespace
