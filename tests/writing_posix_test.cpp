// talmo's files on their own, where timing cannot show a fault: an entry of
// a walk swapped for a pipe, a link or a device between the listing and the
// reading, and each signal that ends talmo while it writes a file. POSIX
// matters, built for POSIX only.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "death.h"
#include "files.h"
#include "output.h"
#include "platform.h"
#include "plugin.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("talmo-files-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Entries listed, then swapped: what is read is told by what is opened,
// and nothing blocks on a pipe the walk met.
TEST(Walked, EntriesSwappedAfterTheListingAreSkipped) {
  fs::path dir = freshFolder("swapped");
  spit(dir / "a.msg", "A(1);");
  spit(dir / "b.msg", "B(2);");
  spit(dir / "c.msg", "C(3);");
  spit(dir / "real.msg", "R(4);");
  fs::create_symlink("real.msg", dir / "d.msg");
  talmo::Entries entries;
  ASSERT_TRUE(entries.open({dir.string()}, {}));
  // The listing is made; now the swaps.
  fs::remove(dir / "a.msg");
  ASSERT_TRUE(talmo_test::makeNamedPipe(dir / "a.msg"));
  fs::remove(dir / "b.msg");
  fs::create_symlink("/dev/zero", dir / "b.msg");
  fs::remove(dir / "d.msg");
  fs::create_symlink("/dev/zero", dir / "d.msg");
  struct Expected {
    const char* name;
    talmo::Read read;
    std::string said;
  };
  const Expected expected[] = {
      {"a.msg", talmo::Read::kSkipped, "skipped: not a regular file"},
      {"b.msg", talmo::Read::kSkipped, "skipped: now a link, not the file the walk listed"},
      {"c.msg", talmo::Read::kDone, ""},
      {"d.msg", talmo::Read::kSkipped, "skipped: not a regular file"},
      {"real.msg", talmo::Read::kDone, ""},
  };
  for (const Expected& e : expected) {
    talmo::Entry entry;
    ASSERT_TRUE(entries.next(entry)) << e.name;
    EXPECT_EQ(fs::path(entry.path).filename(), e.name);
    std::string bytes, skipped;
    EXPECT_EQ(talmo::readEntry(entry, bytes, skipped), e.read) << e.name;
    EXPECT_EQ(skipped, e.said) << e.name;
  }
  talmo::Entry none;
  EXPECT_FALSE(entries.next(none));
  fs::remove_all(dir);
}

// The signal the seam raises once the new file is made.
int signalToRaise = 0;
void raiseIt() {
  std::raise(signalToRaise);
}

class SignalWhileWriting : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileWriting, LeavesNoTemporaryFile) {
  fs::path dir = fs::temp_directory_path() / ("talmo-files-signal-" + std::to_string(GetParam()) +
                                              "-" + std::to_string(talmo_test::kEmulated));
  fs::create_directories(dir);
  spit(dir / "out.msg", "old");
  talmo_test::expectDeath(
      [&] {
        // As a process started with the signal's default (the test runner
        // may have started this one ignoring some).
        std::signal(GetParam(), SIG_DFL);
        signalToRaise = GetParam();
        talmo::platform::afterTemporaryMade = raiseIt;
        talmo::writeMessage((dir / "out.msg").string(), "A(1) ;", "body");
      },
      "");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"out.msg"});
  std::ifstream in(dir / "out.msg");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
  fs::remove_all(dir);
}

// A signal talmo was started ignoring (nohup) stays ignored: the write
// goes on and ends.
TEST(SignalIgnored, StaysIgnored) {
  fs::path dir =
      fs::temp_directory_path() / ("talmo-files-ignored-" + std::to_string(talmo_test::kEmulated));
  fs::create_directories(dir);
  spit(dir / "out.msg", "old");
  talmo_test::expectDeath(
      [&] {
        std::signal(SIGHUP, SIG_IGN);
        signalToRaise = SIGHUP;
        talmo::platform::afterTemporaryMade = raiseIt;
        bool written = talmo::writeMessage((dir / "out.msg").string(), "A(1) ;", "body");
        std::exit(written ? 3 : 4);
      },
      "");
  std::ifstream in(dir / "out.msg");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "A(1) ;body");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return "signal_" + std::to_string(signal.param);
                         });

}  // namespace
