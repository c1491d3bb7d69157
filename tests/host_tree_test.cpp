// The stand-in host's trees as its operations and host.h build and read
// them: values of every type kept and handed back whole, each name kept once
// a parser, and trees larger than one block of elements, texts or names.
#include <gtest/gtest.h>

#include <climits>

#include "plugin.h"

namespace {

using namespace talmo_test;
using tessplug::Element;
using tessplug::Value;

// ---- Values ----

struct ValueCase {
  const char* name;
  Value value;
  std::string described;  // describe() of the value read back
};
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

class HostValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(HostValue, IsReadBackWhole) {
  const ValueCase& c = GetParam();
  tessplug::Parser parser(talmoClass(), "");
  // Before and after, values that take room beside the element's record.
  parser.addChild(parser.root(), "A", Value::ofCharacter("before"));
  Element* e = parser.addChild(parser.root(), "V", c.value);
  parser.addChild(parser.root(), "Z", Value::ofBinary({9, 8, 7}));
  EXPECT_EQ(describe(tessplug::valueOf(e)), c.described);
  EXPECT_EQ(tessplug::valueOf(e), c.value);
  std::vector<Element*> items = tessplug::children(parser.root());
  EXPECT_EQ(describe(tessplug::valueOf(items.front())), "character \"before\"");
  EXPECT_EQ(tessplug::valueOf(items.back()).binary, (std::vector<unsigned char>{9, 8, 7}));
}

const std::string kLongText = lettersFrom('a', 1100);  // longer than a short text

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HostValue, ::testing::Values(
    ValueCase{"none", Value(), "none"},
    ValueCase{"boolean_true", Value::ofBoolean(true), "boolean 1"},
    ValueCase{"boolean_any_word", Value::ofBooleanWord(0x100), "boolean 256"},
    ValueCase{"integer_lowest", Value::ofInteger(LLONG_MIN), "integer -9223372036854775808"},
    ValueCase{"integer_highest", Value::ofInteger(LLONG_MAX), "integer 9223372036854775807"},
    ValueCase{"real", Value::ofReal(-1234.125), "real -1234.125"},
    ValueCase{"decimal", Value::ofDecimal("12.50"), "decimal 12.50"},
    ValueCase{"decimal_empty", Value::ofDecimal(""), "decimal "},
    ValueCase{"character_empty", Value::ofCharacter(""), "character \"\""},
    ValueCase{"character_one_unit", Value::ofCharacter("x"), "character \"x\""},
    ValueCase{"character_surrogate_pair", Value::ofCharacter("a\xf0\x9f\x98\x80z"), "character \"a\xf0\x9f\x98\x80z\""},
    ValueCase{"character_long", Value::ofCharacter(kLongText), "character \"" + kLongText + "\""},
    ValueCase{"time", Value::ofTime(23, 59, 59.5f), "time 23:59:59.5"},
    ValueCase{"time_second_type", Value::ofTime(-1, 0, 0.0f, valueTypeTime2), "time2 -1:00:0"},
    ValueCase{"date", Value::ofDate(2002, 3, 15), "date 2002-03-15"},
    ValueCase{"timestamp", Value::ofTimestamp(), "timestamp"},
    ValueCase{"timestamp_second_type", Value::ofTimestamp(valueTypeTimestamp2), "timestamp"},
    ValueCase{"binary_empty", Value::ofBinary({}), "binary 0 bytes"},
    ValueCase{"binary_odd_count", Value::ofBinary({0xFF, 0, 0x80}), "binary 3 bytes"},
    ValueCase{"binary_second_type", Value::ofBinary({1, 2}, valueTypeBinary2), "binary 2 bytes"},
    ValueCase{"code_without_name", Value::ofCode(11), "type 11"},
    ValueCase{"code_negative", Value::ofCode(-1), "type -1"}),
    CaseName());
// clang-format on

// Values set through the operations, read back through them, each text in
// turn a letter further on: short texts fill several blocks, and long
// ones, which take blocks of their own, come between them.
TEST(HostValues, ManyTextsReadBackWhole) {
  tessplug::Parser parser(talmoClass(), "");
  int rc = 0;
  std::vector<std::string> texts;
  std::vector<CciElement*> elements;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(lettersFrom(static_cast<char>('A' + i % 26), i % 100 == 0 ? 2000 + i : i % 9));
    Text text = T(texts.back());
    CciElement* e = cpiCreateElement(&rc, parser.handle());
    cpiSetElementCharacterValue(&rc, e, text.data(), static_cast<int>(text.size()));
    ASSERT_EQ(rc, 0);
    elements.push_back(e);
  }
  Text buffer(6000, 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    int n = cpiElementCharacterValue(&rc, elements[i], buffer.data(), 6000);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(U(buffer.substr(0, static_cast<size_t>(n))), texts[i]) << "element " << i;
  }
}

