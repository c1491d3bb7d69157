// Partner rules on their own: each rule held and broken on small messages,
// rule files refused where they go wrong, and the record of unique values.
#include <gtest/gtest.h>

#include "output.h"
#include "plugin.h"
#include "rules.h"

namespace {

using talmo_test::CaseName;

// The rules' findings on a header, one line each: code, rule set, item,
// offset, text.
std::string findingsOf(const std::string& toml, const std::string& header) {
  talmo::Rules rules;
  talmo::HeldErrors held;
  if (!rules.readText(toml, "rules.toml")) return "refused: " + held.lines.at(0);
  auto message = talmo::readMessage(talmo_test::talmoClass(), header);
  const std::string path = "m.msg";
  talmo::MessageFacts facts(path, *message, nullptr);
  talmo::Rules::Applied applied;
  std::string why, lines;
  if (!rules.apply(facts, applied, why)) return "error: " + why;
  for (const talmo::Finding& f : applied.findings) {
    lines += std::string(talmo::codeName(f.code)) + " " + f.ruleSet + " " + f.item + " " +
             std::to_string(f.offset) + ": " + f.text + "\n";
  }
  return lines;
}

struct RuleCase {
  const char* name;
  std::string rules;  // after [[partner]] name = "P"
  std::string header;
  std::string findings;
};
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class Rule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rule, HoldsOrSaysExactlyWhat) {
  EXPECT_EQ(findingsOf("[[partner]]\nname = \"P\"\n" + GetParam().rules, GetParam().header),
            GetParam().findings);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, Rule, ::testing::Values(
    RuleCase{"require_held", "require = [\"DATE\"]", "DATE(240101);", ""},
    RuleCase{"require_broken", "require = [\"DATE\", \"TIME\"]", "DATE(240101);", "rule-missing-item P TIME 12: required, and the message has none\n"},
    RuleCase{"require_unclosed", "require = [\"TIME\"]", "DATE(2401", "rule-missing-item P TIME 9: required, and the message has none\n"},
    RuleCase{"forbid_held", "forbid = [\"COMMENT\"]", "CLASS(A);", ""},
    RuleCase{"forbid_each_item", "forbid = [\"COMMENT\"]", "COMMENT(a) X(1) COMMENT(b);", "rule-forbidden-item P COMMENT 0: forbidden\nrule-forbidden-item P COMMENT 16: forbidden\n"},
    RuleCase{"values_held", "values.CLASS = [\"NEXT\", \"BLOB\"]", "CLASS(BLOB) CLASS(NEXT);", ""},
    RuleCase{"values_every_item", "values.CLASS = [\"NEXT\", \"BLOB\"]", "CLASS(NEXT) CLASS(next);", "rule-value-not-allowed P CLASS 12: the value \"next\" is not one of NEXT, BLOB\n"},
    RuleCase{"values_as_numbers", "values.CONTROLNUM = [123]", "CONTROLNUM(000123) CONTROLNUM(124);", "rule-value-not-allowed P CONTROLNUM 19: the value \"124\" is not one of 123\n"},
    RuleCase{"pattern_held", "patterns.UNIQUEID = '^[0-9a-f]{4}$'", "UNIQUEID(0a1f);", ""},
    RuleCase{"pattern_every_item", "patterns.UNIQUEID = '^[0-9a-f]{4}$'", "UNIQUEID(0a1f) UNIQUEID(0A1F);", "rule-pattern P UNIQUEID 15: the value \"0A1F\" does not match \"^[0-9a-f]{4}$\"\n"},
    RuleCase{"range_held", "ranges.CONTROLNUM = [1, 999]", "CONTROLNUM(1) CONTROLNUM(+999);", ""},
    RuleCase{"range_below_and_above", "ranges.CONTROLNUM = [1, 999]", "CONTROLNUM(0) CONTROLNUM(1000);", "rule-out-of-range P CONTROLNUM 0: the value \"0\" is outside 1 to 999\nrule-out-of-range P CONTROLNUM 14: the value \"1000\" is outside 1 to 999\n"},
    RuleCase{"range_of_dates", "ranges.DATE = [\"2020-01-01\", \"2030-12-31\"]", "DATE(191231) DATE(200101);", "rule-out-of-range P DATE 0: the value \"191231\" is outside 2020-01-01 to 2030-12-31\n"},
    RuleCase{"range_of_times", "ranges.TIME = [\"08:00:00\", \"17:59:59\"]", "TIME(180000);", "rule-out-of-range P TIME 0: the value \"180000\" is outside 08:00:00 to 17:59:59\n"},
    RuleCase{"range_of_text", "ranges.SENDER = [\"A\", \"B\"]", "SENDER(AZ) SENDER(BA);", "rule-out-of-range P SENDER 11: the value \"BA\" is outside A to B\n"},
    RuleCase{"header_length_held", "max_header_bytes = 9", "CLASS(A);", ""},
    RuleCase{"header_too_long", "max_header_bytes = 8", "CLASS(A);", "rule-header-too-long P  8: the header is 9 bytes, longer than 8\n"},
    RuleCase{"where_governs_nothing", "where = \"SENDER == ACME\"\nrequire = [\"DATE\"]", "SENDER(GLOBEX);", ""},
    RuleCase{"where_governs", "where = \"SENDER == ACME\"\nrequire = [\"DATE\"]", "SENDER(ACME);", "rule-missing-item P DATE 12: required, and the message has none\n"},
    RuleCase{"beyond_ascii_as_written", "values.SENDER = ['M\xc3\xbcller', \"Zo\xc3\xab\", \"\xe3\x80\x80\xef\xbc\xa1\"]", "SENDER(M\xc3\xbcller) SENDER(Mueller);", "rule-value-not-allowed P SENDER 16: the value \"Mueller\" is not one of M\xc3\xbcller, Zo\xc3\xab, \xe3\x80\x80\xef\xbc\xa1\n"},
    RuleCase{"two_sets", "forbid = [\"X\"]\n[[partner]]\nname = \"Q\"\nforbid = [\"X\"]", "X(1);", "rule-forbidden-item P X 0: forbidden\nrule-forbidden-item Q X 0: forbidden\n"}),
    CaseName());
