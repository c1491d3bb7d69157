// Fuzz target: any bytes as a partner rule file. What reads is applied to
// the shipped samples and a few small messages, duplicates included; what
// does not must be refused with its error said. Nothing may crash, hang or
// grow without bound on any file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz_plugin.h"
#include "output.h"
#include "rules.h"

namespace {

std::vector<std::unique_ptr<talmo::Message>>& messages() {
  static std::vector<std::unique_ptr<talmo::Message>> all = [] {
    std::vector<std::string> bytes = {";", "SENDER(ACME) CONTROLNUM(7) COMMENT(x);",
                                      "SENDER(ACME) CONTROLNUM(007) DATE(0203",
                                      "SENDER(M\xfc) TIME(235959) CLASS(A) CLASS(B);body"};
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
  talmo::Rules rules;
  talmo::HeldErrors held;
  if (!rules.readText(text, "fuzz.toml")) {
    if (held.lines.empty()) std::abort();
    return 0;
  }
  talmo::Duplicates duplicates;
  for (auto& message : messages()) {
    if (!message) std::abort();
    static const std::string path = "fuzz.msg";
    talmo::MessageFacts facts(
        path, *message, [&] { return talmo::findingCodes(talmo_fuzz::talmoClass(), *message); });
    talmo::Rules::Applied applied;
    std::string why;
    if (!rules.apply(facts, applied, why)) {
      if (why.empty()) std::abort();
      continue;
    }
    duplicates.check(rules, "fuzz.msg", applied.unique, applied.findings);
  }
  return 0;
}
