// talmo for work on spools, end to end: where each item stands and what was
// sent (offsets and raw values), errors and the summary as JSON records,
// statistics, bodies byte for byte, the first differing body byte, and the
// same output on one thread as on many.
#include <gtest/gtest.h>

#include <cstring>

#include "cli.h"

namespace {

using talmo_test::CaseName;
using talmo_test::kWindowsBuild;

// ---- Offsets and raw values ----

// A header and one of its items: where its name begins and its raw value as
// parse --json gives it.
struct OffsetCase {
  const char* name;
  std::string header;
  size_t item;  // counted from 0
  const char* itemName;
  size_t offset;
  std::string raw;  // as a JSON string
};
void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.name;
}

class CliOffsets : public Cli, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(CliOffsets, PointAtTheBytesOfEachItem) {
  const OffsetCase& c = GetParam();
  // Checks the case itself before running talmo: the header's bytes at offset must spell itemName,
  // e.g. "  CLASS() ;" holds CLASS at byte 2.
  ASSERT_EQ(c.header.compare(c.offset, std::strlen(c.itemName), c.itemName), 0)
      << "the case itself is wrong";
  Outcome r = talmo({"parse", "--json", "-"}, c.header);
  EXPECT_EQ(r.status, 0) << r.err;
  // The items one after another: the one asked for is the item-th.
  size_t at = 0;
  // Runs item+1 times, each search starting just past the last hit, so for item 2 it stops at the
  // third "{\"name\":" object, the third item's record.
  for (size_t i = 0; i <= c.item; ++i) at = r.out.find("{\"name\":", at + 1);
  ASSERT_NE(at, std::string::npos) << r.out;
  // Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false positive)
  // on "literal" + std::string.
  std::string expected = "\"offset\":";
  expected.append(std::to_string(c.offset)).append(",\"raw\":").append(c.raw).append(",");
  // The expected offset and raw text must be the first "offset": after that item's start, so a
  // match in a later item's record does not count.
  EXPECT_EQ(r.out.find(expected, at), r.out.find("\"offset\":", at)) << expected << "\n" << r.out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Items, CliOffsets, ::testing::Values(
    OffsetCase{"leading_zeros", "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(000123);", 2, "CONTROLNUM", 26, "\"000123\""},
    OffsetCase{"value_with_spaces", "CLASS(A)\n\t SENDER(  two words ) ;", 1, "SENDER", 11, "\"  two words \""},
    OffsetCase{"not_utf8", "SENDER(a\xff\xfe" "b) RECLEN(+0080);", 0, "SENDER", 0, "\"a\\udcff\\udcfeb\""},
    OffsetCase{"after_not_utf8", "SENDER(a\xff\xfe" "b) RECLEN(+0080);", 1, "RECLEN", 13, "\"+0080\""},
    OffsetCase{"empty_value", "  CLASS() ;", 0, "CLASS", 2, "\"\""},
    OffsetCase{"unclosed_value", "CLASS(A) DATE(0203", 1, "DATE", 9, "\"0203\""}),
    CaseName());
// clang-format on