// clang-format on

TEST(Rules, NoPartnerOnlyWhenTheFileAsksForIt) {
  const std::string set = "[[partner]]\nname = \"P\"\nwhere = \"SENDER == ACME\"\n";
  EXPECT_EQ(findingsOf(set, "SENDER(X);"), "");
  EXPECT_EQ(findingsOf("require_partner = true\n" + set, "SENDER(X);"),
            "rule-no-partner   0: no rule set governs the message\n");
  EXPECT_EQ(findingsOf("require_partner = true\n" + set, "SENDER(ACME);"), "");
  EXPECT_EQ(findingsOf("", "SENDER(X);"), "");
}

TEST(Rules, APatternPastItsBoundIsAnError) {
  EXPECT_EQ(findingsOf("[[partner]]\nname = \"P\"\npatterns.NOTE = '(a|aa)*(a|aa)*c'",
                       "NOTE(" + std::string(20000, 'a') + ");"),
            "error: matching the regular expression \"(a|aa)*(a|aa)*c\" passed the bound of the "
            "regular expression library");
}

struct BadFileCase {
  const char* name;
  std::string toml;
  std::string said;
};
void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.name;
}

class BadRuleFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadRuleFile, IsRefusedWithLineAndColumn) {
  EXPECT_EQ(findingsOf(GetParam().toml, ";"),
            "refused: " + talmo::about("rules.toml") + ": " + GetParam().said);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, BadRuleFile, ::testing::Values(
    BadFileCase{"not_toml", "[[partner]\nname = \"A\"", "line 1, column 11: not TOML: Error while parsing table header: expected ']', saw '\\n'"},
    BadFileCase{"unknown_top_key", "partners = 1", "line 1, column 1: unknown key \"partners\" (the keys are require_partner and [[partner]])"},
    BadFileCase{"unknown_key", "[[partner]]\nname = \"A\"\nrequires = [\"X\"]", "line 3, column 1: unknown key \"requires\" (a partner's keys are name, where, require, forbid, values, patterns, ranges, unique and max_header_bytes)"},
    BadFileCase{"no_name", "[[partner]]\nforbid = [\"X\"]", "line 1, column 1: a partner has a name: name = \"...\""},
    BadFileCase{"where_does_not_read", "[[partner]]\nname = \"A\"\nwhere = \"CLASS = A\"", "line 3, column 9: where: unknown operator \"=\" (the operators are ==, !=, <, <=, >, >=, ~ or !~)"},
    BadFileCase{"pattern_does_not_compile", "[[partner]]\nname = \"A\"\npatterns.X = 'a['", "line 3, column 14: patterns.X: not a regular expression: Character set declaration starting with [ terminated prematurely - either no ] was found or the set had no content"},
    BadFileCase{"range_ends_of_wrong_type", "[[partner]]\nname = \"A\"\nranges.DATE = [20200101, 20301231]", "line 3, column 16: ranges.DATE: a value of \"DATE\" is a date in a string (\"2024-01-31\"), not an integer"},
    BadFileCase{"range_of_numbers_as_strings", "[[partner]]\nname = \"A\"\nranges.RECLEN = [\"1\", \"9\"]", "line 3, column 18: ranges.RECLEN: \"RECLEN\" compares as a number: give whole numbers, not a string"},
    BadFileCase{"range_reversed", "[[partner]]\nname = \"A\"\nranges.RECLEN = [9, 1]", "line 3, column 17: ranges.RECLEN: the least is more than the most"},
    BadFileCase{"range_of_one", "[[partner]]\nname = \"A\"\nranges.RECLEN = [9]", "line 3, column 17: ranges.RECLEN is [least, most]"},
    BadFileCase{"date_the_calendar_lacks", "[[partner]]\nname = \"A\"\nvalues.DATE = [\"2023-02-29\"]", "line 3, column 16: values.DATE: \"DATE\" compares as a date: \"2023-02-29\" is not a day the calendar has"},
    BadFileCase{"required_and_forbidden", "[[partner]]\nname = \"A\"\nrequire = [\"X\"]\nforbid = [\"Y\", \"X\"]", "line 4, column 10: \"X\" is both required and forbidden"},
    BadFileCase{"two_of_a_name", "[[partner]]\nname = \"A\"\n[[partner]]\nname = \"A\"", "line 4, column 8: a second partner named \"A\""},
    BadFileCase{"values_empty", "[[partner]]\nname = \"A\"\nvalues.CLASS = []", "line 3, column 16: values.CLASS is empty: it would allow no value (forbid = [\"CLASS\"] keeps the item out)"},
    BadFileCase{"special_name_required", "[[partner]]\nname = \"A\"\nrequire = [\"@class\"]", "line 3, column 12: require: \"@class\" names no item (it is one of --where's names); a rule set tests it in its where"},
    BadFileCase{"special_name_valued", "[[partner]]\nname = \"A\"\nvalues.\"@path\" = [\"x\"]", "line 3, column 18: values: \"@path\" names no item (it is one of --where's names); a rule set tests it in its where"},
    BadFileCase{"empty_name_unique", "[[partner]]\nname = \"A\"\nunique = [\"\"]", "line 3, column 11: unique: an item's name is never empty"},
    BadFileCase{"require_not_a_list", "[[partner]]\nname = \"A\"\nrequire = \"X\"", "line 3, column 11: require is a list of item names"},
    BadFileCase{"max_header_bytes_zero", "[[partner]]\nname = \"A\"\nmax_header_bytes = 0", "line 3, column 20: max_header_bytes is a whole number of bytes, 1 or more"},
    BadFileCase{"keys_nested_too_deep", "# a.b\nx = 'a.b'\n" + std::string("a") + [] { std::string k; for (int i = 0; i < 101; ++i) k += ".a"; return k; }() + " = 1", "line 3, column 202: not taken: more than 100 dots outside strings on one line (keys nested that deep are no rules)"},
    BadFileCase{"dots_in_strings_are_no_keys", "[[partner]]\nname = \"" + std::string(200, '.') + "\"\nrequire = 1", "line 3, column 11: require is a list of item names"},
    BadFileCase{"private_use_area", "[[partner]]\nname = \"\xee\x80\x80\"", "line 2, column 9: not TOML here: a character of the private-use area U+E000 to U+EBFF"},
    BadFileCase{"beyond_ascii_outside_a_string", "[[partner]]\nname = \xc3\xa9", "line 2, column 8: not TOML: Error while parsing value: could not determine value type"},
    BadFileCase{"require_partner_not_a_truth", "require_partner = \"yes\"", "line 1, column 19: require_partner is true or false"}),
    CaseName());