TEST(HostValues, SetAgainReplacesTheValue) {
  tessplug::Parser parser(talmoClass(), "");
  Element* e = parser.addChild(parser.root(), "V", Value::ofCharacter("first"));
  int rc = 0;
  const Text second = T("second, longer");
  cpiSetElementCharacterValue(&rc, tessplug::handle(e), second.data(), 14);
  EXPECT_EQ(describe(tessplug::valueOf(e)), "character \"second, longer\"");
  cpiSetElementIntegerValue(&rc, tessplug::handle(e), 7);
  EXPECT_EQ(describe(tessplug::valueOf(e)), "integer 7");
  parser.setValue(e, Value::ofCharacter("third"));
  EXPECT_EQ(describe(tessplug::valueOf(e)), "character \"third\"");
}

// ---- Names ----

TEST(HostNames, KeptOnceAParser) {
  tessplug::Parser parser(talmoClass(), "");
  Element* a = parser.addChild(parser.root(), "SENDER", Value());
  Element* b = parser.addChild(parser.root(), "SENDER", Value());
  int rc = 0;
  const Text sender = T("SENDER");
  Element* c = parser.newElement();
  cpiSetElementName(&rc, tessplug::handle(c), sender.c_str());
  EXPECT_EQ(tessplug::nameOf(a), sender);
  EXPECT_EQ(tessplug::nameOf(a).data(), tessplug::nameOf(b).data());
  EXPECT_EQ(tessplug::nameOf(a).data(), tessplug::nameOf(c).data());
  tessplug::Parser other(talmoClass(), "");
  Element* d = other.addChild(other.root(), "SENDER", Value());
  EXPECT_NE(tessplug::nameOf(a).data(), tessplug::nameOf(d).data());
}

TEST(HostNames, RenamingOneLeavesTheOthersAndEarlierViews) {
  tessplug::Parser parser(talmoClass(), "");
  Element* a = parser.addChild(parser.root(), "SENDER", Value());
  Element* b = parser.addChild(parser.root(), "SENDER", Value());
  tessplug::TextView before = tessplug::nameOf(a);
  int rc = 0;
  const Text receiver = T("RECEIVER");
  cpiSetElementName(&rc, tessplug::handle(a), receiver.c_str());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(tessplug::toUtf8(tessplug::nameOf(a)), "RECEIVER");
  EXPECT_EQ(tessplug::toUtf8(tessplug::nameOf(b)), "SENDER");
  EXPECT_EQ(tessplug::toUtf8(before), "SENDER");
  const Text empty;
  cpiSetElementName(&rc, tessplug::handle(b), empty.c_str());
  EXPECT_EQ(rc, 0);
  CciChar buffer[2] = {9, 9};
  EXPECT_EQ(cpiElementName(&rc, tessplug::handle(b), buffer, 2), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(describe(tessplug::snapshot(parser.root())),
            "\"TALMO\"\n  \"RECEIVER\" namevalue\n  \"\" namevalue\n");
}

// Names that share their first units, and many more names than the first
// table and the first block of texts hold: each read back as given, and the
// same name given again is the same kept text.
TEST(HostNames, ManyNamesEachKeptAsGiven) {
  tessplug::Parser parser(talmoClass(), "");
  std::vector<std::string> names = {"A", "AB", "ABC", "B", "BA"};
  for (int i = 0; i < 6000; ++i) names.push_back("N" + std::to_string(i) + lettersFrom('a', i % 7));
  std::vector<Element*> first, again;
  for (const std::string& name : names) first.push_back(parser.addChild(parser.root(), name, {}));
  for (const std::string& name : names) again.push_back(parser.addChild(parser.root(), name, {}));
  int rc = 0;
  CciChar buffer[32];
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(tessplug::toUtf8(tessplug::nameOf(first[i])), names[i]);
    ASSERT_EQ(tessplug::nameOf(first[i]).data(), tessplug::nameOf(again[i]).data()) << names[i];
    int n = cpiElementName(&rc, tessplug::handle(again[i]), buffer, 32);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(U(Text(buffer, static_cast<size_t>(n))), names[i]);
  }
}

// ---- Elements ----

