// talmo check --rules end to end: partner rules on a spool, duplicates found
// across folders in the walk's order whatever -j, the lists of the valid and
// the invalid, and a rule file refused before any message is read.
#include <gtest/gtest.h>

#include "cli.h"

namespace {

using talmo_test::kWindowsBuild;

// Two rule sets, each picked by its where test on SENDER: ACME needs a CONTROLNUM and wants it
// unique across the run, and GLOBEX forbids COMMENT. Against the spool below, ACME governs
// messages 1, 2, 3 and 5 and GLOBEX governs message 4, which are the 4 and 1 that the stats test
// expects.
const char kRules[] =
    "[[partner]]\n"
    "name = \"ACME\"\n"
    "where = \"SENDER == ACME\"\n"
    "require = [\"CONTROLNUM\"]\n"
    "unique = [\"CONTROLNUM\"]\n"
    "[[partner]]\n"
    "name = \"GLOBEX\"\n"
    "where = \"SENDER == GLOBEX\"\n"
    "forbid = [\"COMMENT\"]\n";

class CliRules : public Cli {
 protected:
  // Cli::SetUp goes first because it makes dir_, which every file below is written into.
  void SetUp() override {
    Cli::SetUp();
    // Two folders; 000124 in b/ repeats 124 in a/ (the same number), and
    // GLOBEX may use ACME's numbers.
    fs::create_directories(dir_ / "spool" / "a");
    fs::create_directories(dir_ / "spool" / "b");
    file("spool/a/1.msg", "SENDER(ACME) CONTROLNUM(123);");
    file("spool/a/2.msg", "SENDER(ACME) CONTROLNUM(124);");
    // The leading zeros give this message a second warning of its own, besides the duplicate of
    // 124 from a/2.msg.
    file("spool/b/3.msg", "SENDER(ACME) CONTROLNUM(000124);");
    // This CONTROLNUM of 123 is not a duplicate of a/1.msg, because GLOBEX has no unique rule; the
    // COMMENT is both an unknown name and forbidden.
    file("spool/b/4.msg", "SENDER(GLOBEX) CONTROLNUM(123) COMMENT(x);");
    // This one lacks the CONTROLNUM that ACME requires. The finding points at byte 12, the end of
    // its one item.
    file("spool/b/5.msg", "SENDER(ACME);");
    file("rules.toml", kRules);
  }
  // make_preferred turns the '/' in name into the platform's separator, so expected paths match
  // what talmo prints on Windows too.
  std::string path(const std::string& name) {
    return (dir_ / "spool" / fs::path(name).make_preferred()).string();
  }
};

// The duplicate is reported on b/3.msg, the later file, and it names a/2.msg, the earlier one.
// Running with one job and with four must give the same bytes on both streams. Status 1 means
// warnings but no errors.
TEST_F(CliRules, FindDuplicatesAcrossFoldersTheSameOnEveryCore) {
  std::string spool = (dir_ / "spool").string(), rules = (dir_ / "rules.toml").string();
  Outcome one = talmo({"check", "-j", "1", "--quiet", "--rules", rules, spool});
  Outcome four = talmo({"check", "-j", "4", "--quiet", "--rules", rules, spool});
  EXPECT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(
      one.out,
      path("b/3.msg") +
          ": reads back the same, 2 warnings\n"
          "  warning: CONTROLNUM: \"000124\" has leading zeros, which are not written back "
          "[integer-leading-zeros, at byte 13]\n"
          "  warning: CONTROLNUM: the value \"124\" is also in \"" +
          path("a/2.msg") + "\" at byte 13 [rule-duplicate, ACME, at byte 13]\n" + path("b/4.msg") +
          ": reads back the same, 2 warnings\n"
          "  warning: COMMENT: the name is not one of the sixteen fields [unknown-name, at byte "
          "31]\n"
          "  warning: COMMENT: forbidden [rule-forbidden-item, GLOBEX, at byte 31]\n" +
          path("b/5.msg") +
          ": reads back the same, 1 warning\n"
          "  warning: CONTROLNUM: required, and the message has none [rule-missing-item, ACME, "
          "at byte 12]\n");
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.err, one.err);
  // In a JSON finding the keys appear in alphabetical order, and the rule set that raised the
  // finding is named.
  Outcome json = talmo({"check", "--json", "--rules", rules, path("b/4.msg")});
  EXPECT_NE(json.out.find("{\"code\":\"rule-forbidden-item\",\"item\":\"COMMENT\",\"offset\":31,"
                          "\"rule_set\":\"GLOBEX\",\"text\":\"forbidden\"}"),
            std::string::npos)
      << json.out;
}