// clang-format on

// Unique values across many messages: each first one kept, each later one
// named with the message that had it first, also past the table's growth
// and the paths written whole only now and then.
TEST(Duplicates, NameTheFirstMessageOfEachValue) {
  talmo::Rules rules;
  ASSERT_TRUE(rules.readText("[[partner]]\nname = \"P\"\nunique = [\"N\"]\n", "rules.toml"));
  talmo::Duplicates seen;
  const int kMessages = 5000;
  for (int i = 0; i < kMessages; ++i) {
    std::vector<talmo::Finding> found;
    std::string value = std::to_string(i),
                path = "spool/f" + std::to_string(i / 100) + "/m" + std::to_string(i) + ".msg";
    // Twice in its own message: not a duplicate.
    seen.check(rules, path, {{0, value, 7}, {0, value, 20}}, found);
    ASSERT_EQ(found.size(), 0u) << i;
  }
  for (int i : {0, 31, 32, 33, 999, 4999}) {
    std::vector<talmo::Finding> found;
    seen.check(rules, "again.msg", {{0, std::to_string(i), 3}}, found);
    ASSERT_EQ(found.size(), 1u) << i;
    EXPECT_EQ(found[0].text, "the value \"" + std::to_string(i) + "\" is also in \"spool/f" +
                                 std::to_string(i / 100) + "/m" + std::to_string(i) +
                                 ".msg\" at byte 7");
    EXPECT_EQ(found[0].offset, 3u);
    EXPECT_EQ(found[0].ruleSet, "P");
    EXPECT_EQ(found[0].item, "N");
  }
  std::vector<talmo::Finding> none;
  seen.check(rules, "new.msg", {{0, "5000", 1}}, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
