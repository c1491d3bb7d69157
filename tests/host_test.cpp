// The stand-in host itself: the promises of the host interface that the
// plug-in's tests lean on.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "plugin.h"

namespace {

using namespace talmo_test;
using tessplug::Op;

// One conversion case: a UTF-8 source, the room given in units, and what cciMbsToUcs must return,
// report and leave in the target.
struct MbsCase {
  const char* name;
  std::string source;
  // The target's size in units; the converter must never write past it.
  int count;
  Text expected;  // the count units afterwards (the target starts as 0x7777)
  // The expected return value: the number of characters converted, not counting any terminator.
  int written;
  // Whether rc must come back 0.
  bool ok;
};
// Prints the case name in test output instead of the struct's bytes.
void PrintTo(const MbsCase& c, std::ostream* os) {
  *os << c.name;
}

// Value-parameterized over MbsCase, one test per conversion case.
class HostMbsToUcs : public ::testing::TestWithParam<MbsCase> {};

TEST_P(HostMbsToUcs, WritesAtMostCountUnits) {
  const MbsCase& c = GetParam();
  // Filling with 0x7777 makes any unit the converter did not write show up in the comparison.
  Text target(static_cast<size_t>(c.count), 0x7777);
  // Starting rc at -1 means a call that leaves rc untouched reads as a failure, so a success must
  // actively set it to 0.
  int rc = -1;
  // For "A" followed by a four-byte character with count 2, the surrogate pair cannot fit after
  // 'A', so only 'A' and a terminator are written and the result is 1.
  EXPECT_EQ(cciMbsToUcs(&rc, c.source.c_str(), target.data(), c.count, codePageUtf8), c.written);
  EXPECT_EQ(rc == 0, c.ok) << rc;
  EXPECT_EQ(target, c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HostMbsToUcs, ::testing::Values(
    MbsCase{"fits_with_terminator", "AB", 3, Text{'A', 'B', 0}, 2, true},
    MbsCase{"room_to_spare", "AB", 4, Text{'A', 'B', 0, 0x7777}, 2, true},
    MbsCase{"exact_fit_no_terminator", "AB", 2, Text{'A', 'B'}, 2, true},
    MbsCase{"cut", "ABCD", 2, Text{'A', 'B'}, 2, true},
    MbsCase{"two_byte_sequence", "\xc3\xa9", 2, Text{0xE9, 0}, 1, true},
    MbsCase{"invalid_byte", "\xff", 2, Text{0xFFFD, 0}, 1, false},
    MbsCase{"cut_before_a_surrogate_pair", "A\xf0\x9f\x98\x80", 2, Text{'A', 0}, 1, true}),
    CaseName());
// clang-format on

TEST(HostConverters, UnknownCodePageFails) {
  CciChar units[4];
  char bytes[4];
  int rc = 0;
  // A code page other than codePageUtf8 must set rc nonzero; the units written are not checked.
  cciMbsToUcs(&rc, "A", units, 4, 437);
  EXPECT_NE(rc, 0);
  // Reset so the second conversion's failure is judged on its own.
  rc = 0;
  const CciChar text[] = {'A', 0};
  cciUcsToMbs(&rc, text, bytes, 4, 1252);
  EXPECT_NE(rc, 0);
}

TEST(HostConverters, UcsToMbsWritesWholeCharactersOnly) {
  const CciChar text[] = {'A', 0x20AC, 0};
  char bytes[4] = {9, 9, 9, 9};
  int rc = -1;
  // Three bytes hold 'A' but not also the three bytes of U+20AC, so only 'A' is written and the
  // result is 1; the character is not cut partway.
  EXPECT_EQ(cciUcsToMbs(&rc, text, bytes, 3, codePageUtf8), 1);
  EXPECT_EQ(bytes[0], 'A');
  char whole[8];
  // With 8 bytes both characters fit, 1 + 3 = 4, and a terminator follows, which EXPECT_STREQ
  // needs since whole starts uninitialised.
  EXPECT_EQ(cciUcsToMbs(&rc, text, whole, 8, codePageUtf8), 4);
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(whole, "A\xe2\x82\xac");
}

TEST(HostOperations, NullHandlesFailWithoutCrash) {
  int rc = 0;
  // A null element gives a null result and a nonzero rc; rc is reset between calls so each failure
  // is seen separately.
  EXPECT_EQ(cpiFirstChild(&rc, nullptr), nullptr);
  EXPECT_NE(rc, 0);
  rc = 0;
  EXPECT_EQ(cpiBufferByte(&rc, nullptr, 0), 0);
  EXPECT_NE(rc, 0);
  rc = 0;
  cpiAddAsLastChild(&rc, nullptr, nullptr);
  EXPECT_NE(rc, 0);
}

TEST(HostOperations, SuccessSetsZero) {
  tessplug::Parser parser(talmoClass(), "AB");
  int rc = -1;
  // rc starts at -1 to show that a successful call writes 0 rather than leaving rc alone.
  EXPECT_EQ(cpiBufferByte(&rc, parser.handle(), 1), 'B');
  EXPECT_EQ(rc, 0);
  rc = -1;
  // Offset 2 is one past the end of "AB": the result is 0 and rc is nonzero.
  EXPECT_EQ(cpiBufferByte(&rc, parser.handle(), 2), 0);
  EXPECT_NE(rc, 0);
}

TEST(HostOperations, ElementJoinsOneParentOnly) {
  tessplug::Parser parser(talmoClass(), "");
  int rc = 0;
  CciElement* child = cpiCreateElement(&rc, parser.handle());
  CciElement* root = tessplug::handle(parser.root());
  cpiAddAsLastChild(&rc, root, child);
  EXPECT_EQ(rc, 0);
  // Adding the same child a second time fails, because it already has a parent.
  cpiAddAsLastChild(&rc, root, child);
  EXPECT_NE(rc, 0);
  // Putting the root under its own child fails, so no cycle can form.
  cpiAddAsLastChild(&rc, child, root);
  EXPECT_NE(rc, 0);
  // Only the first add took effect.
  EXPECT_EQ(tessplug::snapshot(parser.root()).children.size(), 1u);
}

TEST(HostOperations, CharacterValueTooSmallReportsTwentyTwo) {
  tessplug::Parser parser(talmoClass(), "");
  tessplug::Element* e = parser.addChild(parser.root(), "A", tessplug::Value::ofCharacter("abcd"));
  CciChar buffer[4] = {9, 9, 9, 9};
  int rc = 0;
  // "abcd" plus its terminator needs 5 units, so 4 is too small: rc is rcBufferTooSmall.
  cpiElementCharacterValue(&rc, tessplug::handle(e), buffer, 4);
  EXPECT_EQ(rc, rcBufferTooSmall);
  // On a too-small buffer nothing is written; all four 9s remain.
  EXPECT_EQ(Text(buffer, 4), (Text{9, 9, 9, 9}));
  CciChar room[5];
  // Five units are enough: the call returns the length 4, without the terminator.
  EXPECT_EQ(cpiElementCharacterValue(&rc, tessplug::handle(e), room, 5), 4);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Text(room), T("abcd"));
}

TEST(HostFaults, NthCallOnwardAndCodeOnly) {
  tessplug::Parser parser(talmoClass(), "ABC");
  // Each fault is {operation, call number, whether it also fails every later call, code, mode}.
  // The BufferByte plan fails only its second call; the BufferSize plan fails from the first call
  // on.
  tessplug::setFaults({{Op::BufferByte, 2, false, 7}, {Op::BufferSize, 1, true, 9}});
  int rc = 0;
  EXPECT_EQ(cpiBufferByte(&rc, parser.handle(), 0), 'A');
  EXPECT_EQ(rc, 0);
  // The failed call returns 0 and reports the plan's code 7; the next call succeeds again.
  EXPECT_EQ(cpiBufferByte(&rc, parser.handle(), 1), 0);
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(cpiBufferByte(&rc, parser.handle(), 2), 'C');
  EXPECT_EQ(rc, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cpiBufferSize(&rc, parser.handle()), 0);
    EXPECT_EQ(rc, 9);
  }
  // setFaults restarts the call count, so this plan's first call is the next BufferSize call;
  // callCount below reads 1 even though BufferSize was called three times above.
  tessplug::setFaults({{Op::BufferSize, 1, false, 5, tessplug::FaultMode::CodeOnly}});
  // CodeOnly still does the work and returns the real size 3, but reports code 5.
  EXPECT_EQ(cpiBufferSize(&rc, parser.handle()), 3);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(tessplug::callCount(Op::BufferSize), 1);
  tessplug::clearFaults();
}

