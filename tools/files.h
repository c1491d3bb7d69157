// talmo's files: messages read whole within a limit, and messages written
// to standard output or a file without ever losing a byte in silence.
#ifndef TALMO_TOOLS_FILES_H
#define TALMO_TOOLS_FILES_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entries.h"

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
// as soon as it passes the message limit. A failed read of standard input
// (a folder, or closed) is an error, never taken for its end.
bool readFile(const std::string& path, std::string& bytes);

// The same for an entry of a walk or a list: what is opened must be a
// regular file, else the entry is skipped (skipped says why) and nothing is
// read.
enum class Read { kDone, kFailed, kSkipped };
Read readEntry(const Entry& entry, std::string& bytes, std::string& skipped);

// The files this run writes, which a walk must not take for messages:
// standard output's and error's where they are files (watchStandardStreams,
// before a walk), a list's new file, and the file a list will replace,
// which may be read but then is not replaced (its finish fails, said).
void watchStandardStreams();

// Why a path cannot be a line of a list (it holds a line break, or ends
// with a carriage return, which a list read back takes for the line's
// end), or empty.
std::string notALine(const std::string& path);

// A list of paths opened to read (--files-from); null with the error said.
std::FILE* openList(const std::string& path);

// Whether two names are the same file (either may not exist yet).
bool sameFile(const std::string& a, const std::string& b);

// A message, header then body, to standard output ("-") or a file; false,
// with the error said, when any byte could not be written.
bool writeMessage(const std::string& out, std::string_view header, std::string_view body);

// A file of paths written as a walk goes (check's --valid-list and
// --invalid-list), through the same safe writing as writeMessage: a new
// file, moved over the target once it is whole. Each path ends with a line
// break, or with a NUL; a path that holds a line break cannot be one line,
// and is said and left out.
class PathsFile {
 public:
  PathsFile();
  ~PathsFile();
  PathsFile(const PathsFile&) = delete;
  PathsFile& operator=(const PathsFile&) = delete;
  // False, said, when the file cannot be made.
  bool open(const std::string& out, bool nul);
  bool isOpen() const { return open_; }
  // False, said, when the path could not be written.
  bool add(const std::string& path);
  // Writes what is left and moves the file into place; false, said, on
  // failure (and nothing is left behind).
  bool finish();
  // Leaves the target as it was: the new file goes.
  void abandon();
  // Whether a path was left out (it held a line break).
  bool leftOut() const { return leftOut_; }

 private:
  bool flush();
  std::string out_;
  bool nul_ = false, open_ = false, failed_ = false, terminal_ = false, leftOut_ = false;
  std::string pending_;
  size_t replaces_ = SIZE_MAX;  // the watched file it replaces
  struct Output;
  std::unique_ptr<Output> file_;
};

}  // namespace talmo

#endif
