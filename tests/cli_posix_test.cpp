// talmo end to end where only a POSIX system can set the scene: files and
// links owned by other users.
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