// ---- Running out of memory ----

long long numberOf(const void* handle) {
  // Turns a handle into a number so every MemoryCase can check its result against 0 the same way.
  return static_cast<long long>(reinterpret_cast<intptr_t>(handle));
}

struct MemoryCase {
  const char* name;
  Op op;
  // The call on a parser over "AB" whose root has one child, A = "abc"; its
  // result as a number.
  long long (*call)(tessplug::Parser& parser, CciElement* child, int* rc);
};
void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

class HostOutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

// A call that runs out of memory fails as any failed call does, changes
// nothing, reports rcFailure whatever code the plan gives, and is counted
// once on the calling thread.
TEST_P(HostOutOfMemory, FailsChangingNothingAndIsCounted) {
  // Each case runs its call once, with that call planned to run out of memory.
  const MemoryCase& c = GetParam();
  tessplug::Parser parser(talmoClass(), "AB");
  tessplug::Element* child =
      parser.addChild(parser.root(), "A", tessplug::Value::ofCharacter("abc"));
  const size_t before = tessplug::memoryFailures();
  // The plan's code is 7, yet rc must come back as rcFailure, so running out of memory overrides
  // the planned code.
  tessplug::setFaults({{c.op, 1, false, 7, tessplug::FaultMode::OutOfMemory}});
  int rc = -1;
  // Every case must yield 0; the name and character_value cases add b[0] to the length, so the sum
  // is 0 only if nothing was written into the zeroed buffer.
  EXPECT_EQ(c.call(parser, tessplug::handle(child), &rc), 0);
  tessplug::clearFaults();
  EXPECT_EQ(rc, rcFailure);
  // The count is read as a difference from its value before the call, so only this one failure is
  // counted.
  EXPECT_EQ(tessplug::memoryFailures() - before, 1u);
  // The tree still reads as before: the failed rename, set value or add left no trace.
  EXPECT_EQ(describe(tessplug::snapshot(parser.root())),
            "\"TALMO\"\n  \"A\" namevalue = character \"abc\"\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HostOutOfMemory, ::testing::Values(
    MemoryCase{"buffer_byte", Op::BufferByte, [](tessplug::Parser& p, CciElement*, int* rc) { return static_cast<long long>(cpiBufferByte(rc, p.handle(), 0)); }},
    MemoryCase{"create_element", Op::CreateElement, [](tessplug::Parser& p, CciElement*, int* rc) { return numberOf(cpiCreateElement(rc, p.handle())); }},
    MemoryCase{"first_child", Op::FirstChild, [](tessplug::Parser& p, CciElement*, int* rc) { return numberOf(cpiFirstChild(rc, tessplug::handle(p.root()))); }},
    MemoryCase{"add_as_last_child", Op::AddAsLastChild, [](tessplug::Parser& p, CciElement*, int* rc) { cpiAddAsLastChild(rc, tessplug::handle(p.root()), tessplug::handle(p.newElement())); return 0LL; }},
    MemoryCase{"set_name", Op::SetElementName, [](tessplug::Parser&, CciElement* e, int* rc) { cpiSetElementName(rc, e, T("A NEW NAME").c_str()); return 0LL; }},
    MemoryCase{"set_character_value", Op::SetElementCharacterValue, [](tessplug::Parser&, CciElement* e, int* rc) { cpiSetElementCharacterValue(rc, e, T("xyz").c_str(), 3); return 0LL; }},
    MemoryCase{"set_integer_value", Op::SetElementIntegerValue, [](tessplug::Parser&, CciElement* e, int* rc) { cpiSetElementIntegerValue(rc, e, 5); return 0LL; }},
    MemoryCase{"name", Op::ElementName, [](tessplug::Parser&, CciElement* e, int* rc) { CciChar b[8] = {}; return static_cast<long long>(cpiElementName(rc, e, b, 8) + b[0]); }},
    MemoryCase{"character_value", Op::ElementCharacterValue, [](tessplug::Parser&, CciElement* e, int* rc) { CciChar b[8] = {}; return static_cast<long long>(cpiElementCharacterValue(rc, e, b, 8) + b[0]); }},
    MemoryCase{"mbs_to_ucs", Op::MbsToUcs, [](tessplug::Parser&, CciElement*, int* rc) { CciChar b[8] = {}; return static_cast<long long>(cciMbsToUcs(rc, "abc", b, 8, codePageUtf8) + b[0]); }}),
    CaseName());
