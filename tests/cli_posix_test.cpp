// talmo end to end where only a POSIX system can set the scene: files and
// links owned by other users, a bound on memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"

namespace {

// A link another user made in a shared folder (sticky, anyone may write)
// is not followed, as the kernel would not follow it for this user; a file
// the user may not write is not replaced, though its folder would allow it.
TEST_F(Cli, AWriteKeepsToWhatTheUserMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users";
  PublicFolder pub;
  if (pub.root().empty()) GTEST_SKIP() << "no folder under /tmp";
  fs::path shared = pub.root() / "shared", victim = pub.root() / "shared" / "victim.msg";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  spit(victim, "VICTIM(1);");
  fs::permissions(victim, fs::perms::all);
  fs::path link = shared / "planted.msg", readOnly = shared / "read-only.msg";
  fs::create_symlink(victim, link);
  ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
  spit(readOnly, "MINE(1);");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  const struct {
    fs::path out;
    std::string said;
  } cases[] = {
      {link,
       "\": cannot write: a link another user made in a shared folder, which is not "
       "followed\n"},
      {readOnly, "\": cannot write: Permission denied\n"},
  };
  for (const auto& c : cases) {
    spit(dir_ / "stdin", "A(1);");
    Outcome r;
    r.status =
        talmo_test::runProgram(pub.talmo(), {"write", "-", "-o", c.out.string()}, dir_ / "stdin",
                               dir_ / "stdout", dir_ / "stderr", pub.unprivileged());
    r.err = slurp(dir_ / "stderr");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "talmo: \"" + c.out.string() + c.said);
  }
  EXPECT_EQ(slurp(victim), "VICTIM(1);");
  EXPECT_EQ(slurp(readOnly), "MINE(1);");
}

// A path a list of lines cannot hold is named and makes the run an error,
// though its message is clean.
TEST_F(Cli, APathLeftOutOfAListIsAnError) {
  fs::path odd = file("two\nlines.msg", "CLASS(A);"), list = dir_ / "valid.txt";
  Outcome r = talmo({"check", "--valid-list", list.string(), odd.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": the path holds a line break; left out of \"" + list.string() +
                       "\" (-0 lists it whole)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(list), "");
}

// Results that could not be written leave the lists as they were: a list
// of a walk cut short would say less than it seems to.
TEST_F(Cli, ListsOfAWalkCutShortAreNotWritten) {
  fs::path in = file("in.msg", "CLASS(A);"), list = file("valid.txt", "old\n");
  Outcome r =
      talmo({"check", "--valid-list", list.string(), in.string()}, "", {.closedOutput = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(slurp(list), "old\n");
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename());
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [](const fs::path& p) { return p.string().rfind(".valid", 0) == 0; }),
            0);
}

// A path ending in a carriage return is no line of a list: read back, the
// CR would be taken for the line's end and another file read.
TEST_F(Cli, APathEndingInACarriageReturnIsNoLine) {
  const std::string cr = file("end\r", "CLASS(A);").string();
  file("end", "CLASS(B);");
  const std::string why =
      "the path ends with a carriage return, which a list read back takes for the line's end";
  Outcome list = talmo({"list", cr});
  EXPECT_EQ(list.status, 2);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err,
            "talmo: \"" + (dir_ / "end\\r").string() + "\": " + why + "; -0 lists it whole\n");
  const fs::path valid = dir_ / "valid.txt";
  Outcome check = talmo({"check", "--quiet", "--valid-list", valid.string(), cr});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err, "talmo: \"" + (dir_ / "end\\r").string() + "\": " + why +
                           "; left out of \"" + valid.string() + "\" (-0 lists it whole)\n");
  EXPECT_EQ(slurp(valid), "");
}