// More children than a block of elements holds, linked in order, each
// knowing its parent.
TEST(HostElements, ManyChildrenLinkedInOrder) {
  tessplug::Parser parser(talmoClass(), "");
  int rc = 0;
  CciElement* root = tessplug::handle(parser.root());
  std::vector<CciElement*> made;
  for (int i = 0; i < 2500; ++i) {
    CciElement* e = cpiCreateElement(&rc, parser.handle());
    cpiSetElementIntegerValue(&rc, e, i);
    cpiAddAsLastChild(&rc, root, e);
    ASSERT_EQ(rc, 0);
    made.push_back(e);
  }
  std::vector<CciElement*> walked;
  for (CciElement* e = cpiFirstChild(&rc, root); e; e = cpiNextSibling(&rc, e)) {
    ASSERT_EQ(cpiParent(&rc, e), root);
    ASSERT_EQ(cpiElementIntegerValue(&rc, e), static_cast<long long>(walked.size()));
    walked.push_back(e);
  }
  EXPECT_EQ(walked, made);
  EXPECT_EQ(cpiFirstChild(&rc, made.back()), nullptr);
  EXPECT_EQ(rc, 0);
}

struct DetachCase {
  const char* name;
  std::vector<size_t> detached;  // children of A B C, by position
  std::string tree;              // describe() of the root afterwards
  std::string rejoined;          // the names in order once they join again
};
void PrintTo(const DetachCase& c, std::ostream* os) {
  *os << c.name;
}

class HostDetach : public ::testing::TestWithParam<DetachCase> {};

// Detached children leave the others linked in order, and can join a parent
// again, last.
TEST_P(HostDetach, LeavesTheOthersInOrder) {
  tessplug::Parser parser(talmoClass(), "");
  std::vector<Element*> children;
  for (const char* name : {"A", "B", "C"}) {
    children.push_back(parser.addChild(parser.root(), name, Value::ofInteger(1)));
  }
  for (size_t i : GetParam().detached) parser.detach(children[i]);
  std::string tree = describe(tessplug::snapshot(parser.root()));
  int rc = 0;
  for (size_t i : GetParam().detached) {
    EXPECT_EQ(cpiParent(&rc, tessplug::handle(children[i])), nullptr);
    cpiAddAsLastChild(&rc, tessplug::handle(parser.root()), tessplug::handle(children[i]));
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(tree, GetParam().tree);
  std::string order;
  for (const Element* e : tessplug::children(parser.root())) {
    order += tessplug::toUtf8(tessplug::nameOf(e));
  }
  EXPECT_EQ(order, GetParam().rejoined);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HostDetach, ::testing::Values(
    DetachCase{"first", {0}, "\"TALMO\"\n  \"B\" namevalue = integer 1\n  \"C\" namevalue = integer 1\n", "BCA"},
    DetachCase{"middle", {1}, "\"TALMO\"\n  \"A\" namevalue = integer 1\n  \"C\" namevalue = integer 1\n", "ACB"},
    DetachCase{"last", {2}, "\"TALMO\"\n  \"A\" namevalue = integer 1\n  \"B\" namevalue = integer 1\n", "ABC"},
    DetachCase{"first_then_last", {0, 2}, "\"TALMO\"\n  \"B\" namevalue = integer 1\n", "BAC"},
    DetachCase{"all", {1, 0, 2}, "\"TALMO\"\n", "BAC"}),
    CaseName());
// clang-format on

TEST(HostElements, JoinOnlyAParentOfTheirOwnParser) {
  tessplug::Parser one(talmoClass(), "");
  tessplug::Parser two(talmoClass(), "");
  int rc = 0;
  CciElement* e = cpiCreateElement(&rc, one.handle());
  cpiAddAsLastChild(&rc, tessplug::handle(two.root()), e);
  EXPECT_EQ(rc, rcFailure);
  EXPECT_EQ(describe(tessplug::snapshot(two.root())), "\"TALMO\"\n");
  cpiAddAsLastChild(&rc, tessplug::handle(one.root()), e);
  EXPECT_EQ(rc, 0);
}

// A reset parser starts again from a fresh root, every name, value and
// element made before it gone, and builds as before, past the first block
// of each kind.
TEST(HostElements, ResetStartsAFreshTree) {
  tessplug::Parser parser(talmoClass(), "");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    parser.reset();
    EXPECT_EQ(describe(tessplug::snapshot(parser.root())), "\"TALMO\"\n");
    for (int i = 0; i < 1500; ++i) {
      parser.addChild(parser.root(), "N" + std::to_string(i % 700),
                      Value::ofCharacter(lettersFrom('a', i % 40)));
    }
    std::vector<Element*> items = tessplug::children(parser.root());
    ASSERT_EQ(items.size(), 1500u);
    for (int i = 0; i < 1500; ++i) {
      ASSERT_EQ(tessplug::toUtf8(tessplug::nameOf(items[i])), "N" + std::to_string(i % 700));
      ASSERT_EQ(tessplug::valueOf(items[i]), Value::ofCharacter(lettersFrom('a', i % 40)));
    }
  }
}

}  // namespace