// clang-format on

// Failures for other reasons are no memory failures.
TEST(HostOutOfMemoryCount, CountsNoOtherFailure) {
  tessplug::Parser parser(talmoClass(), "AB");
  tessplug::Element* child =
      parser.addChild(parser.root(), "A", tessplug::Value::ofCharacter("abc"));
  const size_t before = tessplug::memoryFailures();
  int rc = 0;
  // A null handle fails with rcFailure but is not an out-of-memory failure.
  EXPECT_EQ(cpiFirstChild(&rc, nullptr), nullptr);
  EXPECT_EQ(rc, rcFailure);
  CciChar small[2];
  cpiElementCharacterValue(&rc, tessplug::handle(child), small, 2);
  EXPECT_EQ(rc, rcBufferTooSmall);
  tessplug::setFaults({{Op::BufferSize, 1, false, rcFailure, tessplug::FaultMode::Fail},
                       {Op::BufferByte, 1, false, rcFailure, tessplug::FaultMode::CodeOnly}});
  // An injected Fail reports rcFailure without counting as running out of memory.
  EXPECT_EQ(cpiBufferSize(&rc, parser.handle()), 0);
  EXPECT_EQ(rc, rcFailure);
  // CodeOnly still returns the real byte 'A'.
  EXPECT_EQ(cpiBufferByte(&rc, parser.handle(), 0), 'A');
  EXPECT_EQ(rc, rcFailure);
  tessplug::clearFaults();
  // None of the four failures above changed the memory-failure count.
  EXPECT_EQ(tessplug::memoryFailures(), before);
}

// Each thread counts its own: a thread whose calls run out of memory three
// times counts three, and the thread that started it none.
TEST(HostOutOfMemoryCount, BelongsToTheCallingThread) {
  tessplug::Parser parser(talmoClass(), "AB");
  // The main thread's count, taken before the other thread starts, so the check below can show the
  // thread left it alone.
  const size_t before = tessplug::memoryFailures();
  size_t counted = 0;
  std::thread other([&] {
    // With the third field true, the plan fails the second BufferSize call and every one after it,
    // so three of the four calls below run out of memory.
    tessplug::setFaults({{Op::BufferSize, 2, true, rcFailure, tessplug::FaultMode::OutOfMemory}});
    int rc = 0;
    for (int i = 0; i < 4; ++i) cpiBufferSize(&rc, parser.handle());
    // Read inside the thread, before it ends, so the value is that thread's own count.
    counted = tessplug::memoryFailures();
    tessplug::clearFaults();
  });
  other.join();
  EXPECT_EQ(counted, 3u);
  // The main thread's count is unchanged by the other thread's three failures.
  EXPECT_EQ(tessplug::memoryFailures(), before);
}

}  // namespace