TEST_F(Cli, ParseOffsetsShowsWhereAndWhatWasSent) {
  // OFFSET is where each name begins, VALUE the value as read and RAW as sent: CONTROLNUM's 000123
  // reads as the integer 123, DATE's 020315 as 2002-03-15.
  Outcome r = talmo({"parse", "--offsets", sample("x12-overview.msg")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, sample("x12-overview.msg") +
                       "\n"
                       "  OFFSET  NAME        TYPE       VALUE       RAW\n"
                       "       0  DATATYPE    character  X12         X12\n"
                       "      14  CLASS       character  NEXT        NEXT\n"
                       "      26  CONTROLNUM  integer    123         000123\n"
                       "      45  DATE        date       2002-03-15  020315\n"
                       "      58  TIME        time       10:15:30    101530\n"
                       "  header: 71 bytes, closed by \";\"\n"
                       "  next parser: NEXT\n"
                       "  body: 451 bytes\n");
}

// ---- Errors and the summary as records ----

TEST_F(Cli, CheckJsonHasErrorRecordsAndEndsWithTheSummary) {
  // A clean message, one warned for the unknown name COLOUR, and a missing file named after the
  // folder: two message records, then the error record, then the summary.
  fs::create_directory(dir_ / "spool");
  file("spool/a.msg", "CLASS(A);");
  file("spool/b.msg", "COLOUR(red);");
  std::string missing = (dir_ / "spool" / "missing.msg").string();
  Outcome r = talmo({"check", "--json", (dir_ / "spool").string(), missing});
  EXPECT_EQ(r.status, 2);
  std::vector<std::string> lines;
  // Splits the output at each '\n'; text after the last one is dropped, so the summary is only
  // counted if its line is ended.
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(r.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << r.out;
  // The error record comes third, after both files of the folder, so records follow the order the
  // paths were given.
  EXPECT_EQ(lines[2].rfind("{\"error\":\"cannot open: ", 0), 0u) << lines[2];
  // As a JSON string: a Windows path's backslashes doubled.
  std::string quoted;
  // Only backslashes are doubled, which is all a path needs here; a POSIX path passes through
  // unchanged.
  for (char c : missing) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_NE(lines[2].find(",\"file\":\"" + quoted + "\"}"), std::string::npos) << lines[2];
  // messages counts the unreadable file too: 3 read, one each clean, warned and in error.
  EXPECT_EQ(lines[3], "{\"summary\":{\"clean\":1,\"errors\":1,\"messages\":3,\"warnings\":1}}");
  EXPECT_NE(r.err.find("3 messages read: 1 clean, 1 with warnings, 1 with errors"),
            std::string::npos)
      << r.err;
}

TEST_F(Cli, ParseJsonHasAnErrorRecordButNoSummary) {
  std::string missing = (dir_ / "missing.msg").string();
  // The missing file comes first, so its error record leads; standard input's message follows with
  // body_bytes 0, as nothing comes after ";".
  Outcome r = talmo({"parse", "--json", missing, "-"}, "CLASS(A);");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("{\"error\":", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("summary"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n{\"body_bytes\":0,"), std::string::npos) << r.out;
}

// ---- Statistics ----

TEST_F(Cli, StatsCountsASpoolAsWorkedOutByHand) {
  fs::create_directory(dir_ / "spool");
  fs::create_directory(dir_ / "spool" / "sub");
  // Worked by hand: bytes 49+35+25=109; 2.msg is counted once under NEXT, while CLASS is counted
  // at each of its 3 items; warnings come from 000123, the repeated CLASS, COLOUR and the date
  // 021301.
  file("spool/1.msg", "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(000123);body");  // 49 bytes
  file("spool/2.msg", "DATATYPE(X12) CLASS(A) CLASS(NEXT);");                // 35 bytes
  file("spool/sub/3.msg", "COLOUR(red) DATE(021301);");                      // 25 bytes
  std::string missing = (dir_ / "spool" / "missing.msg").string();
  Outcome r = talmo({"stats", "--json", (dir_ / "spool").string(), missing});
  // Status 2 only because of the missing file; the same spool without it gives 0 below, warnings
  // or not.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out,
            "{\"by_class\":{\"(none)\":1,\"NEXT\":2},"
            "\"by_datatype\":{\"(none)\":1,\"X12\":2},"
            "\"bytes\":109,\"errors\":1,"
            "\"items\":{\"CLASS\":3,\"COLOUR\":1,\"CONTROLNUM\":1,\"DATATYPE\":2,\"DATE\":1},"
            "\"messages\":3,"
            "\"warnings\":{\"class-repeated\":1,\"date-out-of-range\":1,"
            "\"integer-leading-zeros\":1,\"unknown-name\":1}}\n");

  Outcome table = talmo({"stats", (dir_ / "spool").string()});
  EXPECT_EQ(table.status, 0) << table.err;
  // Rows are ordered by count, largest first, and equal counts by name (COLOUR, CONTROLNUM, DATE);
  // each name column is as wide as its longest name.
  EXPECT_EQ(table.out,
            "messages: 3\n"
            "bytes: 109\n"
            "by CLASS:\n  NEXT    2\n  (none)  1\n"
            "by DATATYPE:\n  X12     2\n  (none)  1\n"
            "items by name:\n  CLASS       3\n  DATATYPE    2\n  COLOUR      1\n"
            "  CONTROLNUM  1\n  DATE        1\n"
            "warnings by code:\n  class-repeated         1\n  date-out-of-range      1\n"
            "  integer-leading-zeros  1\n  unknown-name           1\n"
            "unreadable entries: 0\n");
}

// An empty value said so and a long one cut in the table; the JSON keeps
// both as they are.
TEST_F(Cli, StatsTableShowsEmptyAndCutsLongValues) {
  const std::string wide(100, 'A');
  Outcome table = talmo({"stats", "-"}, "CLASS() DATATYPE(" + wide + ");");
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("by CLASS:\n  (empty)  1\n"), std::string::npos) << table.out;
  // A value of 100 characters is cut to its first 63, followed by an ellipsis.
  EXPECT_NE(table.out.find("by DATATYPE:\n  " + wide.substr(0, 63) + "\u2026  1\n"),
            std::string::npos)
      << table.out;
  Outcome json = talmo({"stats", "--json", "-"}, "CLASS() DATATYPE(" + wide + ");");
  EXPECT_NE(json.out.find("\"by_class\":{\"\":1}"), std::string::npos) << json.out;
  // The JSON keeps the empty value as the key "" and the long one whole.
  EXPECT_NE(json.out.find("{\"" + wide + "\":1}"), std::string::npos) << json.out;
}

// ---- Bodies ----

struct BodyCase {
  const char* name;
  std::string message;
  std::string body;
  // A case that leaves status and said as they are expects a body with status 0 and nothing on
  // standard error.
  int status = 0;
  // Compared only once the quoted path and ": " are put before it; empty means standard error must
  // be empty.
  std::string said = "";  // on standard error after the file's name
};
void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << c.name;
}

