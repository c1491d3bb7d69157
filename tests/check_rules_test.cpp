// talmo check's rules on trees no header read by the plug-in makes: a tree
// built by hand (as make builds one) whose written form cannot read back.
#include <gtest/gtest.h>

#include <algorithm>

#include "check_rules.h"
#include "plugin.h"

namespace {

std::vector<std::string> codesOf(const talmo::Message& m, const talmo::CheckResult& result) {
  std::vector<std::string> codes;
  talmo::checkFindings(m, result, [&](const talmo::Finding& f) {
    codes.push_back(talmo::codeName(f.code));
    // Built by hand: there are no bytes for an item to stand at.
    if (!f.item.empty()) {
      EXPECT_EQ(f.offset, std::string_view::npos) << f.text;
    }
  });
  return codes;
}

TEST(CheckRules, AHandBuiltItemThatSplitsIsSaidAndDoesNotRoundTrip) {
  talmo::Message m;
  m.parser = std::make_unique<tessplug::Parser>(talmo_test::talmoClass(), "");
  ASSERT_TRUE(m.parser->createContext());
  m.parser->addChild(m.parser->root(), "A(B", tessplug::Value::ofCharacter("1"));
  m.closed = true;
  talmo::CheckResult result = talmo::checkMessage(talmo_test::talmoClass(), m);
  EXPECT_FALSE(result.roundTrips);
  std::vector<std::string> codes = codesOf(m, result);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "item-splits"), codes.end());
  EXPECT_EQ(codes.back(), "no-round-trip");
}

TEST(CheckRules, EveryCodeIsKebabCaseAndListedOnce) {
  std::string table = talmo::codeTable();
  for (int i = 0; i < static_cast<int>(talmo::allFindingCodes().size()); ++i) {
    std::string code = talmo::codeName(static_cast<talmo::Code>(i));
    EXPECT_EQ(code.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos) << code;
    EXPECT_EQ(table.find("  " + code + " "), table.rfind("  " + code + " ")) << code;
    EXPECT_NE(table.find("  " + code + " "), std::string::npos) << code;
  }
}

}  // namespace
