// Fuzz target: any bytes as the JSON of talmo make, read by
// itemsFromJsonText. What reads is made into a tree through the loaded
// plug-in and written, and the written header read back for make's
// warnings, as make does. What does not must be refused in words: an error
// of the JSON reader with a line and column inside the text and never the
// library's exception code, any other error naming the item or the shape
// it wants. Nothing may crash, hang or grow without bound on any input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "changes.h"
#include "check_rules.h"
#include "fuzz_plugin.h"
#include "make.h"
#include "message.h"

namespace {

// The number at the front of text, moving past it; false when there is none.
bool number(std::string_view& text, size_t& n) {
  size_t digits = 0;
  n = 0;
  while (digits < text.size() && digits < 12 && text[digits] >= '0' && text[digits] <= '9') {
    n = n * 10 + static_cast<size_t>(text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0;
}

bool startsWith(std::string_view text, std::string_view front) {
  return text.substr(0, front.size()) == front;
}

// Whether the error is one itemsFromJsonText may give for the text. The
// library's words may quote the text, so only their front is looked at.
bool saidWell(std::string_view error, std::string_view text) {
  if (startsWith(error, "expected an object with \"items\"")) return true;
  if (startsWith(error, "item ")) {
    size_t why = error.find(": ");
    return why != std::string_view::npos && why + 2 < error.size();
  }
  for (std::string_view lead : {"not valid JSON at line ", "cannot read the JSON at line "}) {
    if (!startsWith(error, lead)) continue;
    error.remove_prefix(lead.size());
    size_t line = 0, column = 0;
    if (!number(error, line) || !startsWith(error, ", column ")) return false;
    error.remove_prefix(9);
    if (!number(error, column) || !startsWith(error, ": ")) return false;
    error.remove_prefix(2);
    // The end of the text is one past its last byte.
    const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return line >= 1 && line <= lines && column >= 1 && column <= text.size() + 1 &&
           !error.empty() && !startsWith(error, "[json.exception") &&
           !startsWith(error, "parse error");
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<talmo::MadeItem> items;
  std::string error;
  if (!talmo::itemsFromJsonText(text, items, error)) {
    if (!saidWell(error, text)) std::abort();
    return 0;
  }
  talmo::Message made;
  made.parser = std::make_unique<tessplug::Parser>(talmo_fuzz::talmoClass(), "");
  if (!made.parser->createContext()) std::abort();
  std::vector<talmo::GivenItem> given;
  for (auto& item : items) {
    given.push_back({item.name, "", false});
    made.parser->addChild(made.parser->root(), item.name, std::move(item.value));
  }
  std::string header = talmo::writeHeader(made);
  if (header.empty() || header.back() != ';') std::abort();
  // What make would refuse or say, as it does before writing.
  talmo::Changes changes = talmo::changesOf(talmo_fuzz::talmoClass(), made, given, header);
  for (const talmo::Finding& f : changes.made) {
    if (f.text.empty()) std::abort();
  }
  return 0;
}
