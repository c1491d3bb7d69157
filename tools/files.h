// talmo's files: messages read whole within a limit, the message files that
// arguments name (folders walked), and messages written to standard output
// or a file without ever losing a byte in silence.
#ifndef TALMO_TOOLS_FILES_H
#define TALMO_TOOLS_FILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talmo {

// File names arrive as UTF-8 on every platform; std::filesystem takes them
// as such only through char8_t.
std::filesystem::path pathOf(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path);

// The host counts a bit stream's bytes in an int: no message is larger.
// --max-bytes may lower the limit.
const std::uintmax_t kLargestMessage = 2147483647;
extern std::uintmax_t messageLimit;

// The whole file, or standard input for "-", refused (with the error said)
// as soon as it passes the message limit.
bool readFile(const std::string& path, std::string& bytes);

// What an argument names: a message file to read, or an entry of a walk that
// is skipped (said, not counted) or cannot be read (said, counted as an
// error), in the order given, each folder walked recursively in sorted
// order.
struct Entry {
  enum Kind { kMessage, kSkipped, kUnreadable };
  std::string path;
  Kind kind = kMessage;
  std::string why;  // for kSkipped and kUnreadable
};
std::vector<Entry> messageEntries(const std::vector<std::string>& arguments);

// Whether two names are the same file (either may not exist yet).
bool sameFile(const std::string& a, const std::string& b);

// A message, header then body, to standard output ("-") or a file; false,
// with the error said, when any byte could not be written.
bool writeMessage(const std::string& out, std::string_view header, std::string_view body);

}  // namespace talmo

#endif
