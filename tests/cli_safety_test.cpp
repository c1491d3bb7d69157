// talmo never loses a byte and never reports a failure as success: where
// it writes (pipes, devices and links written through, files replaced with
// their mode), standard output that fails, walks over entries it cannot
// read, bytes that are not items, the one rule for values, the progress line
// on a terminal, signals, and what the command line gets wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "cli.h"

namespace {

using talmo_test::CaseName;
using talmo_test::kWindowsBuild;

// The sample that the write, stream and limit tests below use as their message.
const char kOverview[] = "x12-overview.msg";

// The sample as write gives it back.
std::string writtenOverview() {
  // The sample is read from the source tree, not from the test's folder.
  std::string original = slurp(std::string(TALMO_SAMPLES_DIR) + "/" + kOverview);
  // Everything past the sample's first 71 bytes is kept as is. Those bytes are replaced by the
  // items in the form write gives them, with its space before the ";".
  return "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(123) DATE(020315) TIME(101530) ;" +
         original.substr(71);
}

// ---- Where a message is written ----

struct TargetCase {
  const char* name;
  // Makes the target in dir; false when this machine cannot.
  bool (*make)(const fs::path& dir);
  // The exit status the run must end with.
  int status;
  // Checks dir afterwards, with what talmo wrote to standard output.
  void (*check)(const fs::path& dir, const std::string& out);
};
// Lets gtest show a case by its name, not by a dump of its bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class CliTargets : public Cli, public ::testing::WithParamInterface<TargetCase> {};

// Names in dir other than those the fixture keeps.
std::vector<std::string> leftIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n != "stdin" && n != "stdout" && n != "stderr") names.push_back(n);
  }
  // Sorted, so that comparisons do not depend on the order the folder is listed in.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(CliTargets, WritesThroughOrReplacesOnlyWhatItMay) {
  if (kWindowsBuild) GTEST_SKIP() << "pipes, device nodes and links are POSIX matters";
  if (!GetParam().make(dir_)) GTEST_SKIP() << "this machine cannot make that target";
  // A pipe's reader, as the user's other end would be, there before talmo
  // (the message fits the pipe's buffer, so nothing waits).
  int reader = -1;
  // symlink_status looks at "out" itself, so only a real FIFO gets a reader and a link is never
  // followed. Opening a FIFO to write waits for a reader, so without this reader talmo would
  // block.
  if (fs::is_fifo(fs::symlink_status(dir_ / "out"))) {
    reader = talmo_test::openPipeReader(dir_ / "out");
  }
  Outcome r = talmo({"write", sample(kOverview), "-o", (dir_ / "out").string()});
  // For the FIFO case, what talmo wrote arrives through the pipe, not in the stdout file.
  std::string piped = reader >= 0 ? talmo_test::drainPipe(reader) : "";
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // For every other target, the check is given what talmo sent to its standard output.
  GetParam().check(dir_, piped.empty() ? r.out : piped);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, CliTargets, ::testing::Values(
    TargetCase{"fifo", [](const fs::path& d) { return talmo_test::makeNamedPipe(d / "out"); }, 0, [](const fs::path& d, const std::string& got) { EXPECT_TRUE(fs::is_fifo(d / "out")); EXPECT_EQ(got, writtenOverview()); EXPECT_EQ(leftIn(d), std::vector<std::string>{"out"}); }},
    TargetCase{"device", [](const fs::path& d) { return talmo_test::makeDeviceLike(d / "out", "/dev/null"); }, 0, [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_character_file(d / "out")); EXPECT_EQ(leftIn(d), std::vector<std::string>{"out"}); }},
    TargetCase{"link_to_standard_output", [](const fs::path& d) { fs::create_symlink("/proc/self/fd/1", d / "out"); return true; }, 0, [](const fs::path& d, const std::string& got) { EXPECT_TRUE(fs::is_symlink(d / "out")); EXPECT_EQ(got, writtenOverview()); }},
    TargetCase{"link_to_file", [](const fs::path& d) { spit(d / "real.msg", "old"); fs::create_symlink("real.msg", d / "out"); return true; }, 0, [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_symlink(d / "out")); EXPECT_EQ(slurp(d / "real.msg"), writtenOverview()); EXPECT_EQ(leftIn(d), (std::vector<std::string>{"out", "real.msg"})); }},
    TargetCase{"dangling_link", [](const fs::path& d) { fs::create_symlink("new.msg", d / "out"); return true; }, 0, [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_symlink(d / "out")); EXPECT_EQ(slurp(d / "new.msg"), writtenOverview()); }},
    TargetCase{"file_keeps_its_mode", [](const fs::path& d) { spit(d / "out", "old"); fs::permissions(d / "out", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read); return true; }, 0, [](const fs::path& d, const std::string&) { EXPECT_EQ(fs::status(d / "out").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read); EXPECT_EQ(slurp(d / "out"), writtenOverview()); EXPECT_EQ(leftIn(d), std::vector<std::string>{"out"}); }},
    TargetCase{"folder", [](const fs::path& d) { return fs::create_directory(d / "out"); }, 2, [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_directory(d / "out")); EXPECT_EQ(leftIn(d), std::vector<std::string>{"out"}); EXPECT_NE(slurp(d / "stderr").find("out\": cannot write: Is a directory"), std::string::npos); }}),
    CaseName());
// clang-format on

TEST_F(Cli, FailedWriteLeavesTheTargetAndNoNewFile) {
  if (kWindowsBuild) GTEST_SKIP() << "file size limits are a POSIX matter";
  // The old contents must survive a write that fails.
  fs::path out = file("out.msg", "old");
  // The message (520 bytes) is larger than the limit: the write into the
  // new file fails as on a full disk. (The error, shorter, still fits.)
  Outcome r = talmo({"write", sample(kOverview), "-o", out.string()}, "", {.fileSizeLimit = 300});
  // A write that fails is reported as an error, not as success.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("out.msg\": cannot write: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(out), "old");
  // Only out.msg is left, so the new file talmo was writing into was removed after the failure.
  EXPECT_EQ(leftIn(dir_), std::vector<std::string>{"out.msg"});
}

