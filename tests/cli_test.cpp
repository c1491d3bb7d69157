// talmo, run as a user runs it: on the shipped samples and on temporary
// files, checking what it prints, what it writes and how it exits.
#include <gtest/gtest.h>

#include "cli.h"
#include "talmo_version.h"

namespace {

using talmo_test::CaseName;
using talmo_test::kWindowsBuild;

// The rows that parse prints under the path line for the x12-overview sample. The file holds the
// raw values "000123", "020315" and "101530" (see the JSON test below), and the table shows them
// in their read forms: 123, 2002-03-15 and 10:15:30. The 71 header bytes match the substr(71) in
// the write test, so all three tests change together if the sample changes.
const char kExampleTable[] =
    "  NAME        TYPE       VALUE\n"
    "  DATATYPE    character  X12\n"
    "  CLASS       character  NEXT\n"
    "  CONTROLNUM  integer    123\n"
    "  DATE        date       2002-03-15\n"
    "  TIME        time       10:15:30\n"
    "  header: 71 bytes, closed by \";\"\n"
    "  next parser: NEXT\n"
    "  body: 451 bytes\n";

// The whole output is compared exactly: first the path as given on the command line, then the
// table. Any change to column widths or labels fails here.
TEST_F(Cli, ParseShowsTheTreeAsATable) {
  // sample() gives the path of a shipped sample file. The same string then appears as the first
  // line of output.
  Outcome r = talmo({"parse", sample("x12-overview.msg")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, sample("x12-overview.msg") + "\n" + kExampleTable);
}

// One run reads two inputs, the sample and "-" (standard input), and prints one JSON line for
// each. Keys come out in alphabetical order. For the stdin input, "CLASS(A);" is 9 bytes, giving
// header_bytes 9, and "rest" is 4, giving body_bytes 4. next_parser repeats the CLASS value. Each
// item's offset is where its name starts in the header: CLASS sits at byte 14 of the sample.
TEST_F(Cli, ParseJsonIsOneObjectPerMessage) {
  // The second argument of talmo() is fed to the program's standard input.
  Outcome r = talmo({"parse", "--json", sample("x12-overview.msg"), "-"}, "CLASS(A);rest");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"body_bytes\":451,\"closed\":true,\"file\":\"" + sample("x12-overview.msg") +
          "\",\"header_bytes\":71,\"items\":["
          "{\"name\":\"DATATYPE\",\"offset\":0,\"raw\":\"X12\",\"type\":\"character\",\"value\":"
          "\"X12\"},"
          "{\"name\":\"CLASS\",\"offset\":14,\"raw\":\"NEXT\",\"type\":\"character\",\"value\":"
          "\"NEXT\"},"
          "{\"name\":\"CONTROLNUM\",\"offset\":26,\"raw\":\"000123\",\"type\":\"integer\","
          "\"value\":123},"
          "{\"name\":\"DATE\",\"offset\":45,\"raw\":\"020315\",\"type\":\"date\",\"value\":\"2002-"
          "03-15\"},"
          "{\"name\":\"TIME\",\"offset\":58,\"raw\":\"101530\",\"type\":\"time\",\"value\":\"10:15:"
          "30\"}],"
          "\"next_parser\":\"NEXT\"}\n"
          "{\"body_bytes\":4,\"closed\":true,\"file\":\"-\",\"header_bytes\":9,\"items\":["
          "{\"name\":\"CLASS\",\"offset\":0,\"raw\":\"A\",\"type\":\"character\",\"value\":\"A\"}],"
          "\"next_parser\":\"A\"}\n");
}

// An unclosed header is reported in the table, but parse still exits 0. It is the check command
// that turns this into a finding with status 1.
TEST_F(Cli, ParseReportsAnUnclosedHeader) {
  Outcome r = talmo({"parse", sample("malformed-truncated-value.msg")});
  EXPECT_EQ(r.status, 0);
  // The 41 bytes are the whole truncated header, counted even though no ";" ends it.
  EXPECT_NE(r.out.find("header: 41 bytes, not closed by \";\""), std::string::npos) << r.out;
}

// write prints each item as NAME(value) followed by one space, then ";". Integers lose their
// leading zeros (000123 becomes 123), while dates and times keep their six-digit raw form. The
// body is copied from byte 71 of the original, unchanged.
TEST_F(Cli, WriteRewritesTheHeaderAndKeepsTheBody) {
  fs::path out = dir_ / "out.msg";
  Outcome r = talmo({"write", sample("x12-overview.msg"), "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string original = slurp(sample("x12-overview.msg"));
  // substr(71) skips exactly the header that parse reported as 71 bytes.
  EXPECT_EQ(slurp(out), "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(123) DATE(020315) TIME(101530) ;" +
                            original.substr(71));
}

// RECLEN is an integer field, so "0042" is written as 42. CLASS is replaced where it stands.
// SENDER is new, so it is appended last with its blanks kept. --unset removes DATE. "-o -" sends
// the result to standard output.
TEST_F(Cli, WriteSetsTypedValuesAndUnsetsItems) {
  fs::path in = file("in.msg", "CLASS(A) RECLEN(80) DATE(020315);BODY");
  Outcome r = talmo({"write", in.string(), "-o", "-", "--set", "RECLEN=0042", "--set", "CLASS=NEXT",
                     "--set", "SENDER= ACME ", "--unset", "DATE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "CLASS(NEXT) RECLEN(42) SENDER( ACME ) ;BODY");
}

// Naming the input as the output is a usage error (status 2), and the input must still hold its
// original bytes afterwards.
TEST_F(Cli, WriteRefusesToOverwriteItsInput) {
  fs::path in = file("in.msg", "A(1);");
  Outcome r = talmo({"write", in.string(), "-o", in.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(in), "A(1);");
}

// A ")" inside a value would end the item early when the header is read again, so write refuses
// it. Status is 2 and nothing is printed on standard output.
TEST_F(Cli, WriteRefusesAnItemThatWouldNotReadBack) {
  fs::path in = file("in.msg", "A(1);");
  Outcome r = talmo({"write", in.string(), "-o", "-", "--set", "A=x)y"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("would not read back as one item: the value holds \")\""), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

// A header, the exit status, and its first finding: its text, its code,
// the item it names and the byte offset it concerns.
struct CheckCase {
  // Shown by PrintTo as the parameter's label in test names and failures.
  const char* name;
  // Fed to check on standard input; it may hold NUL and non-ASCII bytes because it is a
  // std::string.
  std::string header;
  // The expected exit status: 0 when check finds nothing, 1 when it warns.
  int status;
  // Text that must appear somewhere in check's plain output.
  std::string finding;
  // Left null for cases with no finding; the test then stops after the plain-text check.
  const char* code = nullptr;
  // Empty for findings that concern no single item, such as header-not-closed or dropped-bytes.
  const char* item = "";
  // Byte offset within the header, compared in both the text tag and the JSON record.
  int offset = 0;
};
// With this, gtest prints only the case name for a failing parameter, not the raw header bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

// Combines the Cli fixture, which runs talmo and supplies dir_, file() and sample(), with a
// CheckCase parameter.
class CliCheck : public Cli, public ::testing::WithParamInterface<CheckCase> {};

// Runs check twice on the same header: once in plain form and once with --json. The plain line
// must carry the finding text directly followed by its tag; the JSON must hold a matching record.
TEST_P(CliCheck, ReportsFindingsWithCodeAndOffset) {
  const CheckCase& c = GetParam();
  Outcome r = talmo({"check", "-"}, c.header);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_NE(r.out.find(c.finding), std::string::npos) << "missing: " << c.finding << "\n" << r.out;
  // Clean cases carry no code, so only their summary text is checked.
  if (!c.code) return;
  // For month_13 this builds "[date-out-of-range, at byte 9]". "CLASS(A) " is 9 bytes, so DATE
  // starts at byte 9.
  std::string where = std::string("[") + c.code + ", at byte " + std::to_string(c.offset) + "]";
  EXPECT_NE(r.out.find(c.finding + " " + where), std::string::npos) << where << "\n" << r.out;
  Outcome json = talmo({"check", "--json", "-"}, c.header);
  // The expected record stops at the "text" key. The finding's JSON-escaped text is not compared
  // here; only the key order code, item, offset, text and their values are.
  std::string record = std::string("{\"code\":\"") + c.code + "\",\"item\":\"" + c.item +
                       "\",\"offset\":" + std::to_string(c.offset) + ",\"text\":";
  EXPECT_NE(json.out.find(record), std::string::npos) << record << "\n" << json.out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, CliCheck, ::testing::Values(
    CheckCase{"clean", "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(123);", 0, "reads back the same, 0 warnings"},
    CheckCase{"not_closed", "A(1)", 1, "the header is not closed by \";\"", "header-not-closed", "", 4},
    CheckCase{"day_out_of_range", "DATE(020230);", 1, "DATE: day 30 is out of range", "date-out-of-range", "DATE", 0},
    CheckCase{"leap_day_of_2000", "DATE(000229);", 0, "reads back the same, 0 warnings"},
    CheckCase{"no_leap_day_in_2001", "DATE(010229);", 1, "DATE: day 29 is out of range", "date-out-of-range", "DATE", 0},
    CheckCase{"month_13", "CLASS(A) DATE(021301);", 1, "DATE: month 13 is out of range", "date-out-of-range", "DATE", 9},
    CheckCase{"short_date", "DATE(0203);", 1, "DATE: \"0203\" is not six digits YYMMDD", "date-not-six-digits", "DATE", 0},
    CheckCase{"hour_99", "TIME(990000);", 1, "TIME: hour 99 is out of range", "time-out-of-range", "TIME", 0},
    CheckCase{"short_time", "TIME(1015);", 1, "TIME: \"1015\" is not six digits HHMMSS", "time-not-six-digits", "TIME", 0},
    CheckCase{"long_class", "CLASS(ABCDEFGHIJKLMNOPQ);", 1, "CLASS: the value is longer than 15 characters; the class reported is \"ABCDEFGHIJKLMNO\"", "class-too-long", "CLASS", 0},
    CheckCase{"integer_out_of_range", "RECLEN(4294967296);", 1, "outside the 32-bit range and reads as 2147483647", "integer-out-of-range", "RECLEN", 0},
    CheckCase{"integer_leading_zeros", "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(000123);", 1, "has leading zeros, which are not written back", "integer-leading-zeros", "CONTROLNUM", 26},
    CheckCase{"integer_plus", "RECLEN(+7);", 1, "is written with \"+\", which is not written back", "integer-plus-sign", "RECLEN", 0},
    CheckCase{"integer_letters", "RECLEN(8O);", 1, "stops being a number at \"O\", which is dropped", "integer-trailing-text", "RECLEN", 0},
    CheckCase{"integer_empty", "RECLEN();", 1, "RECLEN: \"\" has no digits and reads as 0", "integer-no-digits", "RECLEN", 0},
    CheckCase{"unknown_name", "COLOUR(red);", 1, "COLOUR: the name is not one of the sixteen fields", "unknown-name", "COLOUR", 0},
    CheckCase{"non_ascii", "SENDER(caf\xc3\xa9);", 1, "bytes outside ASCII", "non-ascii", "", 10},
    CheckCase{"blank_before_paren", "RECLEN (80);", 1, "RECLEN : the name is not one of the sixteen fields", "unknown-name", "RECLEN ", 0},
    CheckCase{"second_class", "CLASS(A) CLASS(B);", 1, "CLASS: the header has 2 CLASS items; the last one, \"B\", routes the message", "class-repeated", "CLASS", 9},
    CheckCase{"class_routes_to_none", "CLASS( NEXT );", 1, "CLASS: the value \" NEXT \" routes the message to \"none\"", "class-routes-to-none", "CLASS", 0},
    CheckCase{"integer_leading_space", "RECLEN( 80);", 1, "RECLEN: \" 80\" begins with white space, which is not written back", "integer-leading-space", "RECLEN", 0},
    CheckCase{"integer_minus_zero", "RECLEN(-0);", 1, "RECLEN: \"-0\" is written with \"-\", which is not written back", "integer-minus-zero", "RECLEN", 0},
    CheckCase{"negative_date_part", "DATE(-10315);", 1, "DATE: the year \"-1\" is negative", "date-negative-part", "DATE", 0},
    CheckCase{"negative_time_part", "TIME(10-530);", 1, "TIME: the minute \"-5\" is negative", "time-negative-part", "TIME", 0},
    CheckCase{"value_with_nul", "A(1) SENDER(a" + std::string(1, '\0') + "b);", 1, "SENDER: the value is written back with other bytes: \"a\\x00b\" becomes \"a\"", "value-rewritten", "SENDER", 5},
    CheckCase{"name_with_nul", "RECLEN" + std::string(1, '\0') + "X(1);", 1, "RECLEN: the name is written back with other bytes: \"RECLEN\\x00X\" becomes \"RECLEN\"", "name-rewritten", "RECLEN", 0},
    CheckCase{"bytes_not_items", "A(1) trailing", 1, "8 bytes from offset 5 are not items and are dropped when written back", "dropped-bytes", "", 5}),
    CaseName());
// clang-format on

TEST_F(Cli, CheckOnTheSamplesWarnsAndExitsOne) {
  // Two samples in one run. Status is 1 when any input warns, even though the first one is clean.
  Outcome r =
      talmo({"check", sample("edifact-all-fields.msg"), sample("malformed-long-class.msg")});
  EXPECT_EQ(r.status, 1);
  // Each input gets a summary line prefixed with its path.
  EXPECT_NE(r.out.find("edifact-all-fields.msg: reads back the same, 0 warnings"),
            std::string::npos)
      << r.out;
  // The edifact sample reports 0 warnings, so this finding comes from the long-class sample.
  EXPECT_NE(r.out.find("TIME: minute 60 is out of range"), std::string::npos) << r.out;
}

// Failing to open an input is exit 2. The message on standard error quotes the path and then gives
// the system's reason.
TEST_F(Cli, ErrorsNameTheFileAndExitTwo) {
  Outcome missing = talmo({"parse", (dir_ / "missing.msg").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.msg\": cannot open: No such file or directory"),
            std::string::npos)
      << missing.err;
}

// A message larger than the host's int byte count is refused before it is
// read (the file is sparse: nothing is written to disk).
TEST_F(Cli, TooLargeFileIsRefused) {
  // The file is created with real content first, so only its size makes it fail.
  fs::path big = dir_ / "big.msg";
  { std::ofstream(big, std::ios::binary) << "A(1);"; }
  // 3ull << 30 is 3221225472 bytes, past the 2147483647 an int can count. resize_file extends the
  // file without writing data.
  fs::resize_file(big, 3ull << 30);
  Outcome r = talmo({"parse", big.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("big.msg\": too large (3221225472 bytes)"), std::string::npos) << r.err;
  // The refusal comes before any output is printed.
  EXPECT_EQ(r.out, "");
}

// Three plug-in failures, each exit 2: a path that does not exist, an empty file that cannot load
// as a library (the error names it), and a library that loads but lacks the entry point.
TEST_F(Cli, PluginProblemsAreClear) {
  fs::path notPlugin = file("empty.lil", "");
  // --plugin goes before the subcommand, as a global option.
  Outcome r1 = talmo({"--plugin", (dir_ / "none.lil").string(), "parse", "-"}, "A(1);");
  EXPECT_EQ(r1.status, 2);
  EXPECT_NE(r1.err.find("plug-in not found"), std::string::npos) << r1.err;
  Outcome r2 = talmo({"--plugin", notPlugin.string(), "parse", "-"}, "A(1);");
  EXPECT_EQ(r2.status, 2);
  EXPECT_NE(r2.err.find("empty.lil"), std::string::npos) << r2.err;
  Outcome r3 = talmo({"--plugin", TESSPLUG_PATH, "parse", "-"}, "A(1);");
  EXPECT_EQ(r3.status, 2);
  EXPECT_NE(r3.err.find("no entry point lokGetParserFactory"), std::string::npos) << r3.err;
}

// info ends with version, factory and class lines, compared exactly. The plug-in path before them
// depends on the build, so only its prefix and file name are checked.
TEST_F(Cli, InfoShowsThePluginItsVersionAndWhatItRegistered) {
  Outcome r = talmo({"info"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string tail =
      "\nversion: " TALMO_VERSION "\nfactory: ComVornTALMOParserFactory\nclass: TALMO\n";
  // Makes sure the subtraction below cannot underflow when info prints less than the tail.
  ASSERT_GT(r.out.size(), tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // Everything before the tail is the single plug-in line, including the newline that the tail
  // begins with.
  std::string pluginLine = r.out.substr(0, r.out.size() - tail.size());
  EXPECT_TRUE(pluginLine.starts_with("plug-in: ") && pluginLine.ends_with(TALMO_DELIVERABLE_FILE))
      << pluginLine;
}

// --version prints the program name and the version macro, nothing else.
TEST_F(Cli, VersionIsTheProjects) {
  Outcome r = talmo({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "talmo " TALMO_VERSION "\n");
}

// Names reach the file system intact whatever the platform's code page.
TEST_F(Cli, FileNamesBeyondAscii) {
  // The name is held as UTF-8 bytes in a plain std::string.
  const std::string name = "caf\xc3\xa9 \xe6\x97\xa5.msg";
  // Building an std::u8string makes std::filesystem read the bytes as UTF-8, so the path does not
  // depend on the narrow code page.
  fs::path p = dir_ / fs::path(std::u8string(name.begin(), name.end()));
  spit(p, "CLASS(A);");
  std::u8string utf8 = p.u8string();
  // The path is passed back to talmo as UTF-8 bytes; the program must turn them into the same
  // file.
  Outcome r = talmo({"parse", "--json", std::string(utf8.begin(), utf8.end())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("caf\\u00e9 \\u65e5.msg\",\"header_bytes\":9"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// ---- Hostile input: nothing reaches the terminal raw ----

struct ShownCase {
  // Label printed by PrintTo.
  const char* name;
  // Header fed to parse on standard input.
  std::string header;
  std::string rows;         // the table's rows after the column heads
  std::string windowsRows;  // where the Windows build reads the bytes otherwise
};
void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

// Fixture for table-output cases, parameterised by ShownCase.
class CliShown : public Cli, public ::testing::WithParamInterface<ShownCase> {};

// Compares only the table rows: from the line after the column heads up to the "  header:" summary
// line.
TEST_P(CliShown, TableEscapesAndAligns) {
  Outcome r = talmo({"parse", "-"}, GetParam().header);
  EXPECT_EQ(r.status, 0) << r.err;
  // An empty windowsRows means both builds print the same rows.
  const std::string& rows =
      kWindowsBuild && !GetParam().windowsRows.empty() ? GetParam().windowsRows : GetParam().rows;
  // Finds the line holding "NAME", then starts just past its newline at the first item row.
  size_t from = r.out.find('\n', r.out.find("NAME")) + 1;
  size_t to = r.out.find("  header:");
  // Guards the substr below, which would read past the end if the summary line were missing.
  ASSERT_NE(to, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(from, to - from), rows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, CliShown, ::testing::Values(
    ShownCase{"escape_sequences", "A\x1b[31m(red\x1b]0;t\x07);", "  A\\x1b[31m  character  red\\x1b]0;t\\x07\n", ""},
    ShownCase{"tab_newline_return", "B\t(x\ny\r);", "  B\\t   character  x\\ny\\r\n", ""},
    ShownCase{"del_and_c1", "D(\x7f\xc2\x9b\xc2\x85);", "  D     character  \\x7f\\u009b\\u0085\n", "  D     character  \\x7f\xc3\x82\\u009b\xc3\x82\\u0085\n"},
    ShownCase{"bidi_override", "E(\xe2\x80\xae" "abc);", "  E     character  \\u202eabc\n", "  E     character  \xc3\xa2\\u0080\xc2\xae" "abc\n"},
    ShownCase{"invalid_utf8", "N(\xff\xfe);", "  N     character  \xef\xbf\xbd\xef\xbf\xbd\n", "  N     character  \xc3\xbf\xc3\xbe\n"},
    ShownCase{"wide_characters_align", "\xe6\x97\xa5\xe6\x9c\xac(1) AB(2);", "  \xe6\x97\xa5\xe6\x9c\xac  character  1\n  AB    character  2\n", "  \xc3\xa6\\u0097\xc2\xa5\xc3\xa6\\u009c\xc2\xac  character  1\n  AB                character  2\n"}),
    CaseName());
// clang-format on

TEST_F(Cli, JsonIsValidAndAsciiOnAnyInput) {
  Outcome r = talmo({"parse", "--json", "-"}, "A\x1b(\xff\xe2\x80\xae);");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("{\"name\":\"A\\u001b\",\"offset\":0,\"raw\":\"\\udcff\\u202e\",\"type\":"
                 "\"character\",\"value\":\"" +
                 std::string(kWindowsBuild ? "\\u00ff\\u00e2\\u0080\\u00ae" : "\\ufffd\\u202e") +
                 "\"}"),
      std::string::npos)
      << r.out;
}

// The header holds 1001 unknown names: A with escape bytes, and 1000 X items. Identical warnings
// fold into one line carrying a count. The first X starts at byte 9, because "A\x1b[2J(1) " is 9
// bytes, and "999 more like it" covers the rest. The ESC byte is shown as \x1b.
TEST_F(Cli, CheckQuotesEscapedAndFoldsIdenticalWarnings) {
  std::string header = "A\x1b[2J(1) ";
  for (int i = 0; i < 1000; ++i) header += "X(1) ";
  Outcome r = talmo({"check", "-"}, header + ";");
  EXPECT_EQ(r.status, 1);
  // The whole output is compared, so any extra line, such as one unfolded X warning, fails.
  EXPECT_EQ(
      r.out,
      "-: reads back the same, 1001 warnings\n"
      "  warning: A\\x1b[2J: the name is not one of the sixteen fields [unknown-name, at byte "
      "0]\n"
      "  warning: X: the name is not one of the sixteen fields [unknown-name, at byte 9] (and "
      "999 more like it)\n");
}

// An item that reads fine but whose value changes when written back is a warning (status 1). The
// 0xff byte is shown escaped.
TEST_F(Cli, CheckSaysWhenBytesChangeOnTheWayBack) {
  Outcome r = talmo({"check", "-"}, "SENDER(a\xff);");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("SENDER: the value is written back with other bytes: \"a\\xff\" becomes"),
            std::string::npos)
      << r.out;
}

// ---- Output files no one else can redirect ----

TEST_F(Cli, WriteNeverFollowsAPlantedLink) {
  // Creating symbolic links on Windows needs privileges the test run may not have.
  if (kWindowsBuild) GTEST_SKIP() << "symbolic links need privileges on Windows";
  fs::path victim = file("victim", "precious");
  fs::path in = file("in.msg", "A(1);BODY");
  // Links to victim are planted under names a writer might choose for temporary or backup files
  // next to out.msg. If write opened any of them, victim would change.
  for (const char* planted :
       {"out.msg.talmo-tmp", ".out.msg.talmo-tmp", "out.msg.tmp", "out.msg~"}) {
    fs::create_symlink(victim, dir_ / planted);
  }
  Outcome r = talmo({"write", in.string(), "-o", (dir_ / "out.msg").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // victim keeps "precious", so no write went through a link.
  EXPECT_EQ(slurp(victim), "precious");
  // Same written form as before: "A(1) ;" followed by the body.
  EXPECT_EQ(slurp(dir_ / "out.msg"), "A(1) ;BODY");
  // out.msg must be a regular file, not one of the links renamed into place.
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.msg"));
  size_t entries = 0;
  // Entries named stdin are left out of the count.
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.path().filename() != "stdin";
  // victim, in.msg, out.msg, the four links, stdout and stderr: no
  // temporary file is left.
  EXPECT_EQ(entries, 9u);
}

// Two unwritable targets, each exit 2. One is under a path whose parent is a regular file; the
// other is under a folder that does not exist, which must not be created.
TEST_F(Cli, WriteThatCannotWriteLeavesNothing) {
  fs::path in = file("in.msg", "A(1);");
  fs::path notFolder = file("plain", "x");
  Outcome r = talmo({"write", in.string(), "-o", (notFolder / "out.msg").string()});
  EXPECT_EQ(r.status, 2);
  // The message quotes the output path and says it cannot be written.
  EXPECT_NE(r.err.find("out.msg\": cannot write: "), std::string::npos) << r.err;
  Outcome missing = talmo({"write", in.string(), "-o", (dir_ / "none" / "out.msg").string()});
  EXPECT_EQ(missing.status, 2);
  // write does not create missing parent folders.
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// ---- Bounded input ----

TEST_F(Cli, EndlessAndOversizedStreamsAreRefused) {
  // /dev/zero never ends, so only --max-bytes can stop the read.
  if (kWindowsBuild) GTEST_SKIP() << "no /dev/zero";
  // --max-bytes sets the most bytes a message may hold; here 100000.
  Outcome device = talmo({"--max-bytes", "100000", "parse", "/dev/zero"});
  EXPECT_EQ(device.status, 2);
  // The error text is compared whole: the input's quoted path, the limit passed, and the same
  // limit stated again.
  EXPECT_EQ(device.err,
            "talmo: \"/dev/zero\": too large (more than 100000 bytes); a message holds at most "
            "100000 bytes\n");
  // The input is 5 + 100 = 105 bytes against a limit of 10. Standard input is named "standard
  // input" in messages, not "-".
  Outcome pipe = talmo({"--max-bytes", "10", "check", "-"}, "A(1);" + std::string(100, 'x'));
  EXPECT_EQ(pipe.status, 2);
  EXPECT_NE(pipe.err.find("standard input: too large (more than 10 bytes)"), std::string::npos)
      << pipe.err;
  // check prints nothing before refusing the input.
  EXPECT_EQ(pipe.out, "");
}

}  // namespace

namespace {

// ---- Folders ----

TEST_F(Cli, FoldersAreWalkedInSortedOrder) {
  // Folders are created out of name order, so creation order cannot explain the sorted result.
  fs::create_directories(dir_ / "spool" / "b" / "deeper");
  fs::create_directories(dir_ / "spool" / "a");
  file("spool/b/deeper/3.msg", "C(3);");
  file("spool/b/2.msg", "B(2);");
  file("spool/a/1.msg", "A(1);");
  // A file that is not .msg is still read as a message when walking a folder.
  file("spool/notes.txt", "not a message");
  // A folder argument is walked recursively.
  Outcome r = talmo({"parse", "--json", (dir_ / "spool").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> order;
  // Collects the "file" value of each JSON line in output order.
  for (size_t at = r.out.find("\"file\":\""); at != std::string::npos;
       at = r.out.find("\"file\":\"", at + 1)) {
    // The 8 skips the characters "file":" (quote, four letters, quote, colon, quote).
    size_t from = at + 8;
    order.push_back(fs::path(r.out.substr(from, r.out.find('"', from) - from)).filename().string());
  }
  // The order follows full relative paths: "a" before "b" before "notes.txt", and inside b,
  // "2.msg" before "deeper/3.msg" because '2' sorts before 'd'.
  EXPECT_EQ(order, (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "notes.txt"}));
}

// A folder walk that keeps going past a failed file, then sums up on standard error. Status is 2
// because one file failed.
TEST_F(Cli, CheckOfAFolderGoesOnPastBadFilesAndSumsUp) {
  fs::create_directories(dir_ / "spool" / "sub");
  file("spool/clean.msg", "CLASS(A);");
  file("spool/sub/warned.msg", "COLOUR(red);");
  // 6 + 200 + 2 = 208 bytes, over the --max-bytes 100 below.
  file("spool/sub/zz-too-large.msg", "CLASS(" + std::string(200, 'x') + ");");
  file("spool/text.txt", "hello");
  // Named pipes may be unsupported on the platform; makeNamedPipe returns false then and the pipe
  // check is skipped.
  bool pipe = talmo_test::makeNamedPipe(dir_ / "spool" / "pipe");
  Outcome r = talmo({"--max-bytes", "100", "check", (dir_ / "spool").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("clean.msg: reads back the same, 0 warnings"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("warned.msg: reads back the same, 1 warning"), std::string::npos) << r.out;
  // Plain text read as a header draws warnings rather than an error.
  EXPECT_NE(r.out.find("text.txt: reads back the same, 2 warnings"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("zz-too-large.msg\": too large"), std::string::npos) << r.err;
  if (pipe) {
    EXPECT_NE(r.err.find("pipe\": skipped: not a regular file"), std::string::npos) << r.err;
  }
  // 4 counts clean.msg, warned.msg, text.txt and the too-large file. The skipped pipe is not
  // counted.
  EXPECT_NE(r.err.find("talmo: 4 messages read: 1 clean, 2 with warnings, 1 with errors\n"),
            std::string::npos)
      << r.err;
}

// ---- diff ----

struct DiffCase {
  // Label printed by PrintTo.
  const char* name;
  // The bytes of a.msg and b.msg.
  std::string a, b;
  // 0 when diff finds no difference, 1 when it finds any.
  int status;
  // The exact expected standard output, one line for each difference.
  std::string out;
};
void PrintTo(const DiffCase& c, std::ostream* os) {
  *os << c.name;
}

// Fixture for diff cases, parameterised by DiffCase.
class CliDiff : public Cli, public ::testing::WithParamInterface<DiffCase> {};

// Both messages are written as files, because diff is given two paths.
TEST_P(CliDiff, SaysEachDifferenceOnALine) {
  fs::path a = file("a.msg", GetParam().a), b = file("b.msg", GetParam().b);
  Outcome r = talmo({"diff", a.string(), b.string()});
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Messages, CliDiff, ::testing::Values(
    DiffCase{"same", "A(1) B(2);body", "A(1)  B(2);body", 0, ""},
    DiffCase{"same_after_normal_forms", "RECLEN(0080);", "RECLEN(80);", 0, ""},
    DiffCase{"reordered", "A(1) B(2) C(3);", "B(2) C(3) A(1);", 1, "moved: A from 1 to 3\n"},
    DiffCase{"changed_value", "A(1) DATE(020315);", "A(2) DATE(020316);", 1, "changed: A value: 1 -> 2\nchanged: DATE value: 2002-03-15 -> 2002-03-16\n"},
    DiffCase{"renamed_item", "X(1);", "RECLEN(1);", 1, "removed: X at 1\nadded: RECLEN at 1\n"},
    DiffCase{"added_and_removed", "A(1) B(2);", "A(1) C(3) B(2) B(4);", 1, "added: C at 2\nadded: B at 4\n"},
    DiffCase{"class_closing_and_body", "CLASS(X);one", "CLASS(Y)two", 1, "changed: CLASS value: X -> Y\nnext parser: X -> Y\nclosed by \";\": yes -> no\nbody: differs (3 bytes -> 0 bytes, from body byte 0)\n"}),
    CaseName());
// clang-format on

TEST_F(Cli, DiffJsonListsEveryDifference) {
  // Against a.msg, b.msg changes A and adds B.
  fs::path a = file("a.msg", "A(1);"), b = file("b.msg", "A(2) B(3);");
  Outcome r = talmo({"diff", "--json", a.string(), b.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  // Differences are objects with alphabetical keys and 1-based positions: position_b 2 is B's
  // place in b.msg. Here the added item is listed before the changed one.
  EXPECT_NE(r.out.find("\"differences\":[{\"kind\":\"added\",\"name\":\"B\",\"position_b\":2},"
                       "{\"a\":\"1\",\"b\":\"2\",\"field\":\"value\",\"kind\":\"changed\","
                       "\"name\":\"A\",\"position_a\":1,\"position_b\":1}]"),
            std::string::npos)
      << r.out;
  // The result as a whole is summed up by "same".
  EXPECT_NE(r.out.find("\"same\":false"), std::string::npos) << r.out;
  // A missing input is an error (status 2), not a difference.
  Outcome missing = talmo({"diff", a.string(), (dir_ / "none.msg").string()});
  EXPECT_EQ(missing.status, 2);
}

// ---- make ----

struct MakeCase {
  // Label printed by PrintTo.
  const char* name;
  std::string items;  // the JSON array
  // The exact bytes make must print.
  std::string header;
};
void PrintTo(const MakeCase& c, std::ostream* os) {
  *os << c.name;
}

// Fixture for make cases that write without complaint.
class CliMake : public Cli, public ::testing::WithParamInterface<MakeCase> {};

TEST_P(CliMake, WritesTheHeaderThePluginWrites) {
  // Only the items array varies; it is wrapped into the object that make reads, the same shape
  // parse --json prints.
  Outcome r = talmo({"make", "-"}, "{\"items\":" + GetParam().items + "}");
  EXPECT_EQ(r.status, 0) << r.err;
  // The header ends with " ;", the same written form that write uses.
  EXPECT_EQ(r.out, GetParam().header);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Types, CliMake, ::testing::Values(
    MakeCase{"character", R"([{"name":"SENDER","type":"character","value":"ACME \u00e9"}])", "SENDER(ACME \xc3\xa9) ;"},
    MakeCase{"integer", R"([{"name":"RECLEN","type":"integer","value":-42}])", "RECLEN(-42) ;"},
    MakeCase{"date", R"([{"name":"DATE","type":"date","value":"2002-03-15"}])", "DATE(020315) ;"},
    MakeCase{"time", R"([{"name":"TIME","type":"time","value":"10:15:30"}])", "TIME(101530) ;"},
    MakeCase{"boolean", R"([{"name":"B","type":"boolean","value":true}])", "B(TRUE) ;"},
    MakeCase{"real", R"([{"name":"R","type":"real","value":1.5}])", "R(1.5000000000000000) ;"},
    MakeCase{"decimal", R"([{"name":"D","type":"decimal","value":"-12.50"}])", "D(-12.50) ;"},
    MakeCase{"integer_with_exponent", R"([{"name":"RECLEN","type":"integer","value":1e2}])", "RECLEN(100) ;"},
    MakeCase{"character_type_code", R"([{"name":"C","type":5}])", "C() ;"},
    MakeCase{"character_type_code_with_a_number", R"([{"name":"C","type":5,"value":1}])", "C() ;"},
    MakeCase{"no_items", "[]", ";"}),
    CaseName());
// clang-format on

// Values make would not write as given: refused, and with --force written
// all the same, the change said as a warning.
struct ChangedMakeCase {
  // Label printed by PrintTo.
  const char* name;
  // The items array, wrapped as in CliMake.
  std::string items;
  std::string change;  // on standard error, after the input's name
  std::string header;  // written with --force
};
void PrintTo(const ChangedMakeCase& c, std::ostream* os) {
  *os << c.name;
}

// Fixture for values make changes or cannot write as given.
class CliMakeChanges : public Cli, public ::testing::WithParamInterface<ChangedMakeCase> {};

// Each case is run twice. Without --force: status 2, the change plus a "nothing written" line, and
// empty output. With --force: status 0, the same change as a single warning line, and the header
// written.
TEST_P(CliMakeChanges, AreRefusedUnlessForced) {
  const std::string json = "{\"items\":" + GetParam().items + "}";
  Outcome refused = talmo({"make", "-"}, json);
  EXPECT_EQ(refused.status, 2);
  // Both standard error lines are compared whole, so the count "1 item" depends on each case
  // holding exactly one item.
  EXPECT_EQ(refused.err, "talmo: standard input: " + GetParam().change +
                             "\ntalmo: standard input: nothing written: 1 item would not be "
                             "written as given (--force writes them all the same)\n");
  EXPECT_EQ(refused.out, "");
  Outcome forced = talmo({"make", "--force", "-"}, json);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err, "talmo: standard input: warning: " + GetParam().change + "\n");
  EXPECT_EQ(forced.out, GetParam().header);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, CliMakeChanges, ::testing::Values(
    ChangedMakeCase{"timestamp", R"([{"name":"S","type":"timestamp"}])", "\"S\": a timestamp value cannot be written: the plug-in writes \"<timestamp>\" for it", "S(<timestamp>) ;"},
    ChangedMakeCase{"binary", R"([{"name":"X","type":"binary","value":"00ff"}])", "\"X\": a binary value cannot be written: the plug-in writes \"<binary>\" for it", "X(<binary>) ;"},
    ChangedMakeCase{"raw_type_code", R"([{"name":"U","type":11}])", "\"U\": an unknown value cannot be written: the plug-in writes \"<unknown>\" for it", "U(<unknown>) ;"},
    ChangedMakeCase{"integer_past_32_bits", R"([{"name":"RECLEN","type":"integer","value":99999999999}])", "\"RECLEN\": the value 99999999999 would read back as 2147483647 (the plug-in's integers hold 32 bits)", "RECLEN(99999999999) ;"},
    ChangedMakeCase{"date_of_another_century", R"([{"name":"DATE","type":"date","value":"1999-13-45"}])", "\"DATE\": the value \"1999-13-45\" would be written as \"-011345\" and read back as \"2000-11-34\"", "DATE(-011345) ;"},
    ChangedMakeCase{"seconds_with_a_fraction", R"([{"name":"TIME","type":"time","value":"10:15:30.5"}])", "\"TIME\": the value \"10:15:30.5\" would be written as \"101530\" and read back as \"10:15:30\"", "TIME(101530) ;"},
    ChangedMakeCase{"integer_under_a_character_name", R"([{"name":"CLASS","type":"integer","value":5}])", "\"CLASS\": an integer value would read back as a character value, \"5\" (only CONTROLNUM and RECLEN read as integer values)", "CLASS(5) ;"},
    ChangedMakeCase{"real_under_an_integer_name", R"([{"name":"RECLEN","type":"real","value":1.5}])", "\"RECLEN\": a real value would read back as an integer value, \"1\" (RECLEN reads as integer values)", "RECLEN(1.5000000000000000) ;"},
    ChangedMakeCase{"real_too_small_for_its_text", R"([{"name":"R","type":"real","value":1e-20}])", "\"R\": the real 9.9999999999999995e-21 would be written as \"0.0000000000000000\", another number", "R(0.0000000000000000) ;"}),
    CaseName());
// clang-format on

struct BadMakeCase {
  // Label printed by PrintTo.
  const char* name;
  // The whole input to make, malformed or not.
  std::string json;
  // The message expected after "talmo: standard input: ".
  std::string error;
};
void PrintTo(const BadMakeCase& c, std::ostream* os) {
  *os << c.name;
}

// Fixture for inputs make refuses outright.
class CliMakeRefuses : public Cli, public ::testing::WithParamInterface<BadMakeCase> {};

// A refusal is exit 2 with exactly one error line, and the -o file must not be created.
TEST_P(CliMakeRefuses, SaysWhichItemAndWritesNothing) {
  fs::path out = dir_ / "out.msg";
  Outcome r = talmo({"make", "-", "-o", out.string()}, GetParam().json);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talmo: standard input: " + GetParam().error + "\n");
  EXPECT_FALSE(fs::exists(out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Inputs, CliMakeRefuses, ::testing::Values(
    BadMakeCase{"not_json", "{\"items\":[\n  {\"name\": x", "not valid JSON at line 2, column 12: syntax error while parsing value - invalid literal; last read: '\"name\": x'"},
    BadMakeCase{"no_items", "{\"file\":\"x\"}", "expected an object with \"items\", as parse --json prints"},
    BadMakeCase{"item_without_name", R"({"items":[{"type":"integer","value":1}]})", "item 1: expected an object with a \"name\" string"},
    BadMakeCase{"empty_name", R"({"items":[{"name":"","type":"character","value":"v"}]})", "item 1: the name is empty"},
    BadMakeCase{"unknown_type", R"({"items":[{"name":"A","type":"colour","value":1}]})", "item 1 (\"A\"): unknown type \"colour\" (boolean, integer, real, decimal, character, time, date, timestamp, binary, or a type code)"},
    BadMakeCase{"integer_as_string", R"({"items":[{"name":"A","type":"character","value":"x"},{"name":"N","type":"integer","value":"7"}]})", "item 2 (\"N\"): an integer value is a whole number"},
    BadMakeCase{"integer_too_large", R"({"items":[{"name":"N","type":"integer","value":18446744073709551615}]})", "item 1 (\"N\"): the integer is out of the 64-bit range"},
    BadMakeCase{"date_form", R"({"items":[{"name":"DATE","type":"date","value":"020315"}]})", "item 1 (\"DATE\"): a date value is \"YYYY-MM-DD\""},
    BadMakeCase{"time_form", R"({"items":[{"name":"TIME","type":"time","value":"10:15"}]})", "item 1 (\"TIME\"): a time value is \"HH:MM:SS\""},
    BadMakeCase{"decimal_form", R"({"items":[{"name":"D","type":"decimal","value":"1e5"}]})", "item 1 (\"D\"): a decimal value is a string of digits, such as \"-12.50\""},
    BadMakeCase{"smuggled_item", R"({"items":[{"name":"SENDER","type":"character","value":"x) CLASS(EVIL"}]})", "item 1 (\"SENDER\"): would not read back as one item: the value holds \")\""},
    BadMakeCase{"name_holding_paren", R"({"items":[{"name":"A(B","type":"integer","value":1}]})", "item 1 (\"A(B\"): would not read back as one item: the name holds \"(\""},
    BadMakeCase{"nul_in_value", R"({"items":[{"name":"SENDER","type":"character","value":"ab\u0000cd"}]})", "item 1 (\"SENDER\"): would not read back as one item: the value holds a NUL byte"},
    BadMakeCase{"integer_fraction", R"({"items":[{"name":"N","type":"integer","value":1.5}]})", "item 1 (\"N\"): not a whole number"},
    BadMakeCase{"integer_23_digits", R"({"items":[{"name":"N","type":"integer","value":12345678901234567890123}]})", "item 1 (\"N\"): the integer is out of the 64-bit range"},
    BadMakeCase{"date_part_past_32_bits", R"({"items":[{"name":"DATE","type":"date","value":"2147483648-01-01"}]})", "item 1 (\"DATE\"): part 1 is out of the 32-bit range"},
    BadMakeCase{"timestamp_with_a_value", R"({"items":[{"name":"S","type":"timestamp","value":"2024"}]})", "item 1 (\"S\"): a timestamp value is empty (\"\")"},
    BadMakeCase{"binary_form", R"({"items":[{"name":"X","type":"binary","value":"0f0"}]})", "item 1 (\"X\"): a binary value is a string of hex digit pairs"},
    BadMakeCase{"number_past_double", R"({"items":[{"name":"R","type":"real","value":1e400}]})", "cannot read the JSON at line 1, column 49: number overflow parsing '1e400'"},
    BadMakeCase{"truncated", R"({"items":[{"name":"A")", "not valid JSON at line 1, column 22: syntax error while parsing object - unexpected end of input; expected '}'"},
    BadMakeCase{"literal_after_two_byte_character", "{\"items\":[\n  {\"name\":\"\xc3\xa9\", \"type\": nul}]}", "not valid JSON at line 2, column 28: syntax error while parsing value - invalid literal; last read: '\"type\": nul}'"},
    BadMakeCase{"bad_escape", R"({"items":[{"name":"A\q"}]})", "not valid JSON at line 1, column 22: syntax error while parsing value - invalid string: forbidden character after backslash; last read: '\"A\\q'"},
    BadMakeCase{"nested_past_100", std::string(100000, '['), "cannot read the JSON at line 1, column 101: nested deeper than 100 arrays and objects"}),
    CaseName());
// clang-format on

// A message whose header is in written form comes back byte for byte from
// parse --json through make.
TEST_F(Cli, MakeGivesBackWhatParseJsonRead) {
  // Each sample is first normalised by write --force. Then parse --json output and the body are
  // fed to make, which must give back the written file byte for byte.
  for (const char* name : {"x12-overview.msg", "edifact-all-fields.msg", "header-only.msg",
                           "malformed-long-class.msg", "malformed-no-terminator.msg"}) {
    fs::path written = dir_ / "written.msg";
    // --force lets write go ahead on the malformed samples too.
    ASSERT_EQ(talmo({"write", sample(name), "-o", written.string(), "--force"}).status, 0) << name;
    Outcome parsed = talmo({"parse", "--json", written.string()});
    ASSERT_EQ(parsed.status, 0) << name;
    std::string bytes = slurp(written);
    // The header ends at the first ";" in the written file; everything after it goes to make
    // through --body.
    size_t headerBytes = bytes.find(';') + 1;
    fs::path body = file("body", bytes.substr(headerBytes));
    // The parse --json output is given to make unchanged on standard input.
    Outcome made = talmo({"make", "-", "--body", body.string()}, parsed.out);
    EXPECT_EQ(made.status, 0) << name << ": " << made.err;
    // A difference here names the sample, since the loop runs inside one test.
    EXPECT_EQ(made.out, bytes) << name;
  }
}

}  // namespace
