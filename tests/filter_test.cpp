// The --where filter on its own: which of a few small messages each
// expression takes, and where and why an expression that does not read is
// refused.
#include <gtest/gtest.h>

#include <map>

#include "check_rules.h"
#include "filter.h"
#include "plugin.h"

namespace {

using talmo_test::CaseName;

// Small messages, each made to tell some expressions apart.
const std::map<std::string, std::string>& messages() {
  // Built once on first call; std::map keeps the names sorted, so matching() visits and lists
  // messages alphabetically, which is why every expected list below is in name order. "open" has
  // no ";" and leaves DATE unclosed. "odd" starts with an item literally named "@class" and puts a
  // blank before "(", so its item name is "RECLEN " with the blank, as name_with_a_blank_is_text
  // expects.
  static const std::map<std::string, std::string> kMessages = {
      {"zeros", "CONTROLNUM(000123) CLASS(NEXT) SENDER(ACME);body"},
      {"signed", "CONTROLNUM(-42) RECLEN(+7);"},
      {"dated", "DATE(240131) TIME(115959) SENDER(GLOBEX);"},
      {"late", "DATE(240201) TIME(120000);"},
      {"twice", "CLASS(A) CLASS(B) SENDER(ACME CORP);"},
      {"bytes", "SENDER(M\xfcller) NOTE(a\"b'c\\d);"},
      {"open", "CLASS(X) DATE(0203"},
      {"bare", ";"},
      {"odd", "@class(fake) RECLEN (80);"},
  };
  return kMessages;
}

// The names of the messages an expression takes, in order of name.
std::string matching(const std::string& expression) {
  // Filled in by Filter::read only when it refuses the expression; its at is the offset the
  // refusal points to.
  talmo::ExpressionError error;
  // All finding codes are allowed so that @warning comparisons such as "integer-leading-zeros" are
  // accepted rather than refused as unknown codes.
  auto filter = talmo::Filter::read(expression, talmo::allFindingCodes(), error);
  // A refused expression comes back as text with its offset, so a case whose expression should
  // read shows the refusal in the EXPECT_EQ failure instead of crashing on a null filter.
  if (!filter) return "error at " + std::to_string(error.at) + ": " + error.what;
  std::string names;
  for (const auto& [name, bytes] : messages()) {
    // Each message is parsed through the plug-in class afresh for every expression, so one case's
    // results never depend on another's.
    auto message = talmo::readMessage(talmo_test::talmoClass(), bytes);
    // The finding codes are supplied as a callable over this message rather than as a list; the
    // bound test below passes nullptr in its place.
    talmo::MessageFacts facts(
        name, *message, [&] { return talmo::findingCodes(talmo_test::talmoClass(), *message); });
    std::string why;
    talmo::Filter::Verdict verdict = filter->matches(facts, why);
    // An evaluation error ends the walk and returns "<message>: <reason>", so the failing case
    // names the message it broke on instead of silently dropping it.
    if (verdict == talmo::Filter::Verdict::kError) return name + ": " + why;
    // Names are joined with single blanks, with none before the first; if nothing matches the
    // result is "", which is what missing_item_matches_nothing expects.
    if (verdict == talmo::Filter::Verdict::kYes) names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

// One row of the Where table: a filter expression and the exact, blank-separated set of message
// names it must take.
struct WhereCase {
  const char* name;
  std::string expression;
  std::string matches;  // names, in order of name
};
// Gives gtest the row's name to print, instead of a byte dump of the struct.
void PrintTo(const WhereCase& c, std::ostream* os) {
  *os << c.name;
}

// Value-parameterized over WhereCase, so each row is reported as its own test under its name.
class Where : public ::testing::TestWithParam<WhereCase> {};

TEST_P(Where, TakesExactlyTheseMessages) {
  // The expression is streamed into the failure message, because the row name alone does not show
  // what was read.
  EXPECT_EQ(matching(GetParam().expression), GetParam().matches) << GetParam().expression;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Expressions, Where, ::testing::Values(
    WhereCase{"integer_as_the_plugin_read_it", "CONTROLNUM == 123", "zeros"},
    WhereCase{"integer_with_leading_zeros", "CONTROLNUM == 000123", "zeros"},
    WhereCase{"integer_negative", "CONTROLNUM < 0", "signed"},
    WhereCase{"integer_not_equal_needs_the_item", "CONTROLNUM != 123", "signed"},
    WhereCase{"integer_read_with_plus", "RECLEN >= 7", "signed"},
    WhereCase{"integer_value_with_plus", "RECLEN == '+7'", "signed"},
    WhereCase{"date_as_parse_shows_it", "DATE >= 2024-02-01", "late"},
    WhereCase{"date_as_the_header_holds_it", "DATE < 240201", "dated open"},
    WhereCase{"date_equal", "DATE == 2024-01-31", "dated"},
    WhereCase{"time_before_noon", "TIME < 12:00:00", "dated"},
    WhereCase{"time_as_the_header_holds_it", "TIME >= 120000", "late"},
    WhereCase{"text_whole", "SENDER == ACME", "zeros"},
    WhereCase{"text_byte_order", "SENDER > M", "bytes"},
    WhereCase{"text_not_utf8", "SENDER == 'M\\xfcller'", "bytes"},
    WhereCase{"quotes_and_escapes", "NOTE == \"a\\\"b'c\\\\d\"", "bytes"},
    WhereCase{"regex_anchor", "SENDER ~ '^ACME'", "twice zeros"},
    WhereCase{"regex_class", "SENDER ~ '^[A-Z]+$'", "dated zeros"},
    WhereCase{"regex_not", "SENDER !~ '^ACME'", "bytes dated"},
    WhereCase{"regex_searches_the_bytes_sent", "CONTROLNUM ~ '^0+[1-9]'", "zeros"},
    WhereCase{"repeated_any_item", "CLASS == A and CLASS == B", "twice"},
    WhereCase{"has_item", "CLASS", "open twice zeros"},
    WhereCase{"has_not_item", "not CLASS", "bare bytes dated late odd signed"},
    WhereCase{"missing_item_matches_nothing", "COLOUR == red", ""},
    WhereCase{"class_routed", "@class == B", "twice"},
    WhereCase{"class_none", "@class == none", "bare bytes dated late odd signed"},
    WhereCase{"quoted_name_is_an_item", "\"@class\" == fake", "odd"},
    WhereCase{"name_with_a_blank_is_text", "\"RECLEN \" == 80", "odd"},
    WhereCase{"closed", "not @closed", "open"},
    WhereCase{"closed_compared", "@closed == false", "open"},
    WhereCase{"header_bytes", "@header_bytes == 1", "bare"},
    WhereCase{"body_bytes", "@body_bytes > 0", "zeros"},
    WhereCase{"path", "@path ~ wic", "twice"},
    WhereCase{"warning_code", "@warning == integer-leading-zeros", "zeros"},
    WhereCase{"warning_pattern", "@warning ~ '^integer-plus'", "signed"},
    WhereCase{"and_before_or", "CLASS == NEXT or SENDER == GLOBEX and DATE == 2024-01-31", "dated zeros"},
    WhereCase{"parentheses", "(CLASS == NEXT or SENDER == GLOBEX) and DATE == 2024-01-31", "dated"},
    WhereCase{"not_before_and", "not CLASS == B and SENDER ~ ACME", "zeros"},
    WhereCase{"not_not", "not not CLASS == A", "twice"},
    WhereCase{"no_blanks_needed", "DATE>=240201", "late"}),
    CaseName());
// clang-format on

struct BadCase {
  // Case name used by PrintTo and CaseName.
  const char* name;
  std::string expression;
  // Zero-based offset the refusal must point to: "CLASS ==" is refused at 8, its length, because
  // the value is missing at the end, while "CLASS = NEXT" is refused at 6, where "=" stands.
  size_t at;
  // Only a prefix of the reported message is compared, so it may run on past this text.
  std::string what;
};
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BadWhere : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadWhere, IsRefusedWhereItGoesWrong) {
  // Reused for one expression only; its at and what are read back after the refusal.
  talmo::ExpressionError error;
  // Refusal means read returns nullptr; at and what are checked only after that.
  EXPECT_EQ(talmo::Filter::read(GetParam().expression, talmo::allFindingCodes(), error), nullptr);
  EXPECT_EQ(error.at, GetParam().at);
  // The comparison is a prefix match because invalid_pattern's message continues with the regular
  // expression library's own explanation, which is not fixed here.
  EXPECT_EQ(error.what.substr(0, GetParam().what.size()), GetParam().what);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Expressions, BadWhere, ::testing::Values(
    BadCase{"empty", "", 0, "expected a name, \"not\" or \"(\" at the end"},
    BadCase{"unclosed_quote", "CLASS == 'NEXT", 9, "the quote ' is not closed"},
    BadCase{"missing_value", "CLASS ==", 8, "expected a value after \"==\""},
    BadCase{"unknown_operator", "CLASS = NEXT", 6, "unknown operator \"=\" (the operators are ==, !=, <, <=, >, >=, ~ or !~)"},
    BadCase{"unclosed_parenthesis", "(CLASS == A", 11, "expected \")\" to close the \"(\" at column 1"},
    BadCase{"unopened_parenthesis", "CLASS == A)", 10, "unexpected \")\": no \"(\" is open"},
    BadCase{"invalid_pattern", "SENDER ~ '[a'", 12, "not a regular expression: "},
    BadCase{"misspelt_special_name", "@clas == x", 0, "unknown name \"@clas\": the names that are not items are @class, @path, @header_bytes, @body_bytes, @closed and @warning"},
    BadCase{"integer_field_not_a_number", "CONTROLNUM == 12a", 14, "\"CONTROLNUM\" compares as a number: expected a whole number"},
    BadCase{"date_the_calendar_lacks", "DATE > 2024-02-30", 7, "\"DATE\" compares as a date: \"2024-02-30\" is not a day the calendar has"},
    BadCase{"time_the_clock_lacks", "TIME > 24:00:00", 7, "\"TIME\" compares as a time: \"24:00:00\" is not a time the clock has"},
    BadCase{"unknown_warning_code", "@warning == nope", 12, "unknown warning code \"nope\""},
    BadCase{"closed_takes_a_truth", "@closed == yes", 11, "@closed takes == or != with true or false"},
    BadCase{"special_needs_a_comparison", "@path and CLASS", 0, "@path needs a comparison"},
    BadCase{"two_names", "CLASS NEXT", 6, "expected an operator (==, !=, <, <=, >, >=, ~ or !~), \"and\", \"or\" or the end"},
    BadCase{"unknown_escape", "A == 'x\\q'", 7, "unknown escape"},
    BadCase{"c_operators", "A && B", 2, "unexpected \"&&\" (write \"and\")"},
    BadCase{"dangling_and", "A and", 5, "expected a name, \"not\" or \"(\" at the end"},
    BadCase{"nested_too_deep", std::string(201, '(') + "A" + std::string(201, ')'), 200, "nested too deep"}),
    CaseName());
// clang-format on

// A pattern that backtracks without end on a long value: an error for that
// message, not a hang.
TEST(WhereBound, AMatchPastTheLibrarysBoundIsAnErrorForThatMessage) {
  // Filled only if read refuses the pattern; the ASSERT below prints its what.
  talmo::ExpressionError error;
  // No finding codes are passed, since this expression uses no @warning. The pattern can split a
  // run of "a" between its two starred groups in very many ways, and with no "c" in the value
  // every split is tried.
  auto filter = talmo::Filter::read("NOTE ~ '(a|aa)*(a|aa)*c'", {}, error);
  ASSERT_NE(filter, nullptr) << error.what;
  // A NOTE of 20000 "a" with no "c", long enough for the pattern above to pass the library's
  // bound.
  auto message =
      talmo::readMessage(talmo_test::talmoClass(), "NOTE(" + std::string(20000, 'a') + ");");
  const std::string path = "long.msg";
  // nullptr stands in for the finding-code callable, since this expression never asks for a
  // warning.
  talmo::MessageFacts facts(path, *message, nullptr);
  std::string why;
  // The verdict must be kError rather than a plain no, so the message is reported as unreadable
  // instead of being treated as unmatched.
  EXPECT_EQ(filter->matches(facts, why), talmo::Filter::Verdict::kError);
  // The reason quotes the pattern as written, so the user can see which expression hit the bound.
  EXPECT_EQ(why,
            "matching the regular expression \"(a|aa)*(a|aa)*c\" passed the bound of the "
            "regular expression library");
}

}  // namespace