// A file that did not exist gets the mode the umask allows.
TEST_F(Cli, NewFileGetsTheModeTheUmaskGives) {
  if (kWindowsBuild) GTEST_SKIP() << "file modes are a POSIX matter";
  Outcome r =
      talmo({"write", sample(kOverview), "-o", (dir_ / "new.msg").string()}, "", {.umask = 022});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::status(dir_ / "new.msg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// The limit is the largest message read, for files and for streams alike.
struct LimitCase {
  const char* name;
  size_t bytes;
  bool fromStandardInput;
  int status;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class CliLimit : public Cli, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CliLimit, TakesAMessageUpToTheLimit) {
  // Cutting "A(1);xxxxxx" to 5 bytes gives "A(1);", exactly the limit. Cutting it to 6 gives
  // "A(1);x", one byte past the limit.
  std::string message = std::string("A(1);xxxxxx").substr(0, GetParam().bytes);
  fs::path f = file("m.msg", message);
  Outcome r = GetParam().fromStandardInput ? talmo({"--max-bytes", "5", "parse", "-"}, message)
                                           : talmo({"--max-bytes", "5", "parse", f.string()});
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // "too large" must appear exactly when the run fails, and at no other time.
  EXPECT_EQ(r.err.find("too large") != std::string::npos, GetParam().status == 2) << r.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, CliLimit, ::testing::Values(
    LimitCase{"file_at_the_limit", 5, false, 0},
    LimitCase{"file_past_the_limit", 6, false, 2},
    LimitCase{"stream_at_the_limit", 5, true, 0},
    LimitCase{"stream_past_the_limit", 6, true, 2}),
    CaseName());
// clang-format on

TEST_F(Cli, MakeAndWriteRefuseToOverwriteTheirInput) {
  // Each run names one of its own inputs as the output: the JSON tree, the body given to make, or
  // the file given to body.
  fs::path json = file("tree.json", R"({"items":[{"name":"A","type":"integer","value":1}]})");
  fs::path body = file("body.bin", "BODY");
  for (const Args& args :
       {Args{"make", json.string(), "-o", json.string()},
        Args{"make", json.string(), "--body", body.string(), "-o", body.string()},
        Args{"body", body.string(), "-o", body.string()}}) {
    Outcome r = talmo(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("input file; write to another file"), std::string::npos) << r.err;
  }
  // Both inputs must be left byte for byte as they were.
  EXPECT_EQ(slurp(json), R"({"items":[{"name":"A","type":"integer","value":1}]})");
  EXPECT_EQ(slurp(body), "BODY");
}

// ---- Standard output that fails ----

struct StreamCase {
  const char* name;
  Args args;
  // Standard input for commands that read "-". The make case replaces it with a JSON tree.
  std::string stdinText = "CLASS(A);";
};
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class CliFailedOutput : public Cli, public ::testing::WithParamInterface<StreamCase> {
 protected:
  // Replaces the placeholders SAMPLE and OTHER in the case's arguments with the paths of the two
  // samples.
  Args args() const {
    Args a = GetParam().args;
    for (std::string& s : a) {
      if (s == "SAMPLE") s = sample(kOverview);
      if (s == "OTHER") s = sample("header-only.msg");
    }
    return a;
  }
};

TEST_P(CliFailedOutput, FullDeviceIsAnError) {
  fs::path full = dir_ / "full";
  // A node like /dev/full accepts an open and then fails every write with ENOSPC. Where one cannot
  // be made, the test is skipped.
  if (!talmo_test::makeDeviceLike(full, "/dev/full")) GTEST_SKIP() << "no full device here";
  Outcome r = talmoTo(full, args(), GetParam().stdinText);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("talmo: standard output: cannot write: No space left on device"),
            std::string::npos)
      << r.err;
}

TEST_P(CliFailedOutput, ClosedStandardOutputIsAnError) {
  if (kWindowsBuild) GTEST_SKIP() << "standard output is closed the POSIX way";
  // Standard output closed before talmo starts, so every write to it fails with EBADF.
  Outcome r = talmo(args(), GetParam().stdinText, {.closedOutput = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("talmo: standard output: cannot write: Bad file descriptor"),
            std::string::npos)
      << r.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, CliFailedOutput, ::testing::Values(
    StreamCase{"parse", {"parse", "SAMPLE"}},
    StreamCase{"parse_json", {"parse", "--json", "SAMPLE"}},
    StreamCase{"check", {"check", "SAMPLE"}},
    StreamCase{"check_json", {"check", "--json", "SAMPLE"}},
    StreamCase{"diff", {"diff", "SAMPLE", "OTHER"}},
    StreamCase{"diff_json", {"diff", "--json", "SAMPLE", "SAMPLE"}},
    StreamCase{"write", {"write", "SAMPLE", "-o", "-"}},
    StreamCase{"make", {"make", "-"}, R"({"items":[]})"},
    StreamCase{"body", {"body", "SAMPLE"}},
    StreamCase{"info", {"info"}},
    StreamCase{"version", {"--version"}},
    StreamCase{"help", {"--help"}}),
    CaseName());
// clang-format on

TEST_F(Cli, FailedStandardErrorIsAnErrorToo) {
  // Here it is standard error that goes to the full device.
  fs::path full = dir_ / "full";
  if (!talmo_test::makeDeviceLike(full, "/dev/full")) GTEST_SKIP() << "no full device here";
  spit(dir_ / "stdin", "");
  // Nothing can say it; the status does.
  int status = talmo_test::runProgram(TALMO_CLI_PATH, {"check", sample(kOverview)}, dir_ / "stdin",
                                      dir_ / "stdout", full);
  EXPECT_EQ(status, 2);
}

// ---- Walks over entries that cannot be read ----

TEST_F(Cli, WalkNamesAndCountsEveryEntryItCannotRead) {
  if (kWindowsBuild) GTEST_SKIP() << "permissions and links are POSIX matters";
  // The spool goes under /tmp so the unprivileged user can reach it.
  PublicFolder pub;
  if (pub.root().empty()) GTEST_SKIP() << "no folder under /tmp";
  fs::path spool = pub.root() / "spool";
  fs::create_directories(spool / "b");
  fs::create_directories(spool / "zclosed");
  spit(spool / "a.msg", "CLASS(A);");
  spit(spool / "b" / "c.msg", "CLASS(C);");
  spit(spool / "secret.msg", "CLASS(S);");
  spit(spool / "zclosed" / "z.msg", "CLASS(Z);");
  // Owner-only modes make secret.msg unreadable, and zclosed unsearchable, for the unprivileged
  // user the copy runs as.
  fs::permissions(spool / "secret.msg", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(spool / "zclosed", fs::perms::owner_all);
  fs::create_symlink("nowhere", spool / "dangling");
  fs::create_symlink("loop2", spool / "loop1");
  fs::create_symlink("loop1", spool / "loop2");
  // blink leads to b, which the walk also reaches as spool/b.
  fs::create_symlink("b", spool / "blink");
  // self points back at the spool, so following it would walk the spool inside itself without end.
  fs::create_symlink(".", spool / "self");
  // The copy finds its host library beside itself, not in the build tree.
  spit(dir_ / "stdin", "");
  Outcome r;
  r.status = talmo_test::runProgram(pub.talmo(), {"check", spool.string()}, dir_ / "stdin",
                                    dir_ / "stdout", dir_ / "stderr", pub.unprivileged());
  r.out = slurp(dir_ / "stdout");
  r.err = slurp(dir_ / "stderr");
  // A status of -1 means the program could not be started as the other user.
  ASSERT_NE(r.status, -1) << "could not run as an unprivileged user";
  EXPECT_EQ(r.status, 2) << r.err;
  // The two readable messages are still checked despite the failures around them.
  for (const char* read : {"spool/a.msg: reads back the same", "spool/b/c.msg: reads back"}) {
    EXPECT_NE(r.out.find(read), std::string::npos) << read << "\n" << r.out;
  }
  for (const char* said :
       {"spool/dangling\": cannot read: a broken link", "spool/loop1\": cannot read: a link loop",
        "spool/loop2\": cannot read: a link loop",
        "spool/secret.msg\": cannot open: Permission denied",
        "spool/self\": skipped: a link to a folder the walk is inside",
        "spool/blink\": skipped: a folder the walk has read already, through another path",
        "spool/zclosed\": cannot read the folder: Permission denied",
        "talmo: 7 messages read: 2 clean, 0 with warnings, 5 with errors"}) {
    EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
  }
}

// Folders linked to from many places are read once each: two links from
// each of sixteen folders to the next would otherwise make 65,536 walks.
TEST_F(Cli, WalkReadsAFolderLinkedManyTimesOnce) {
  if (kWindowsBuild) GTEST_SKIP() << "links are a POSIX matter here";
  // Each folder d0 to d15 links twice, as x and y, to the next. Without the once-only rule that
  // gives 2^16 = 65,536 paths to d16.
  const int kDepth = 16;
  for (int i = 0; i <= kDepth; ++i) {
    fs::path d = dir_ / "spool" / ("d" + std::to_string(i));
    fs::create_directories(d);
    spit(d / "m.msg", "CLASS(A);");
    if (i == kDepth) break;
    for (const char* link : {"x", "y"})
      fs::create_symlink("../d" + std::to_string(i + 1), d / link);
  }
  Outcome r = talmo({"list", (dir_ / "spool" / "d0").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // One m.msg per folder d0 to d16, so 17 lines: each folder is read once.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kDepth + 1) << r.out;
  // d0/x is d1, and d1's y leads to d2, which d0/x/x has already reached. So d0/x/y is the first
  // folder the walk skips.
  EXPECT_NE(
      r.err.find("d0/x/y\": skipped: a folder the walk has read already, through another path"),
      std::string::npos)
      << r.err;
}

TEST_F(Cli, CheckOfAnEmptyFolderStillSumsUp) {
  fs::create_directory(dir_ / "empty");
  Outcome r = talmo({"check", (dir_ / "empty").string()});
  // An empty folder is no error, and the summary line is still printed with zeros.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "talmo: 0 messages read: 0 clean, 0 with warnings, 0 with errors\n");
}

// ---- Bytes that are not items ----

TEST_F(Cli, WriteRefusesToDropBytesThatAreNotItems) {
  // "A(1) " is the 5 bytes of items. The 25 bytes after them have no ";" to end a header, so they
  // are not items.
  fs::path in = file("in.msg", "A(1) ISA*00*interchange~IEA*1~");
  fs::path out = dir_ / "out.msg";
  Outcome refused = talmo({"write", in.string(), "-o", out.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(
      refused.err.find("in.msg\": writing it would drop 25 bytes from offset 5 that are not "
                       "items (the header has no \";\"); nothing written (--force writes it)"),
      std::string::npos)
      << refused.err;
  // When the write is refused, the output file is not even created.
  EXPECT_FALSE(fs::exists(out));
  // --force writes anyway and turns the error into a warning on standard error.
  Outcome forced = talmo({"write", in.string(), "-o", "-", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, "A(1) ;");
  EXPECT_EQ(forced.err, "talmo: \"" + in.string() +
                            "\": warning: dropped 25 bytes from offset 5 that are not items (the "
                            "header has no \";\")\n");
  // check names the same bytes without writing anything.
  Outcome checked = talmo({"check", in.string()});
  EXPECT_NE(checked.out.find("25 bytes from offset 5 are not items and are dropped when written "
                             "back"),
            std::string::npos)
      << checked.out;
}

// ---- --set: the forms parse shows, one rule for values ----

struct SetCase {
  const char* name;
  std::string setting;
  int status;
  // The header written when status is 0, or the error otherwise.
  std::string said;  // the header written, or the error
};
void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.name;
}

class CliSet : public Cli, public ::testing::WithParamInterface<SetCase> {};

TEST_P(CliSet, TypesOrRefusesTheValue) {
  // Each setting is applied to the one-item header "A(1);". Note how the forms parse shows
  // ("2020-01-31", "10:15:30") are written in the header's own compact form.
  Outcome r = talmo({"write", "-", "-o", "-", "--set", GetParam().setting}, "A(1);");
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // A setting that is refused must write nothing to standard output, and a setting that is
  // accepted must print no error.
  EXPECT_EQ(GetParam().status == 0 ? r.out : r.err, GetParam().said);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, CliSet, ::testing::Values(
    SetCase{"date_as_parse_shows_it", "DATE=2020-01-31", 0, "A(1) DATE(200131) ;"},
    SetCase{"date_as_written", "DATE=020315", 0, "A(1) DATE(020315) ;"},
    SetCase{"time_as_parse_shows_it", "TIME=10:15:30", 0, "A(1) TIME(101530) ;"},
    SetCase{"integer_with_leading_zeros", "RECLEN=0042", 0, "A(1) RECLEN(42) ;"},
    SetCase{"empty_name", "=X", 2, "talmo: --set \"=X\": the name is empty\n"},
    SetCase{"integer_not_a_number", "RECLEN=abc", 2, "talmo: --set \"RECLEN=abc\": \"abc\" is not a whole number\n"},
    SetCase{"integer_out_of_range", "CONTROLNUM=2147483648", 2, "talmo: --set \"CONTROLNUM=2147483648\": \"2147483648\" is out of the 32-bit range\n"},
    SetCase{"date_of_another_century", "DATE=1999-12-31", 2, "talmo: --set \"DATE=1999-12-31\": \"1999-12-31\" is not a date YYYY-MM-DD (2000 to 2099) or YYMMDD\n"},
    SetCase{"time_half_written", "TIME=10:15", 2, "talmo: --set \"TIME=10:15\": \"10:15\" is not a time HH:MM:SS or HHMMSS\n"},
    SetCase{"smuggled_item", "SENDER=x) CLASS(EVIL", 2, "talmo: --set \"SENDER=x) CLASS(EVIL\": would not read back as one item: the value holds \")\"\n"}),
    CaseName());
// clang-format on

// ---- The progress line on a terminal ----

// What a terminal shows after the bytes: "\r" returns to the line's start,
// ESC [ K erases to its end, anything else is drawn over what was there.
std::vector<std::string> screenLines(const std::string& bytes) {
  // Starts with one empty line. Column is where the next byte will be drawn, and it can lie behind
  // the end of the line after a "\r".
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string& line = lines.back();
    // For example, "ab\rX\x1b[K" leaves "X": after the "\r", X is drawn over a, which leaves "Xb"
    // at column 1, and the erase then cuts the line to "X".
    if (bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(std::min(line.size(), column));
      // Together with the loop's ++i, this skips all three bytes of the erase sequence.
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = bytes[i];
      } else {
        line += bytes[i];
      }
      ++column;
    }
  }
  return lines;
}

TEST_F(Cli, ProgressLineNeverMixesWithResults) {
  if (kWindowsBuild) GTEST_SKIP() << "pseudo-terminals are a POSIX matter";
  fs::create_directory(dir_ / "spool");
  // Enough work for the run to last well past the first tenth of a second,
  // so that the line is drawn: headers of a hundred items.
  const int kFiles = 10000;
  std::string header;
  for (int i = 0; i < 100; ++i) header += "DATATYPE(X12) ";
  for (int i = 0; i < kFiles; ++i) {
    file("spool/m" + std::to_string(10000 + i) + ".msg", header + "CLASS(NEXT);body");
  }
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  // The 60 is the terminal's width in columns, which the last loop measures each drawing against.
  std::string seen =
      talmo_test::runOnTerminal(TALMO_CLI_PATH, {"check", (dir_ / "spool").string()}, 60, status);
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(status, 0) << seen.substr(0, 2000);
  size_t drawn = 0;
  // Each drawing of the progress line starts with a return, an erase and a "[".
  for (size_t at = seen.find("\r\x1b[K["); at != std::string::npos;
       at = seen.find("\r\x1b[K[", at + 1)) {
    ++drawn;
  }
  // At most ten times a second (and one more for the start).
  EXPECT_GE(drawn, 1u);
  // For example, a run of 2.5 seconds allows at most int(25.0) + 1 = 26 drawings.
  EXPECT_LE(drawn, static_cast<size_t>(spent.count() * 10) + 1);
  // Results are judged as a terminal would show them, so a result drawn over a progress line that
  // was not erased would show up here.
  std::vector<std::string> lines = screenLines(seen);
  size_t results = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line.find(": reads back the same, 0 warnings") != std::string::npos) {
      ++results;
      // A "[" on a result's line means part of the progress line was left on it.
      EXPECT_EQ(line.find('['), std::string::npos) << "glued to the progress line: " << line;
    } else {
      // Only the summary, with its thousands separators, may share the screen with the results.
      EXPECT_EQ(line, "talmo: 10,000 messages read: 10,000 clean, 0 with warnings, 0 with errors");
    }
  }
  EXPECT_EQ(results, static_cast<size_t>(kFiles));
  // Every drawing fits the terminal, so that none wraps.
  for (size_t at = seen.find("\r\x1b[K["); at != std::string::npos;
       at = seen.find("\r\x1b[K[", at + 1)) {
    // Skips the 4 bytes "\r\x1b[K" and takes the drawing up to the next return or line break.
    std::string drawing = seen.substr(at + 4, seen.find_first_of("\r\n", at + 4) - (at + 4));
    size_t columns = static_cast<size_t>(
        std::count_if(drawing.begin(), drawing.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    EXPECT_LT(columns, 60u) << drawing;
  }
}

TEST_F(Cli, QuietSaysOnlyWhatItFound) {
  fs::create_directory(dir_ / "spool");
  file("spool/clean.msg", "CLASS(A);");
  file("spool/warned.msg", "COLOUR(red);");
  // The clean message gets no line. Under --quiet the summary on standard error is left out too.
  Outcome r = talmo({"check", "--quiet", (dir_ / "spool").string()});
  // A warning alone gives status 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, (dir_ / "spool" / "warned.msg").string() +
                       ": reads back the same, 1 warning\n"
                       "  warning: COLOUR: the name is not one of the sixteen fields "
                       "[unknown-name, at byte 0]\n");
  EXPECT_EQ(r.err, "");
}

// ---- A signal while writing ----

TEST_F(Cli, InterruptedWriteLeavesNoTemporaryFile) {
  if (kWindowsBuild) GTEST_SKIP() << "signals are a POSIX matter";
  // A large body (a sparse file: nothing is written to disk), so that the
  // write takes long enough to be interrupted.
  fs::path in = dir_ / "in" / "big.msg";
  fs::create_directory(dir_ / "in");
  spit(in, "A(1);");
  // 400u << 20 is 419,430,400 bytes. Growing the file past "A(1);" makes a large body without
  // writing it to disk.
  fs::resize_file(in, 400u << 20);
  fs::create_directory(dir_ / "out");
  spit(dir_ / "stdin", "");
  int pid = talmo_test::startProgram(TALMO_CLI_PATH,
                                     {"write", in.string(), "-o", (dir_ / "out/big.msg").string()},
                                     dir_ / "stdin", dir_ / "stdout", dir_ / "stderr");
  ASSERT_GT(pid, 0);
  bool interrupted = false;
  // Polls for up to a minute. The first entry to appear in out is talmo's file in progress, and
  // that is when the signal is sent.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !interrupted && std::chrono::steady_clock::now() < until;) {
    if (!fs::is_empty(dir_ / "out")) interrupted = talmo_test::signalProgram(pid, SIGTERM);
  }
  // finishProgram gives the signal that ended the program, or 0 if it exited on its own.
  int signal = talmo_test::finishProgram(pid);
  ASSERT_TRUE(interrupted) << "the write ended before it could be interrupted";
  if (signal == 0) GTEST_SKIP() << "the write had finished when the signal came";
  EXPECT_EQ(signal, SIGTERM);
  // Whatever talmo was writing must have been removed on SIGTERM. If anything is left, its name
  // appears in the failure message.
  EXPECT_TRUE(fs::is_empty(dir_ / "out")) << leftIn(dir_ / "out").front();
}

// ---- The command line ----

struct UsageCase {
  const char* name;
  Args args;
  int status;
  // Only a substring of standard error is matched, so one case can pin down just the part it
  // needs.
  std::string err;  // must appear on standard error
};
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, MisuseIsAnErrorShownEscaped) {
  // Standard input holds one message, for the cases that read "-".
  Outcome r = talmo(GetParam().args, "A(1);");
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Arguments, CliUsage, ::testing::Values(
    UsageCase{"no_file", {"parse"}, 2, "talmo: nothing to read: name files or folders, or a list of them with --files-from (- for standard input)\n"},
    UsageCase{"unknown_option", {"parse", "--colour", "-"}, 2, "talmo: unknown option \"--colour\"; did you mean \"--color\"?\n"},
    UsageCase{"switch_given_a_value", {"parse", "--json=maybe", "-"}, 2, "talmo: --json: \"maybe\" is not a value it takes (a switch: give it alone)\ntalmo: run talmo parse --help for its options and examples\n"},
    UsageCase{"required_option_missing", {"fields", "-"}, 2, "talmo: --field is required\ntalmo: run talmo fields --help for its options and examples\n"},
    UsageCase{"no_command", {}, 2, "talmo: no command given (the commands are parse, list, fields, write, check, stats, diff, make, body, info)\n"},
    UsageCase{"unknown_command", {"bogus", "-"}, 2, "talmo: unknown command \"bogus\" (the commands are"},
    UsageCase{"misspelt_command", {"chek", "-"}, 2, "talmo: unknown command \"chek\"; did you mean \"check\"?"},
    UsageCase{"file_that_begins_with_a_dash", {"parse", "-dash.msg"}, 2, "talmo: unknown option \"-dash.msg\"; a file whose name begins with \"-\" is named after --, as in: talmo parse -- -dash.msg\n"},
    UsageCase{"file_that_begins_with_a_dash_after_dashes", {"parse", "--", "-dash.msg"}, 2, "talmo: \"-dash.msg\": cannot open: No such file or directory\n"},
    UsageCase{"empty_output", {"write", "-", "-o", ""}, 2, "talmo: --output: the file's name is empty\n"},
    UsageCase{"empty_list", {"check", "--valid-list", "", "-"}, 2, "talmo: --valid-list: the file's name is empty\n"},
    UsageCase{"blank_led_setting", {"write", "-", "-o", "-", "--set", " CLASS=x"}, 2, "talmo: --set \" CLASS=x\": would not read back as one item: the name begins with white space\n"},
    UsageCase{"value_missing", {"parse", "--jobs"}, 2, "talmo: --jobs: a value is missing\n"},
    UsageCase{"option_of_the_line_after_the_command", {"parse", "--max-bytes", "2", "-"}, 2, "too large"},
    UsageCase{"help_is_no_error", {"parse", "--help"}, 0, ""},
    UsageCase{"value_escaped", {"--max-bytes", "\x1b[2J", "parse", "-"}, 2, "talmo: --max-bytes: \"\\x1b[2J\" is not a whole number from 0 to 2147483647\n"},
    UsageCase{"file_name_escaped", {"parse", "\x1b]0;x\x07.msg"}, 2, "talmo: \"\\x1b]0;x\\x07.msg\": cannot open"},
    UsageCase{"standard_input_twice", {"parse", "-", "-"}, 2, "standard input (-) is named more than once"},
    UsageCase{"standard_input_twice_in_make", {"make", "-", "--body", "-"}, 2, "standard input (-) is named more than once"}),
    CaseName());
// clang-format on

// ---- JSON keeps every byte of a name ----

TEST_F(Cli, JsonFileNamesThatAreNotUtf8StayApart) {
  if (kWindowsBuild) GTEST_SKIP() << "Windows file names are UTF-16";
  fs::create_directory(dir_ / "spool");
  // Two names that differ only in one byte that is not valid UTF-8.
  file("spool/x\xfe.msg", "A(1);");
  file("spool/x\xff.msg", "A(1);");
  Outcome r = talmo({"parse", "--json", (dir_ / "spool").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("x\\udcfe.msg\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x\\udcff.msg\""), std::string::npos) << r.out;
  // make reads such JSON back: the escapes stand for bytes no value holds.
  Outcome made = talmo({"make", "-"}, r.out.substr(0, r.out.find('\n')));
  // make accepts the first record even though its file name holds such escapes, and it writes the
  // record's items.
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "A(1) ;");
}

}  // namespace

namespace {

using talmo_test::CaseName;
using talmo_test::kWindowsBuild;

// ---- Standard streams named as files ----

// A name for a descriptor talmo has is written through it, appending where
// it appends: what was there before stays, and the file is the same file.
struct StreamNameCase {
  const char* name;
  const char* target;
  // When false, the descriptor is standard output's.
  bool toErrors;  // the descriptor is standard error's
};
void PrintTo(const StreamNameCase& c, std::ostream* os) {
  *os << c.name;
}

class CliStreamNames : public Cli, public ::testing::WithParamInterface<StreamNameCase> {};

TEST_P(CliStreamNames, AreWrittenThroughTheirDescriptor) {
  if (kWindowsBuild) GTEST_SKIP() << "these are POSIX names";
  // log is the file behind the stream that the target names. It already holds 9 bytes, which must
  // survive.
  fs::path log = dir_ / (GetParam().toErrors ? "stderr" : "stdout");
  spit(dir_ / "stdin", "CLASS(A);body");
  spit(log, "existing\n");
  fs::path other = dir_ / (GetParam().toErrors ? "stdout" : "stderr");
  // The other stream starts out empty.
  std::ofstream(other).close();
  // A second name for the file: replacing it would part the two.
  fs::create_hard_link(log, dir_ / "same");
  // The two streams swap roles depending on which one the case names.
  fs::path err = GetParam().toErrors ? log : other;
  fs::path out = GetParam().toErrors ? other : log;
  // Standard error appends as standard output does: ">>" for both.
  int status = talmo_test::runProgram(TALMO_CLI_PATH, {"write", "-", "-o", GetParam().target},
                                      dir_ / "stdin", out, err, {.appendOutput = true});
  EXPECT_TRUE(fs::equivalent(log, dir_ / "same")) << "replaced, not written through";
  EXPECT_EQ(status, 0) << slurp(dir_ / "stderr");
  // "existing\n" is 9 bytes, so the message written must begin at byte 9.
  EXPECT_EQ(slurp(log).substr(0, 9), "existing\n");
  EXPECT_EQ(slurp(log).substr(9), "CLASS(A) ;body");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, CliStreamNames, ::testing::Values(
    StreamNameCase{"dev_stdout", "/dev/stdout", false},
    StreamNameCase{"dev_fd_1", "/dev/fd/1", false},
    StreamNameCase{"proc_self_fd_1", "/proc/self/fd/1", false},
    StreamNameCase{"dev_stderr", "/dev/stderr", true},
    StreamNameCase{"dev_fd_2", "/dev/fd/2", true}),
    CaseName());
// clang-format on

// ---- Standard input that cannot be read ----

struct FailedInputCase {
  const char* name;
  Args args;
  // When false, standard input is a folder.
  bool closed;  // else a folder
  std::string out;
};
void PrintTo(const FailedInputCase& c, std::ostream* os) {
  *os << c.name;
}

class CliFailedInput : public Cli, public ::testing::WithParamInterface<FailedInputCase> {};

TEST_P(CliFailedInput, IsAnErrorAndWritesNothing) {
  if (kWindowsBuild && !GetParam().closed) GTEST_SKIP() << "no folder as standard input";
  fs::path keep = file("keep.msg", "KEEP(1);");
  Args args = GetParam().args;
  // KEEP stands for the file that must come through the run unchanged.
  for (std::string& a : args) {
    if (a == "KEEP") a = keep.string();
  }
  Outcome r;
  if (GetParam().closed) {
    r = talmo(args, "", {.closedInput = true});
  } else {
    fs::create_directory(dir_ / "folder");
    spit(dir_ / "stderr", "");
    // Standard input is opened on a folder, so reading it fails with EISDIR.
    r.status = talmo_test::runProgram(TALMO_CLI_PATH, args, dir_ / "folder", dir_ / "stdout",
                                      dir_ / "stderr");
    r.out = slurp(dir_ / "stdout");
    r.err = slurp(dir_ / "stderr");
  }
  EXPECT_EQ(r.status, 2);
  // Only the first line of standard error is compared.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            std::string("talmo: standard input: cannot read: ") +
                (GetParam().closed ? "Bad file descriptor\n" : "Is a directory\n"));
  // The JSON case must still give a record for "-", with its error in it.
  EXPECT_EQ(r.out, GetParam().out);
  // A failed read never reaches the write, so the output file keeps its old contents.
  EXPECT_EQ(slurp(keep), "KEEP(1);");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, CliFailedInput, ::testing::Values(
    FailedInputCase{"write_folder", {"write", "-", "-o", "KEEP"}, false, ""},
    FailedInputCase{"write_closed", {"write", "-", "-o", "KEEP"}, true, ""},
    FailedInputCase{"parse_json_folder", {"parse", "--json", "-"}, false, "{\"error\":\"cannot read: Is a directory\",\"file\":\"-\"}\n"},
    FailedInputCase{"check_closed", {"check", "-"}, true, ""}),
    CaseName());
// clang-format on

// ---- Where a write may go ----

// A list to the file standard output already writes to, by any name, is
// refused as one to "-" is: it would mix into the results (and replacing
// the file would lose them).
TEST_F(Cli, AListToTheFileOfStandardOutputIsRefused) {
  fs::path in = file("in.msg", "CLASS(A);");
  // This is the very file the fixture sends talmo's standard output to, named by its path, not as
  // "-".
  const fs::path out = dir_ / "stdout";
  Outcome r = talmo({"check", "--valid-list", out.string(), in.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talmo: \"" + out.string() +
                       "\": is standard output, which carries the results; name a file for the "
                       "list\n");
  // The run is refused before any result is printed.
  EXPECT_EQ(r.out, "");
}

TEST_F(Cli, TheTwoListsGoToTwoFiles) {
  fs::path in = file("in.msg", "CLASS(A);"), list = dir_ / "list.txt";
  // The "." makes the second name a different string for the same file.
  Outcome r = talmo({"check", "--valid-list", list.string(), "--invalid-list",
                     (dir_ / "." / "list.txt").string(), in.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talmo: \"" + (dir_ / "." / "list.txt").string() +
                       "\": is also --valid-list; the two lists go to two files\n");
  // Neither list is written once the two are found to be the same file.
  EXPECT_FALSE(fs::exists(list));
}

// What a run writes is never read as a message by its own walk: the file
// standard output goes to, a list's new file (skipped, said), and a file a
// list would replace (read, and then not replaced).
TEST_F(Cli, WhatThisRunWritesIsNeverTakenForAMessage) {
  fs::create_directory(dir_ / "spool");
  const fs::path spool = dir_ / "spool";
  const std::string a = file("spool/a.msg", "CLASS(A);").string(),
                    b = file("spool/b.msg", "CONTROLNUM(007);").string();
  // Builds a path the way the walk prints it, with the platform's separator after the spool.
  auto walked = [&](const std::string& name) {
    return spool.string() + (kWindowsBuild ? "\\" : "/") + name;
  };

  // Standard output goes to a file inside the spool being walked.
  Outcome results = talmoTo(spool / "out.jsonl", {"parse", "--json", spool.string()});
  EXPECT_EQ(results.status, 0) << results.err;
  // Only a.msg and b.msg get records; out.jsonl is skipped.
  EXPECT_EQ(std::count(results.out.begin(), results.out.end(), '\n'), 2) << results.out;
  EXPECT_EQ(results.err, "talmo: \"" + walked("out.jsonl") +
                             "\": skipped: the file standard output writes to\n");
  fs::remove(spool / "out.jsonl");

  const fs::path valid = spool / "valid.txt";
  // --files-from - reads the spool's path from standard input. The valid list's new file lies
  // inside that spool.
  Outcome list =
      talmo({"check", "--files-from", "-", "--valid-list", valid.string()}, spool.string() + "\n");
  EXPECT_EQ(list.status, 1) << list.err;
  // b.msg's CONTROLNUM of 007 has leading zeros, which earns a warning. So only a.msg is valid,
  // and the status is 1.
  EXPECT_EQ(slurp(valid), walked("a.msg") + "\n");
  EXPECT_NE(list.err.find(": skipped: a list this run writes\n"), std::string::npos) << list.err;
  fs::remove(valid);

  // The invalid list names a.msg, a message this run reads.
  Outcome over = talmo({"check", "--files-from", "-", "--invalid-list", a}, spool.string() + "\n");
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(
      over.err.find("talmo: \"" + a + "\": is a message this run read; not replaced by the list\n"),
      std::string::npos)
      << over.err;
  EXPECT_EQ(slurp(a), "CLASS(A);");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(spool)) files += e.is_regular_file();
  // Only a.msg and b.msg remain, so the refused list left no new file behind.
  EXPECT_EQ(files, 2u) << "no new file left behind";
}

// A message written to a terminal is shown escaped: its bytes could be
// commands to the terminal.
TEST_F(Cli, AMessageToATerminalIsShownEscaped) {
  if (kWindowsBuild) GTEST_SKIP() << "pseudo-terminals are a POSIX matter";
  fs::path in = file("in.msg",
                     "A(1);\x1b]0;owned\x07"
                     "body");
  int status = -1;
  std::string seen =
      talmo_test::runOnTerminal(TALMO_CLI_PATH, {"body", in.string(), "-o", "-"}, 200, status);
  EXPECT_EQ(status, 0) << seen;
  // Not a single raw ESC reaches the terminal.
  EXPECT_EQ(seen.find('\x1b'), std::string::npos) << seen;
  EXPECT_NE(seen.find("\\x1b]0;owned\\x07body"), std::string::npos) << seen;
}

// A plug-in named by its bare name is the file here, not one a library
// search finds.
TEST_F(Cli, APlugInByItsBareNameIsTheFileHere) {
  fs::copy_file(fs::path(TALMO_CLI_PATH).parent_path() / TALMO_DELIVERABLE_FILE, dir_ / "copy.lil");
  const fs::path was = fs::current_path();
  // The process's current folder is changed so that "copy.lil" can only be found there.
  fs::current_path(dir_);
  Outcome r = talmo({"--plugin", "copy.lil", "info"});
  // The current folder is set back before any check, so a failure here leaves it as it was.
  fs::current_path(was);
  EXPECT_EQ(r.status, 0) << r.err;
  // info shows which plug-in file it loaded, and that must be the copy.
  EXPECT_NE(r.out.find("copy.lil"), std::string::npos) << r.out;
}

// check --json --quiet: the records of the messages with findings, and
// nothing else.
TEST_F(Cli, CheckJsonQuietHasOnlyFindings) {
  fs::path clean = file("clean.msg", "CLASS(A);"), warned = file("warned.msg", "COLOUR(red);");
  Outcome r = talmo({"check", "--json", "--quiet", clean.string(), warned.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  // One record, for warned.msg. Nothing for clean.msg.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("unknown-name"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// A regular file is measured against --max-memory before it is read: half
// of it at the most, as reading and checking take twice its bytes.
TEST_F(Cli, AFileTooLargeForTheMemoryBudgetIsNotRead) {
  // 5 + 600 = 605 bytes. The budget of 1,000 allows at most 500, so the file is refused before it
  // is read.
  fs::path big = file("big.msg", "A(1);" + std::string(600, 'x'));
  Outcome r = talmo({"--max-memory", "1000", "check", big.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "talmo: \"" + big.string() +
                "\": 605 bytes would take more memory than --max-memory allows (1,000); not "
                "read\n");
}

// ---- A message past the memory budget ----

TEST_F(Cli, AMessagePastTheMemoryBudgetIsRefusedAndTheOthersAreWhole) {
  fs::create_directory(dir_ / "spool");
  file("spool/a.msg", "CLASS(A);");
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "A(1) ";
  // 2,000 items of 5 bytes plus the ";" make 10,001 bytes. That is well inside half of 100,000, so
  // the size check lets it through and the refusal comes from the estimate of memory given in the
  // error.
  file("spool/b.msg", many + ";");
  file("spool/c.msg", "CLASS(C);");
  const std::string b = (dir_ / "spool" / "b.msg").string();
  const std::string said = "talmo: \"" + b +
                           "\": would take about 312,002 bytes of memory to read, more than "
                           "--max-memory allows (100,000); not read\n";
  Outcome json = talmo({"--max-memory", "100000", "parse", "--json", (dir_ / "spool").string()});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, said);
  std::vector<std::string> lines;
  // Splits on '\n'; any text after the last '\n' would not be counted as a line.
  for (size_t at = 0, end; (end = json.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(json.out.substr(at, end - at));
  }
  // Three records in walk order: a.msg, the error for b.msg, then c.msg.
  ASSERT_EQ(lines.size(), 3u) << json.out;
  EXPECT_EQ(lines[0].rfind("{\"body_bytes\":0,", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"error\":\"would take about 312,002 bytes", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("{\"body_bytes\":0,", 0), 0u) << lines[2];
  Outcome text = talmo({"--max-memory", "100000", "check", (dir_ / "spool").string()});
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.out.find("a.msg: reads back the same"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("c.msg: reads back the same"), std::string::npos) << text.out;
  // The refused message is counted among the errors in the summary.
  EXPECT_EQ(text.err, said + "talmo: 3 messages read: 2 clean, 0 with warnings, 1 with errors\n");
}

// ---- Threads ----

TEST_F(Cli, JobsAreAtLeastOneAndCappedWhereMoreCannotHelp) {
  Outcome none = talmo({"check", "-j", "0", "-"}, "A(1);");
  // Zero jobs is a usage error, and standard error points to the command's help.
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "talmo: --jobs: \"0\" is not a whole number from 1 to 4294967295\n"
            "talmo: run talmo check --help for its options and examples\n");
  Outcome many = talmo({"parse", "-j", "100000", "-"}, "A(1);");
  // Too many jobs is no error: the count is lowered, and a note on standard error says so.
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_NE(many.err.find(" threads (4 a core) are used; more cannot help\n"), std::string::npos)
      << many.err;
  EXPECT_EQ(many.err.rfind("talmo: -j 100000: ", 0), 0u) << many.err;
}

// ---- Values write would change ----

struct ChangeCase {
  const char* name;
  std::string header;
  Args more;  // after write - -o -
  int status;
  std::string said;  // standard error
  std::string written;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class CliChanges : public Cli, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(CliChanges, AreRefusedOrForced) {
  // The case's extra arguments, such as --force, --set or --unset, follow these.
  Args args = {"write", "-", "-o", "-"};
  args.insert(args.end(), GetParam().more.begin(), GetParam().more.end());
  Outcome r = talmo(args, GetParam().header);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // Standard error and standard output are both compared in full.
  EXPECT_EQ(r.err, GetParam().said);
  EXPECT_EQ(r.out, GetParam().written);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, CliChanges, ::testing::Values(
    ChangeCase{"integer_past_32_bits", "CONTROLNUM(99999999999);", {}, 2, "talmo: standard input: \"CONTROLNUM\": the value 99999999999 would read back as 2147483647 (the plug-in's integers hold 32 bits)\ntalmo: standard input: nothing written: 1 item would not be written as given (--force writes them all the same)\n", ""},
    ChangeCase{"integer_forced", "CONTROLNUM(99999999999);", {"--force"}, 0, "talmo: standard input: warning: \"CONTROLNUM\": the value 99999999999 would read back as 2147483647 (the plug-in's integers hold 32 bits)\n", "CONTROLNUM(2147483647) ;"},
    ChangeCase{"negative_date_part", "DATE(-10101);", {}, 2, "talmo: standard input: \"DATE\": the value \"1999-01-01\" would be written as \"-010101\" and read back as \"2000-10-10\"\ntalmo: standard input: nothing written: 1 item would not be written as given (--force writes them all the same)\n", ""},
    ChangeCase{"normal_forms_are_kept", "CONTROLNUM(+000123) RECLEN( 80) DATE(021399) TIME(1230);", {}, 0, "", "CONTROLNUM(123) RECLEN(80) DATE(021399) TIME(123000) ;"},
    ChangeCase{"integer_trailing_text", "CONTROLNUM(12abc);", {}, 2, "talmo: standard input: \"CONTROLNUM\": the text \"12abc\" would be written as \"12\", the number alone\ntalmo: standard input: nothing written: 1 item would not be written as given (--force writes them all the same)\n", ""},
    ChangeCase{"integer_no_digits", "RECLEN(abc);", {"--force"}, 0, "talmo: standard input: warning: \"RECLEN\": the text \"abc\" would be written as \"0\", the number alone\n", "RECLEN(0) ;"},
    ChangeCase{"time_cut", "TIME(12304599);", {}, 2, "talmo: standard input: \"TIME\": the text \"12304599\" would be written as \"123045\"\ntalmo: standard input: nothing written: 1 item would not be written as given (--force writes them all the same)\n", ""},
    ChangeCase{"date_with_trailing_text", "DATE(240131x);", {}, 2, "talmo: standard input: \"DATE\": the text \"240131x\" would be written as \"240131\"\ntalmo: standard input: nothing written: 1 item would not be written as given (--force writes them all the same)\n", ""},
    ChangeCase{"unset_the_first_item", "A(1) B(2) C(3);body", {"--unset", "A"}, 0, "", "B(2) C(3) ;body"},
    ChangeCase{"set_a_day_the_calendar_lacks", "A(1);", {"--set", "DATE=2020-02-30"}, 2, "talmo: --set \"DATE=2020-02-30\": \"2020-02-30\" is not a day the calendar has\n", ""},
    ChangeCase{"set_a_leap_day", "A(1);", {"--set", "DATE=2000-02-29"}, 0, "", "A(1) DATE(000229) ;"},
    ChangeCase{"set_a_time_the_clock_lacks", "A(1);", {"--set", "TIME=25:00:00"}, 2, "talmo: --set \"TIME=25:00:00\": \"25:00:00\" is not a time the clock has\n", ""}),
    CaseName());
// clang-format on

// The Unix build reads a header as UTF-8: bytes that are not become U+FFFD,
// which a write would put in their place.
TEST_F(Cli, WriteRefusesToReplaceBytesThatAreNotUtf8) {
  if (kWindowsBuild) GTEST_SKIP() << "the Windows build reads each byte as a character";
  // 0xff is not valid UTF-8, so the plug-in would read it as U+FFFD.
  Outcome r = talmo({"write", "-", "-o", "-"}, "SENDER(a\xff);");
  EXPECT_EQ(r.status, 2);
  // The error shows the byte as the escape \xff, and the replacement as the three bytes EF BF BD
  // that it would be written as.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "talmo: standard input: \"SENDER\": the value \"a\\xff\" would be written as "
            "\"a\xef\xbf\xbd\"");
}

// ---- Items separated by CRLF ----

TEST_F(Cli, CrlfBetweenItemsChangesNoOffsetAndNoName) {
  const std::string header = "DATATYPE(X12)\r\nCLASS(NEXT)\r\nCONTROLNUM(123);";
  Outcome offsets = talmo({"parse", "--json", "-"}, header);
  // "DATATYPE(X12)" is 13 bytes, and with the CRLF after it CLASS starts at 15. "CLASS(NEXT)" adds
  // 11 bytes and another CRLF adds 2, so CONTROLNUM starts at 28.
  EXPECT_NE(offsets.out.find("{\"name\":\"CLASS\",\"offset\":15,"), std::string::npos)
      << offsets.out;
  EXPECT_NE(offsets.out.find("{\"name\":\"CONTROLNUM\",\"offset\":28,"), std::string::npos)
      << offsets.out;
  Outcome checked = talmo({"check", "-"}, header);
  EXPECT_EQ(checked.status, 0) << checked.out;
  // CRLF between items gives no warning, and the message reads back the same.
  EXPECT_EQ(checked.out, "-: reads back the same, 0 warnings\n");
}

}  // namespace

namespace {

using talmo_test::kWindowsBuild;

TEST_F(Cli, WindowsDevicesAreWrittenThrough) {
  if (!kWindowsBuild) GTEST_SKIP() << "NUL and CON are Windows names";
  for (const char* device : {"NUL", "nul", "NUL:", "\\\\.\\NUL"}) {
    Outcome r = talmo({"write", "-", "-o", device}, "A(1);");
    EXPECT_EQ(r.status, 0) << device << ": " << r.err;
    EXPECT_EQ(r.err, "") << device;
  }
}

// The text of --set arrives as typed and is written as typed; the Windows
// build's plug-in reads it back a character a byte, which is said.
TEST_F(Cli, SetWritesACharacterValueAsTyped) {
  // A value of six non-ASCII bytes, passed to --set as typed.
  Outcome r = talmo({"write", "-", "-o", "-", "--set", "CLASS=\xe3\x83\x86\xe3\x82\xb9"}, "A(1);");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "A(1) CLASS(\xe3\x83\x86\xe3\x82\xb9) ;");
  // The note that the value reads back differently appears on the Windows build and nowhere else.
  EXPECT_EQ(r.err.find("written as given, the value reads back as ") != std::string::npos,
            kWindowsBuild)
      << r.err;
}

}  // namespace