class CliBody : public Cli, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(CliBody, ComesOutByteForByte) {
  fs::path in = file("in.msg", GetParam().message);
  Outcome r = talmo({"body", in.string()});
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_EQ(r.out, GetParam().body);
  // Again with -o: the output file must exist exactly when the status is 0, so a refused message
  // writes nothing there.
  Outcome toFile = talmo({"body", in.string(), "-o", (dir_ / "out.bin").string()});
  EXPECT_EQ(toFile.status, GetParam().status) << toFile.err;
  EXPECT_EQ(fs::exists(dir_ / "out.bin"), GetParam().status == 0);
  if (GetParam().status == 0) {
    EXPECT_EQ(slurp(dir_ / "out.bin"), GetParam().body);
  }
  EXPECT_EQ(r.err,
            GetParam().said.empty() ? "" : "talmo: \"" + in.string() + "\": " + GetParam().said);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Messages, CliBody, ::testing::Values(
    BodyCase{"binary_body", "CLASS(A);" + std::string("\0\xff\r\n;)(", 7), std::string("\0\xff\r\n;)(", 7)},
    BodyCase{"no_body", "CLASS(A);", ""},
    BodyCase{"no_header", "ISA*00*interchange~", "", 2, "the header is not closed by \";\", so there is no body (19 bytes from offset 0 are neither items nor a body); nothing written\n"},
    BodyCase{"no_semicolon", "CLASS(A) trailing bytes", "", 2, "the header is not closed by \";\", so there is no body (14 bytes from offset 9 are neither items nor a body); nothing written\n"},
    BodyCase{"unclosed_item", "CLASS(A", "", 2, "the header is not closed by \";\", so there is no body; nothing written\n"},
    BodyCase{"header_only_semicolon", ";ISA*00", "ISA*00"}),
    CaseName());
