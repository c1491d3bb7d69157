// Fuzz target: any bytes as a --where expression. What reads is evaluated
// against the shipped samples and a few small messages; what does not must
// point inside the expression. Nothing may crash, hang or grow without
// bound on any expression.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "check_rules.h"
#include "filter.h"
#include "fuzz_plugin.h"

namespace {

std::vector<std::unique_ptr<talmo::Message>>& messages() {
  static std::vector<std::unique_ptr<talmo::Message>> all = [] {
    std::vector<std::string> bytes = {";", "CLASS(A) CLASS(B) CONTROLNUM(-007) DATE(0203",
                                      "SENDER(M\xfc) TIME(235959) @x( y );body"};
    for (const auto& entry : std::filesystem::directory_iterator(TALMO_SAMPLES_DIR)) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::unique_ptr<talmo::Message>> made;
    for (std::string& b : bytes) made.push_back(talmo::readMessage(talmo_fuzz::talmoClass(), b));
    return made;
  }();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> codes = talmo::allFindingCodes();
  talmo::ExpressionError error;
  auto filter = talmo::Filter::read(text, codes, error);
  if (!filter) {
    if (error.at > size || error.what.empty()) std::abort();
    return 0;
  }
  for (auto& message : messages()) {
    if (!message) std::abort();
    static const std::string path = "fuzz.msg";
    talmo::MessageFacts facts(
        path, *message, [&] { return talmo::findingCodes(talmo_fuzz::talmoClass(), *message); });
    std::string why;
    if (filter->matches(facts, why) == talmo::Filter::Verdict::kError && why.empty()) std::abort();
  }
  return 0;
}
