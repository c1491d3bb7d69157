// What a command that walks messages is given to read: its arguments and
// the paths of a list (--files-from), one entry at a time and in order, each
// folder walked recursively in sorted order. A list is read as a stream, so
// that one of ten million paths is never held whole; the arguments' folders
// are walked before the first message, so that the count is known.
#ifndef TALMO_TOOLS_ENTRIES_H
#define TALMO_TOOLS_ENTRIES_H

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace talmo {

// One entry: a message file to read, or an entry that is skipped (said, not
// counted) or cannot be read (said, counted as an error).
struct Entry {
  enum Kind { kMessage, kSkipped, kUnreadable };
  // Where it comes from: the user named it (a pipe or device is read as a
  // stream; "-" is standard input), or a walk or a list met it (read only
  // when what is opened is a regular file).
  enum Origin { kNamed, kWalked, kListed };
  std::string path;
  Kind kind = kMessage;
  std::string why;  // for kSkipped and kUnreadable
  Origin origin = kNamed;
  bool link = false;  // a walk met it as a link (which is then followed)
};

// Where the paths of a list come from: a file, or "-" for standard input;
// one a line (a line may end in CRLF), or each ended by a NUL.
struct PathList {
  std::string file;
  bool nul = false;
};

class Entries {
 public:
  Entries();
  ~Entries();
  // The arguments' entries, then the list's. False, with the error said,
  // when standard input is named twice or the list cannot be opened.
  bool open(const std::vector<std::string>& arguments, const PathList& list);
  // The next entry; false at the end.
  bool next(Entry& entry);
  // How many entries there are, when known before the end (no list).
  bool countKnown() const { return !listed_; }
  size_t count() const { return count_; }

 private:
  class ListReader;
  void add(const std::string& path, Entry::Origin origin);
  std::deque<Entry> pending_;
  std::unique_ptr<ListReader> list_;
  size_t count_ = 0;
  bool listed_ = false;
};

// Standard input can be read once: false, said, when "-" is named twice.
bool standardInputOnce(const std::vector<std::string>& names);

}  // namespace talmo

#endif