// clang-format on

// ---- diff --json ----

TEST_F(Cli, DiffJsonGivesBodySizesAsNumbersAndWhereTheyPart) {
  // The bodies "ISA*00*X" (8 bytes) and "ISA*01" (6 bytes) share "ISA*0" and first differ at byte
  // 5, '0' against '1'.
  fs::path a = file("a.msg", "CLASS(A);ISA*00*X"), b = file("b.msg", "CLASS(A);ISA*01");
  Outcome r = talmo({"diff", "--json", a.string(), b.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("{\"a_bytes\":8,\"b_bytes\":6,\"kind\":\"body\",\"offset\":5}"),
            std::string::npos)
      << r.out;
}

// ---- One thread or many ----

class Threads : public Cli {};

// A few hundred messages of every kind (clean, warned, unreadable, in
// folders), on one thread and on four: the same bytes on both streams.
TEST_F(Threads, TalmoGivesTheSameOutputOnOneThreadAsOnFour) {
  fs::create_directory(dir_ / "spool");
  // The six kinds: clean with a body, warned, a header never closed, bytes that are not UTF-8, a
  // bare ";", and an empty header.
  const char* const headers[] = {"DATATYPE(X12) CLASS(NEXT) CONTROLNUM(000123);ISA",
                                 "COLOUR(red) DATE(021301);",
                                 "CLASS(A) CLASS(B) RECLEN(+7)",
                                 "SENDER(caf\xc3\xa9\xff);body",
                                 ";",
                                 ""};
  // 300 files over the folders f0 to f6; as 6 and 7 share no factor, each folder receives every
  // kind of header, each file followed by 0 to 49 'x' bytes.
  for (int i = 0; i < 300; ++i) {
    // Names built by appending, as GCC 12 at -O3 warns falsely on
    // "literal" + std::string.
    fs::path folder = dir_ / "spool" / std::string("f").append(std::to_string(i % 7));
    fs::create_directories(folder);
    std::string header = headers[i % 6];
    spit(folder / std::string("m").append(std::to_string(i)).append(".msg"),
         header + std::string(i % 50, 'x'));
  }
  // A dangling symbolic link adds an entry that cannot be read, where the platform allows one.
  if (!kWindowsBuild) fs::create_symlink(dir_ / "nowhere", dir_ / "spool" / "f3" / "broken.msg");
  std::string spool = (dir_ / "spool").string();
  for (const Args& command :
       {Args{"parse", spool}, Args{"parse", "--json", spool}, Args{"parse", "--offsets", spool},
        Args{"check", spool}, Args{"check", "--json", spool}, Args{"check", "--quiet", spool},
        Args{"stats", spool}, Args{"stats", "--json", spool}, Args{"list", spool},
        Args{"fields", "-e", "CLASS", "-e", "@warning", "--occurrence", "all", spool},
        Args{"check", "--where", "CLASS == B or @warning == non-ascii", spool}}) {
    Args one = command, four = command;
    // "-j" goes right after the command's name, before its other options and paths.
    one.insert(one.begin() + 1, {"-j", "1"});
    four.insert(four.begin() + 1, {"-j", "4"});
    Outcome a = talmo(one), b = talmo(four);
    EXPECT_EQ(a.status, b.status) << command[0] << " " << command[1];
    EXPECT_EQ(a.out, b.out) << command[0] << " " << command[1];
    EXPECT_EQ(a.err, b.err) << command[0] << " " << command[1];
    // Keeps equal outputs from passing when both runs gave almost nothing: each command must write
    // over 100 bytes.
    EXPECT_GT(a.out.size(), 100u) << command[0] << " " << command[1];
  }
}

}  // namespace
