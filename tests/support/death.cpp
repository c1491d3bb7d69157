// expectDeath (see death.h).
#include "death.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "plugin.h"
#include "run_program.h"

namespace talmo_test {

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

void expectDeath(const std::function<void()>& statement, const std::string& pattern) {
  if (!kEmulated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(statement(), pattern);
    return;
  }
  if (std::getenv(kDeathTestChild)) {
    statement();
    std::exit(0);  // it did not die: the parent says so
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  fs::path dir = fs::temp_directory_path() /
                 ("talmo-death-" + std::to_string(std::random_device()()) + "-" + name);
  fs::create_directories(dir);
  { std::ofstream(dir / "in"); }
  int status = runSelfAsDeathChild(
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name(), dir / "in",
      dir / "out", dir / "err");
  std::string said = slurp(dir / "err");
  fs::remove_all(dir);
  EXPECT_NE(status, 0) << "the statement did not end the process";
  EXPECT_TRUE(std::regex_search(said, std::regex(pattern))) << "standard error:\n"
                                                            << said << "\ndoes not match:\n"
                                                            << pattern;
}

}  // namespace talmo_test