// Standard input and output by their other names: a pipe on standard
// input named twice (as - and /dev/stdin) would be read by two readers, a
// list to /dev/stdout would mix into the results, and a file redirected
// in is the input a write may not replace.
TEST_F(Cli, StandardStreamsByTheirOtherNames) {
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] {
    // talmo may end before it reads: the write then fails, and its SIGPIPE
    // stays with this thread, blocked.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    int fd = open(pipe.c_str(), O_WRONLY);
    if (fd >= 0) {
      EXPECT_GE(write(fd, "A(1);", 5), -1);
      close(fd);
    }
  });
  Outcome twice = talmoFrom(pipe, {"check", "--rules", "/dev/stdin", "-"});
  writer.join();
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err,
            "talmo: \"/dev/stdin\" is standard input, which is named more than once; it can be "
            "read only once\n");

  fs::path in = file("in.msg", "CLASS(A);");
  Outcome list = talmo({"check", "--invalid-list", "/dev/stdout", in.string()});
  EXPECT_EQ(list.status, 2);
  EXPECT_EQ(list.err,
            "talmo: \"/dev/stdout\": is standard output, which carries the results; name a file "
            "for the list\n");

  Outcome over = talmo({"write", "-", "-o", (dir_ / "stdin").string()}, "CONTROLNUM(007);");
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "talmo: \"" + (dir_ / "stdin").string() +
                          "\": is the input file (standard input); write to another file\n");
  EXPECT_EQ(slurp(dir_ / "stdin"), "CONTROLNUM(007);");
}

// Out of memory on one message, with the others' results around it: that
// message's error, and every other record whole, at one thread and at two
// (whose results are held in memory until their turn).
struct MemoryCase {
  const char* name;
  const char* jobs;
  bool json;
  long megabytes;  // too few for the large message, enough for the rest
};
class CliMemory : public Cli, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(CliMemory, RunningOutOfMemoryCutsNoRecord) {
#if defined(TALMO_EMULATED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an emulator or a sanitizer takes the address space for itself";
#else
  const MemoryCase& c = GetParam();
  fs::create_directory(dir_ / "spool");
  file("spool/a.msg", "CLASS(A) CONTROLNUM(1);");
  std::string many;
  for (int i = 0; i < 1000000; ++i) many += "A(1) ";
  file("spool/many.msg", many + ";");
  file("spool/z.msg", "CLASS(Z) CONTROLNUM(2);");
  Args args = {"parse", "-j", c.jobs, (dir_ / "spool").string()};
  if (c.json) args.insert(args.begin() + 1, "--json");
  Outcome r = talmo(args, "", {.memoryLimit = c.megabytes << 20});
  ASSERT_EQ(r.status, 2) << r.err;
  // Said once ("out of memory", or "... while the plug-in read it").
  const std::string said = "talmo: \"" + (dir_ / "spool/many.msg").string() + "\": out of memory";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  if (c.json) {
    const std::string a = (dir_ / "spool/a.msg").string(), z = (dir_ / "spool/z.msg").string();
    std::istringstream lines(r.out);
    std::vector<std::string> records;
    for (std::string line; std::getline(lines, line);) records.push_back(line);
    ASSERT_EQ(records.size(), 3u) << r.out;
    EXPECT_EQ(records[0].rfind("{\"body_bytes\":0,\"closed\":true,\"file\":\"" + a, 0), 0u);
    EXPECT_EQ(records[1].rfind("{\"error\":\"out of memory", 0), 0u) << records[1];
    EXPECT_NE(records[1].find("\"file\":\"" + (dir_ / "spool/many.msg").string() + "\"}"),
              std::string::npos)
        << records[1];
    EXPECT_EQ(records[2].rfind("{\"body_bytes\":0,\"closed\":true,\"file\":\"" + z, 0), 0u);
    EXPECT_EQ(records[2].back(), '}');
  } else {
    EXPECT_EQ(r.out.find("\n  A "), std::string::npos) << "none of the large message's rows";
    EXPECT_NE(r.out.find("CONTROLNUM  integer    2\n"), std::string::npos) << r.out;
  }
#endif
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Jobs, CliMemory, ::testing::Values(
    MemoryCase{"one_thread_json", "1", true, 100},
    MemoryCase{"two_threads_json", "2", true, 160},
    MemoryCase{"two_threads_table", "2", false, 160}),
    talmo_test::CaseName());
// clang-format on

}  // namespace
