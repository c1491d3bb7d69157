// The fixture of talmo's end-to-end suites: a temporary folder per test,
// files written into it, and talmo run in it as a user runs it.
#ifndef TALMO_TESTS_CLI_H
#define TALMO_TESTS_CLI_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "plugin.h"
#include "run_program.h"

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talmo-cli-" + std::to_string(std::random_device()()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Other users (an unprivileged run) may enter it.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) {
      if (!e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
  }

  fs::path file(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    spit(p, bytes);
    return p;
  }
  static std::string sample(const std::string& name) {
    return std::string(TALMO_SAMPLES_DIR) + "/" + name;
  }

  // Runs talmo with the arguments, standard input from stdinText.
  Outcome talmo(const Args& args, const std::string& stdinText = "", talmo_test::RunAs how = {}) {
    return talmoTo(dir_ / "stdout", args, stdinText, how);
  }
  // The same with standard input read from in (a FIFO, say).
  Outcome talmoFrom(const fs::path& in, const Args& args) {
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    Outcome r;
    r.status = talmo_test::runProgram(TALMO_CLI_PATH, args, in, out, err);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }
  // The same with standard output sent to out (a device, say).
  Outcome talmoTo(const fs::path& out, const Args& args, const std::string& stdinText = "",
                  talmo_test::RunAs how = {}) {
    fs::path in = dir_ / "stdin", err = dir_ / "stderr";
    spit(in, stdinText);
    Outcome r;
    r.status = talmo_test::runProgram(TALMO_CLI_PATH, args, in, out, err, how);
    if (fs::is_regular_file(out)) r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  fs::path dir_;
};

// A folder under /tmp that every user may enter, with a copy of talmo, its
// host library and the plug-in in bin/: the checkout and the temporary
// folder may be private (root's home, a mktemp -d), and an unprivileged
// user must reach both the program and what it reads. Removed at the end.
class PublicFolder {
 public:
  PublicFolder() {
    fs::path root = "/tmp/talmo-public-" + std::to_string(std::random_device()());
    std::error_code ec;
    if (!fs::create_directory(root, ec)) return;
    root_ = root;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(root_ / "bin");
    fs::path built = fs::path(TALMO_CLI_PATH).parent_path();
    for (const fs::path& p :
         {fs::path(TALMO_CLI_PATH), fs::path(TESSPLUG_PATH), built / TALMO_DELIVERABLE_FILE}) {
      fs::copy_file(p, root_ / "bin" / p.filename());
    }
  }
  ~PublicFolder() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root_, ec)) {
      if (!e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  std::string talmo() const { return (root_ / "bin" / "talmo").string(); }
  // How the copy runs as an unprivileged user: its host library beside it.
  talmo_test::RunAs unprivileged() const {
    return {.unprivileged = true, .libraryPath = (root_ / "bin").string()};
  }

 private:
  fs::path root_;
};

#endif