// Any message with a finding goes to the invalid list, so all of b/ lands there. Each list holds
// one path per line, in walk order.
TEST_F(CliRules, ListTheValidAndTheInvalid) {
  std::string spool = (dir_ / "spool").string(), rules = (dir_ / "rules.toml").string();
  std::string valid = (dir_ / "valid.txt").string(), invalid = (dir_ / "invalid.txt").string();
  Outcome r = talmo({"check", "-j", "2", "--rules", rules, "--valid-list", valid, "--invalid-list",
                     invalid, spool});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(slurp(valid), path("a/1.msg") + "\n" + path("a/2.msg") + "\n");
  EXPECT_EQ(slurp(invalid),
            path("b/3.msg") + "\n" + path("b/4.msg") + "\n" + path("b/5.msg") + "\n");
  // -0 ends each path with a NUL instead of a newline. The list is rewritten here, not appended
  // to, so it holds only the two paths.
  Outcome nul = talmo({"check", "-0", "--rules", rules, "--valid-list", valid, spool});
  EXPECT_EQ(nul.status, 1) << nul.err;
  EXPECT_EQ(slurp(valid),
            path("a/1.msg") + std::string(1, '\0') + path("a/2.msg") + std::string(1, '\0'));
}

TEST_F(CliRules, StatsCountMessagesByRuleSetAndFindingsByCode) {
  // A rule set that governs nothing is counted as 0.
  fs::path nobody =
      file("nobody.toml", "[[partner]]\nname = \"NOBODY\"\nwhere = \"SENDER == x\"\n");
  // Two --rules files are merged. NOBODY's where matches no sender, yet it still gets a count of
  // 0.
  Outcome r = talmo({"stats", "--json", "--rules", (dir_ / "rules.toml").string(), "--rules",
                     nobody.string(), (dir_ / "spool").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"by_rule_set\":{\"ACME\":4,\"GLOBEX\":1,\"NOBODY\":0}"), std::string::npos)
      << r.out;
  // Every rule code raised in the spool appears here with a count of 1.
  EXPECT_NE(r.out.find("\"rule-duplicate\":1,\"rule-forbidden-item\":1,\"rule-missing-item\":1"),
            std::string::npos)
      << r.out;
}

TEST_F(CliRules, ABadRuleFileIsRefusedBeforeAnyMessageIsRead) {
  // The unclosed quote is inside the where expression.
  fs::path bad = file("bad.toml", "[[partner]]\nname = \"A\"\nwhere = \"SENDER == 'ACME\"\n");
  // The message named does not exist. Because only the rule error is reported, the rule file must
  // have been read first.
  Outcome r = talmo({"check", "--rules", bad.string(), (dir_ / "missing.msg").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talmo: \"" + bad.string() +
                       "\": line 3, column 9: where: the quote ' is not closed\n"
                       "    SENDER == 'ACME\n"
                       "              ^\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CliRules, ARuleFileGivenTwiceIsSaidSo) {
  fs::path rules = file("rules.toml", "[[partner]]\nname = \"A\"\n");
  // The same file spelled another way. It is only caught if talmo compares the files themselves,
  // not the text of their names.
  const std::string again = (dir_ / "." / "rules.toml").string();
  Outcome r = talmo({"stats", "--rules", rules.string(), "--rules", again, "-"}, "A(1);");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talmo: \"" + again + "\": given to --rules more than once\n");
}

}  // namespace
