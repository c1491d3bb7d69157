// talmo choosing and extracting, end to end: --where on the commands that
// walk (its mistakes refused before any file is read), list's paths for
// xargs, fields' columns as TSV and CSV, and paths read from a list.
#include <gtest/gtest.h>

#include "cli.h"

namespace {

using talmo_test::CaseName;
using talmo_test::kWindowsBuild;

// ---- A bad expression ----

struct BadWhereCase {
  const char* name;
  std::string expression;
  std::string said;  // all of standard error
};
void PrintTo(const BadWhereCase& c, std::ostream* os) {
  *os << c.name;
}

class CliBadWhere : public Cli, public ::testing::WithParamInterface<BadWhereCase> {};

TEST_P(CliBadWhere, IsRefusedWithACaretBeforeAnyFileIsRead) {
  // The file does not exist: reading it would be said too.
  Outcome r = talmo({"check", "--where", GetParam().expression, (dir_ / "none.msg").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, GetParam().said);
  EXPECT_EQ(r.out, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Expressions, CliBadWhere, ::testing::Values(
    BadWhereCase{"unclosed_quote", "SENDER == 'ACME", "talmo: --where: the quote ' is not closed\n    SENDER == 'ACME\n              ^\n"},
    BadWhereCase{"missing_value", "CLASS == ", "talmo: --where: expected a value after \"==\"\n    CLASS == \n             ^\n"},
    BadWhereCase{"unknown_operator", "CLASS => A", "talmo: --where: unknown operator \"=>\" (the operators are ==, !=, <, <=, >, >=, ~ or !~)\n    CLASS => A\n          ^\n"},
    BadWhereCase{"unbalanced_parenthesis", "(CLASS == A or B", "talmo: --where: expected \")\" to close the \"(\" at column 1\n    (CLASS == A or B\n                    ^\n"},
    BadWhereCase{"invalid_pattern", "SENDER ~ 'a(b'", "talmo: --where: not a regular expression: Unmatched marking parenthesis ( or \\(\n    SENDER ~ 'a(b'\n                 ^\n"},
    BadWhereCase{"misspelt_special_name", "@warnings == x", "talmo: --where: unknown name \"@warnings\": the names that are not items are @class, @path, @header_bytes, @body_bytes, @closed and @warning (quote an item's name that begins with \"@\")\n    @warnings == x\n    ^\n"},
    BadWhereCase{"caret_after_an_escape", "A == '\x1b' or", "talmo: --where: expected a name, \"not\" or \"(\" at the end\n    A == '\\x1b' or\n                  ^\n"}),
    CaseName());
// clang-format on

// A pattern that never ends on one message's value: that message is an
// error, named, and the walk goes on.
TEST_F(Cli, WhereMatchPastTheBoundIsAnErrorForThatMessage) {
  fs::create_directory(dir_ / "spool");
  file("spool/a.msg", "NOTE(" + std::string(20000, 'a') + ");");
  file("spool/b.msg", "NOTE(ac);");
  Outcome r = talmo({"list", "--where", "NOTE ~ '(a|aa)*(a|aa)*c'", (dir_ / "spool").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, (dir_ / "spool" / "b.msg").string() + "\n");
  EXPECT_EQ(r.err, "talmo: \"" + (dir_ / "spool" / "a.msg").string() +
                       "\": matching the regular expression \"(a|aa)*(a|aa)*c\" passed the bound "
                       "of the regular expression library\n");
}

// ---- Summaries say what was read and what matched ----

TEST_F(Cli, SummariesSayReadAndMatched) {
  fs::create_directory(dir_ / "spool");
  file("spool/a.msg", "CLASS(NEXT) CONTROLNUM(007);");
  file("spool/b.msg", "CLASS(NEXT);");
  file("spool/c.msg", "CLASS(OTHER);");
  const std::string spool = (dir_ / "spool").string();
  Outcome text = talmo({"check", "--where", "CLASS == NEXT", spool});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err,
            "talmo: 3 messages read, 2 matched: 1 clean, 1 with warnings, 0 with errors\n");
  Outcome json = talmo({"check", "--json", "--where", "CLASS == NEXT", spool});
  EXPECT_EQ(
      json.out.substr(json.out.rfind("{\"summary\"")),
      "{\"summary\":{\"clean\":1,\"errors\":0,\"matched\":2,\"messages\":3,\"warnings\":1}}\n");
  Outcome stats = talmo({"stats", "--json", "--where", "CLASS == NEXT", spool});
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_NE(stats.out.find("\"matched\":2,\"messages\":3,"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("\"by_class\":{\"NEXT\":2}"), std::string::npos) << stats.out;
}

// ---- list ----

struct ListCase {
  const char* name;
  Args args;  // SPOOL stands for the folder
  int status;
  std::string out;  // SPOOL/ stands for the folder's path
};
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class CliList : public Cli, public ::testing::WithParamInterface<ListCase> {};

TEST_P(CliList, GivesMatchingPathsAndGrepsStatus) {
  fs::create_directory(dir_ / "spool");
  file("spool/a.msg", "SENDER(ACME) CONTROLNUM(4711);");
  file("spool/b.msg", "SENDER(GLOBEX) CONTROLNUM(4711);");
  file("spool/c.msg", "SENDER(ACME) CONTROLNUM(4712);");
  Args args = GetParam().args;
  std::string spool = (dir_ / "spool").string();
  for (std::string& a : args) {
    if (a == "SPOOL") a = spool;
    if (a == "MISSING") a = (dir_ / "missing.msg").string();
  }
  Outcome r = talmo(args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  std::string expected = GetParam().out;
  for (size_t at; (at = expected.find("SPOOL/")) != std::string::npos;) {
    expected.replace(at, 6, (dir_ / "spool").string() + (kWindowsBuild ? "\\" : "/"));
  }
  EXPECT_EQ(r.out, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statuses, CliList, ::testing::Values(
    ListCase{"every_message", {"list", "SPOOL"}, 0, "SPOOL/a.msg\nSPOOL/b.msg\nSPOOL/c.msg\n"},
    ListCase{"partner_and_number", {"list", "--where", "SENDER == ACME and CONTROLNUM == 4711", "SPOOL"}, 0, "SPOOL/a.msg\n"},
    ListCase{"nul_ended", {"list", "-0", "--where", "SENDER == ACME", "SPOOL"}, 0, std::string("SPOOL/a.msg\0SPOOL/c.msg\0", 24)},
    ListCase{"nothing_matched", {"list", "--where", "SENDER == INITECH", "SPOOL"}, 1, ""},
    ListCase{"an_error", {"list", "--where", "SENDER == ACME", "SPOOL", "MISSING"}, 2, "SPOOL/a.msg\nSPOOL/c.msg\n"}),
    CaseName());
// clang-format on

// Into a pipe with -0, names go as their bytes, so that xargs -0 finds
// the files, spaces and line breaks in their names included; one a line
// cannot hold a line break, and says so.
TEST_F(Cli, ListWithNulsFeedsXargs) {
  if (kWindowsBuild) GTEST_SKIP() << "no xargs, and no line breaks in Windows file names";
  if (talmo_test::kEmulated) GTEST_SKIP() << "xargs is the build machine's program";
  fs::create_directory(dir_ / "spool");
  file("spool/a b.msg", "CLASS(A);1");
  file("spool/new\nline.msg", "CLASS(A);2");
  file("spool/other.msg", "CLASS(B);3");
  Outcome listed = talmo({"list", "-0", "--where", "CLASS == A", (dir_ / "spool").string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  spit(dir_ / "list", listed.out);
  int status = talmo_test::runProgram("/usr/bin/xargs", {"-0", "cat"}, dir_ / "list",
                                      dir_ / "catted", dir_ / "xargs-err");
  EXPECT_EQ(status, 0) << slurp(dir_ / "xargs-err");
  EXPECT_EQ(slurp(dir_ / "catted"), "CLASS(A);1CLASS(A);2");

  Outcome lines = talmo({"list", "--where", "CLASS == A", (dir_ / "spool").string()});
  EXPECT_EQ(lines.status, 2);
  EXPECT_EQ(lines.out, (dir_ / "spool" / "a b.msg").string() + "\n");
  EXPECT_EQ(lines.err, "talmo: \"" + (dir_ / "spool").string() +
                           "/new\\nline.msg\": the path holds a line break; -0 lists it whole\n");
}

// ---- fields ----

struct FieldsCase {
  const char* name;
  Args args;  // before the message, read from standard input
  std::string out;
  std::string windowsOut = "";  // where the Windows build gives another
};
void PrintTo(const FieldsCase& c, std::ostream* os) {
  *os << c.name;
}

class CliFields : public Cli, public ::testing::WithParamInterface<FieldsCase> {};

TEST_P(CliFields, GiveTheseExactBytes) {
  Args args = GetParam().args;
  args.insert(args.begin(), "fields");
  args.push_back("-");
  Outcome r = talmo(args,
                    "SENDER(a,b\"c\td\ne\\f) CLASS(A) CLASS(B;C) CONTROLNUM(007) NOTE(x\xff\xfey) "
                    "DATE(240131);body");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kWindowsBuild && !GetParam().windowsOut.empty() ? GetParam().windowsOut
                                                                   : GetParam().out);
}

// The Windows build reads each byte as a character of its own, so a byte
// that is not UTF-8 comes back as two: the raw column is the same there,
// and such a header does not read back the same once written.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Columns, CliFields, ::testing::Values(
    FieldsCase{"tsv", {"-e", "SENDER", "-e", "CONTROLNUM", "-e", "DATE", "-e", "MISSING"}, "-\ta,b\"c\\td\\ne\\\\f\t7\t2024-01-31\t\n"},
    FieldsCase{"tsv_raw_not_utf8", {"--raw", "-e", "NOTE", "-e", "CONTROLNUM"}, "-\tx\xff\xfey\t007\n"},
    FieldsCase{"csv", {"--csv", "-e", "SENDER", "-e", "CONTROLNUM"}, "-,\"a,b\"\"c\td\ne\\f\",7\r\n"},
    FieldsCase{"csv_header", {"--csv", "--header", "-e", "CLASS", "-e", "@class", "-e", "@body_bytes"}, "path,CLASS,@class,@body_bytes\r\n-,A,B;C,4\r\n"},
    FieldsCase{"first", {"-e", "CLASS"}, "-\tA\n"},
    FieldsCase{"last", {"--occurrence", "last", "-e", "CLASS"}, "-\tB;C\n"},
    FieldsCase{"all", {"--occurrence", "all", "-e", "CLASS"}, "-\tA;B\\;C\n"},
    FieldsCase{"all_one_valued_as_they_are", {"--csv", "--occurrence", "all", "-e", "@class", "-e", "CLASS"}, "-,B;C,A;B\\;C\r\n"},
    FieldsCase{"all_own_separator", {"--occurrence", "all", "--separator", "|", "-e", "CLASS"}, "-\tA|B;C\n"},
    FieldsCase{"all_csv", {"--csv", "--occurrence", "all", "-e", "CLASS", "-e", "SENDER"}, "-,A;B\\;C,\"a,b\"\"c\td\ne\\\\f\"\r\n"},
    FieldsCase{"warnings", {"--occurrence", "all", "-e", "@warning"}, "-\tnon-ascii;integer-leading-zeros;unknown-name;value-rewritten;class-repeated\n", "-\tnon-ascii;integer-leading-zeros;unknown-name;value-rewritten;class-repeated;no-round-trip\n"}),
    CaseName());
// clang-format on

TEST_F(Cli, FieldsRefusesWhatWouldBreakItsColumns) {
  struct {
    Args args;
    std::string err;
  } cases[] = {
      {{"-e", "CLASS,DATATYPE"},
       "talmo: -e: unexpected \",\": one name an -e (-e NAME -e NAME; quote a name that holds "
       "\",\")\n    CLASS,DATATYPE\n         ^\n"},
      {{"--occurrence", "all", "--separator", "\t", "-e", "CLASS"},
       "talmo: --separator: in TSV a separator holds no tab or line break (they end cells and "
       "rows; --csv quotes them)\n"},
      {{"--occurrence", "all", "--separator", "aba", "-e", "CLASS"},
       "talmo: --separator: \"aba\" begins as it ends, so joined values could read two ways; "
       "give one whose start is not its end\n"},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    args.insert(args.begin(), "fields");
    args.push_back("-");
    Outcome r = talmo(args, "CLASS(A);");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // CSV quotes a cell that holds a line break.
  Outcome csv =
      talmo({"fields", "--csv", "--occurrence", "all", "--separator", "\n", "-e", "C", "-"},
            "C(1) C(2);");
  EXPECT_EQ(csv.out, "-,\"1\n2\"\r\n");
}

TEST_F(Cli, FieldsNameThatDoesNotReadIsAUsageError) {
  Outcome r = talmo({"fields", "-e", "@sender", "-"}, "A(1);");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "talmo: -e: unknown name \"@sender\": the names that are not items are @class, @path, "
            "@header_bytes, @body_bytes, @closed and @warning (quote an item's name that begins "
            "with \"@\")\n    @sender\n    ^\n");
}

// ---- Paths from a list ----

TEST_F(Cli, FilesFromAListKeepItsOrderAndNameEachBadEntry) {
  fs::create_directories(dir_ / "spool" / "sub");
  file("spool/sub/2.msg", "B(2);");
  file("spool/sub/1.msg", "A(1);");
  file("z.msg", "Z(26);");
  const std::string z = (dir_ / "z.msg").string(), sub = (dir_ / "spool" / "sub").string(),
                    missing = (dir_ / "missing.msg").string();
  const std::string sep = kWindowsBuild ? "\\" : "/";
  const std::string expected = z + "\n" + sub + sep + "1.msg\n" + sub + sep + "2.msg\n";
  // In the list's order, a folder walked where it stands; a line may end
  // in CRLF; a line holding a NUL byte is no path.
  Outcome lines =
      talmo({"list", "--files-from", "-"},
            z + "\n\n" + sub + "\r\n" + z + std::string(1, '\0') + "\n" + missing + "\n-\n");
  EXPECT_EQ(lines.status, 2);
  EXPECT_EQ(lines.out, expected);
  EXPECT_EQ(lines.err,
            "talmo: standard input: line 2: an empty path\ntalmo: standard input: "
            "line 4: a path holding a NUL byte (-0 reads a list of paths each ended "
            "by one)\ntalmo: \"" +
                missing +
                "\": cannot open: No such file or directory\n"
                // "-" in a list is a file of that name, not standard input.
                "talmo: \"./-\": cannot open: No such file or directory\n");
  Outcome nuls =
      talmo({"list", "--files-from", "-", "-0"},
            z + std::string(1, '\0') + std::string(1, '\0') + sub + std::string(1, '\0') + missing);
  EXPECT_EQ(nuls.status, 2);
  std::string nulEnded = expected;
  std::replace(nulEnded.begin(), nulEnded.end(), '\n', '\0');
  EXPECT_EQ(nuls.out, nulEnded);
  EXPECT_EQ(nuls.err, "talmo: standard input: entry 2: an empty path\ntalmo: \"" + missing +
                          "\": cannot open: No such file or directory\n");
  // From a file, with the arguments first.
  spit(dir_ / "list.txt", sub + "\n");
  Outcome both = talmo({"parse", "--json", z, "--files-from", (dir_ / "list.txt").string()});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 3) << both.out;
}

TEST_F(Cli, FilesFromNeedsAListThatOpens) {
  Outcome r = talmo({"check", "--files-from", (dir_ / "none.txt").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talmo: \"" + (dir_ / "none.txt").string() +
                       "\": cannot open: No such file or directory\n");
  for (const Args& args :
       {Args{"check", "--files-from", "-", "-"}, Args{"check", "--rules", "-", "--files-from", "-"},
        Args{"stats", "--rules", "-", "-"}}) {
    Outcome twice = talmo(args);
    EXPECT_EQ(twice.status, 2) << args[1];
    EXPECT_EQ(twice.err,
              "talmo: standard input (-) is named more than once; it can be read only once\n");
  }
}

// ---- On a terminal ----

// What a terminal shows for text from a message: every character that
// shows nothing or passes for another as its escape, and a backslash
// doubled, so that each escape reads one way; into a pipe, the bytes.
TEST_F(Cli, TerminalShowsInvisibleCharactersAndBackslashesEscaped) {
  if (kWindowsBuild) GTEST_SKIP() << "pseudo-terminals are a POSIX matter";
  const std::string header =
      "N(zero\xe2\x80\x8bwidth \xef\xbb\xbf"
      "bom tag\xf3\xa0\x80\x81 nb\xc2\xa0sp back\\x1b);";
  fs::path in = file("in.msg", header);
  int status = -1;
  std::string seen =
      talmo_test::runOnTerminal(TALMO_CLI_PATH, {"fields", "-e", "N", in.string()}, 200, status);
  EXPECT_EQ(status, 0) << seen;
  EXPECT_NE(seen.find("\tzero\\u200bwidth \\ufeffbom tag\\U000e0001 nb\\u00a0sp back\\\\x1b\r\n"),
            std::string::npos)
      << seen;
  Outcome piped = talmo({"fields", "--raw", "-e", "N", in.string()});
  EXPECT_EQ(piped.out, in.string() +
                           "\tzero\xe2\x80\x8bwidth \xef\xbb\xbf"
                           "bom tag\xf3\xa0\x80\x81 "
                           "nb\xc2\xa0sp back\\\\x1b\n");
}

}  // namespace

namespace {

using talmo_test::CaseName;
using talmo_test::kWindowsBuild;

// ---- Colour ----

// Where colour goes: on a terminal unless NO_COLOR or --color=never says
// otherwise, into a pipe only with --color=always.
struct ColourCase {
  const char* name;
  bool terminal;
  Args before;  // options before the command
  bool noColour;
  bool coloured;
};
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class CliColour : public Cli, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(CliColour, GoesWhereItIsAskedFor) {
  if (kWindowsBuild && GetParam().terminal) GTEST_SKIP() << "pseudo-terminals are a POSIX matter";
  fs::path in = file("in.msg", "COLOUR(red);");
  fs::path missing = dir_ / "missing.msg";
  Args args = GetParam().before;
  args.insert(args.end(), {"check", in.string(), missing.string()});
  if (GetParam().noColour) talmo_test::setEnvironment("NO_COLOR", "1");
  std::string seen;
  if (GetParam().terminal) {
    int status = -1;
    seen = talmo_test::runOnTerminal(TALMO_CLI_PATH, args, 200, status);
    EXPECT_EQ(status, 2) << seen;
  } else {
    Outcome r = talmo(args);
    EXPECT_EQ(r.status, 2) << r.err;
    seen = r.out + r.err;
  }
  if (GetParam().noColour) talmo_test::setEnvironment("NO_COLOR", nullptr);
  const std::string warning =
      "  \x1b[33mwarning:\x1b[0m COLOUR: the name is not one of the "
      "sixteen fields \x1b[36m[unknown-name, at byte 0]\x1b[0m";
  const std::string error = "\x1b[1;31mtalmo:\x1b[0m \"" + missing.string() + "\": cannot open";
  EXPECT_EQ(seen.find(warning) != std::string::npos, GetParam().coloured) << seen;
  EXPECT_EQ(seen.find(error) != std::string::npos, GetParam().coloured) << seen;
  EXPECT_EQ(seen.find('\x1b') != std::string::npos, GetParam().coloured) << seen;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Places, CliColour, ::testing::Values(
    ColourCase{"terminal", true, {}, false, true},
    ColourCase{"terminal_with_no_color", true, {}, true, false},
    ColourCase{"terminal_never", true, {"--color=never"}, false, false},
    ColourCase{"pipe", false, {}, false, false},
    ColourCase{"pipe_always", false, {"--color", "always"}, false, true},
    ColourCase{"pipe_always_with_no_color", false, {"--color=always"}, true, true}),
    CaseName());
// clang-format on

// Said before the command line is read: --color still holds, where it is
// given.
TEST_F(Cli, UsageErrorsTakeTheColourAskedFor) {
  const std::string painted = "\x1b[1;31mtalmo:\x1b[0m unknown option \"--bogus\"";
  for (const Args& args : {Args{"--color", "always", "check", "--bogus"},
                           Args{"check", "--bogus", "--color=always"}}) {
    Outcome r = talmo(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(painted, 0), 0u) << r.err;
  }
  Outcome unknown = talmo({"--color=always", "bogus"});
  EXPECT_EQ(unknown.err.rfind("\x1b[1;31mtalmo:\x1b[0m unknown command", 0), 0u) << unknown.err;
  // After "--", "--color" is a file's name.
  Outcome named = talmo({"check", "--bogus", "--", "--color=always"});
  EXPECT_EQ(named.err.find('\x1b'), std::string::npos) << named.err;
}

TEST_F(Cli, DiffColoursRemovedAndAddedLines) {
  fs::path a = file("a.msg", "A(1) B(2);"), b = file("b.msg", "B(2) C(3);");
  Outcome r = talmo({"--color=always", "diff", a.string(), b.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\x1b[31mremoved: A at 1\x1b[0m\n\x1b[32madded: C at 2\x1b[0m\n");
}

// ---- A folder that refuses ----

TEST_F(Cli, AFolderThatRefusesANewFileIsNamed) {
  if (kWindowsBuild) GTEST_SKIP() << "folder permissions are a POSIX matter";
  PublicFolder pub;
  if (pub.root().empty()) GTEST_SKIP() << "no folder under /tmp";
  // The file may be written by anyone; its folder lets no one make a file.
  fs::path out = pub.root() / "out", target = out / "out.msg";
  fs::create_directory(out);
  spit(target, "old");
  fs::permissions(target, fs::perms::all);
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  spit(dir_ / "stdin", "A(1);");
  Outcome r;
  r.status =
      talmo_test::runProgram(pub.talmo(), {"write", "-", "-o", target.string()}, dir_ / "stdin",
                             dir_ / "stdout", dir_ / "stderr", pub.unprivileged());
  if (r.status == -1) GTEST_SKIP() << "could not run as an unprivileged user";
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(slurp(dir_ / "stderr"), "talmo: \"" + target.string() +
                                        "\": cannot make a file in the folder \"" + out.string() +
                                        "\": Permission denied\n");
  EXPECT_EQ(slurp(target), "old");
}

}  // namespace
