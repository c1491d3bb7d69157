// talmo make: the items of a message from JSON of the shape that parse
// --json prints.
#ifndef TALMO_TOOLS_MAKE_H
#define TALMO_TOOLS_MAKE_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tessplug/host.h"

namespace talmo {

struct MadeItem {
  std::string name;
  tessplug::Value value;
};

// The items of message["items"], each {"name", "type", "value"}. type is a
// host value type by name (character, integer, date, time, boolean, real,
// decimal, timestamp, binary) or a raw type code (a number). On the first
// item that is not well formed, returns false with error naming it.
bool itemsFromJson(const nlohmann::json& message, std::vector<MadeItem>& items, std::string& error);

// The same from JSON text. Every error of the JSON reader (bad syntax, a
// number past the range of a double, arrays and objects nested deeper than
// 100) is said with the line and column, in bytes, of the byte where
// reading stopped, and the library's words for it, not as an exception. A
// byte that parse --json kept as \udcNN (not UTF-8) reads as U+FFFD: no
// value given to the host can hold it.
bool itemsFromJsonText(std::string_view text, std::vector<MadeItem>& items, std::string& error);

}  // namespace talmo

#endif
