// The entries a command walks (see entries.h): arguments, folders walked in
// sorted order, and a list of paths read as a stream.
#include "entries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "files.h"
#include "output.h"
#include "platform.h"

namespace talmo {

namespace fs = std::filesystem;

namespace {

// What a walk of one named folder knows: the folders it is inside, and
// every folder it has read, by what the system knows them by (a real path
// would cost a look at every folder above each one: a deep tree's walk
// would grow with the square of its depth).
struct Walked {
  std::vector<platform::FileId> inside;
  std::set<std::pair<std::uint64_t, std::uint64_t>> read;
  bool first(const platform::FileId& id) { return read.insert({id.volume, id.index}).second; }
};

// One folder's entries in sorted order, folders walked where they stand.
// Links are followed (a link to a folder is walked like the folder), except
// a link to a folder the walk is already inside, which would never end. A
// folder reached again by another path (links to one folder from many
// places, which could make the walk grow without bound) is read once.
void walk(const fs::path::string_type& folder, Walked& walked, std::deque<Entry>& out) {
  // Each entry as its path's text and its type, which the folder's own
  // listing tells (no entry but a link costs a further look). No fs::path
  // is kept while the folders in it are walked: one keeps a part for each
  // folder above it, and a deep tree's walk would take the square of its
  // depth.
  struct Listed {
    fs::path::string_type path;
    bool isLink = false;
    fs::file_type type = fs::file_type::unknown;
    std::error_code typeEc;
  };
  std::vector<Listed> names;
  std::error_code ec;
  {
    // Closed before the folders in it are walked: a deep tree would hold
    // a descriptor and its buffer open for each level.
    fs::directory_iterator it(fs::path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      Listed listed;
      listed.path = entry.path().native();
      std::error_code linkEc;
      listed.isLink = entry.is_symlink(linkEc);
      listed.type = listed.isLink                          ? entry.status(listed.typeEc).type()
                    : entry.is_directory(listed.typeEc)    ? fs::file_type::directory
                    : entry.is_regular_file(listed.typeEc) ? fs::file_type::regular
                                                           : fs::file_type::unknown;
      names.push_back(std::move(listed));
    }
  }
  if (ec) {
    out.push_back({utf8Of(fs::path(folder)), Entry::kUnreadable,
                   "cannot read the folder: " + platform::errorText(ec)});
    return;
  }
  // One folder's names differ only past its path: their text sorts as the
  // paths would.
  std::sort(names.begin(), names.end(),
            [](const Listed& a, const Listed& b) { return a.path < b.path; });
  for (const Listed& entry : names) {
    std::string name = utf8Of(fs::path(entry.path));
    if (entry.typeEc) {
      const std::error_code& typeEc = entry.typeEc;
      std::string why = typeEc == std::errc::too_many_symbolic_link_levels ? "a link loop"
                        : entry.isLink && typeEc == std::errc::no_such_file_or_directory
                            ? "a broken link"
                            : platform::errorText(typeEc);
      out.push_back({name, Entry::kUnreadable, "cannot read: " + why});
    } else if (entry.type == fs::file_type::directory) {
      const platform::FileId real = platform::folderIdAt(fs::path(entry.path));
      if (real.known() &&
          std::find(walked.inside.begin(), walked.inside.end(), real) != walked.inside.end()) {
        out.push_back({name, Entry::kSkipped, "skipped: a link to a folder the walk is inside"});
        continue;
      }
      if (real.known() && !walked.first(real)) {
        out.push_back({name, Entry::kSkipped,
                       "skipped: a folder the walk has read already, through another path"});
        continue;
      }
      walked.inside.push_back(real);
      walk(entry.path, walked, out);
      walked.inside.pop_back();
    } else if (entry.type == fs::file_type::regular) {
      out.push_back({name, Entry::kMessage, "", Entry::kWalked, entry.isLink});
    } else {
      out.push_back({name, Entry::kSkipped, "skipped: not a regular file"});
    }
  }
}

}  // namespace

// A list's paths one at a time, through a buffer of its own, so that a list
// of any length takes the same memory. A path longer than any a system
// takes is an error for that entry, and the list goes on after it.
class Entries::ListReader {
 public:
  ListReader(const PathList& list, std::FILE* file) : list_(list), file_(file) {}
  ~ListReader() {
    if (file_ && file_ != stdin) std::fclose(file_);
  }

  // The next path, or an entry that says what is wrong with that line;
  // false at the end of the list.
  bool next(Entry& entry) {
    const char end = list_.nul ? '\0' : '\n';
    std::string path;
    bool tooLong = false, any = false, nul = false;
    for (int c; (c = std::getc(file_)) != EOF;) {
      any = true;
      if (c == end) break;
      nul |= c == '\0';
      if (path.size() < kLongest) {
        path += static_cast<char>(c);
      } else {
        tooLong = true;
      }
    }
    if (!any) {
      if (std::ferror(file_) && !failed_) {
        failed_ = true;
        entry = {list_.file, Entry::kUnreadable, "cannot read: " + readError()};
        return true;
      }
      return false;
    }
    ++number_;
    if (!list_.nul && !path.empty() && path.back() == '\r') path.pop_back();
    std::string where = (list_.nul ? "entry " : "line ") + std::to_string(number_) + ": ";
    if (tooLong) {
      entry = {list_.file, Entry::kUnreadable,
               where + "a path longer than " + std::to_string(kLongest) + " bytes"};
    } else if (nul) {
      // No system takes such a path; a list with -0 may have been meant.
      entry = {list_.file, Entry::kUnreadable,
               where + "a path holding a NUL byte (-0 reads a list of paths each ended by one)"};
    } else if (path.empty()) {
      entry = {list_.file, Entry::kUnreadable, where + "an empty path"};
    } else {
      // A list names files: "-" there is the file of that name, not
      // standard input (which may be the list itself).
      entry = {path == "-" ? "./-" : path, Entry::kMessage, "", Entry::kListed};
    }
    return true;
  }

 private:
  static std::string readError() { return errno ? std::strerror(errno) : "the read failed"; }

  static const size_t kLongest = 65536;
  PathList list_;
  std::FILE* file_;
  size_t number_ = 0;
  bool failed_ = false;
};

bool standardInputOnce(const std::vector<std::string>& names) {
  // Another name of a pipe or terminal on standard input (/dev/stdin,
  // /dev/fd/0) reads the same bytes: two readers would share them. A file
  // redirected in is opened anew by its name, and reads whole each time.
  const bool shared = !platform::standardInput().regular;
  const std::string* alias = nullptr;
  size_t count = 0;
  for (const std::string& name : names) {
    if (name == "-") {
      ++count;
    } else if (shared && !name.empty() && platform::isOpenAs(pathOf(name), 0)) {
      ++count;
      alias = &name;
    }
  }
  if (count <= 1) return true;
  if (alias) {
    error(about(*alias) +
          " is standard input, which is named more than once; it can be read "
          "only once");
  } else {
    error("standard input (-) is named more than once; it can be read only once");
  }
  return false;
}

Entries::Entries() = default;
Entries::~Entries() = default;

bool Entries::open(const std::vector<std::string>& arguments, const PathList& list) {
  std::vector<std::string> inputs = arguments;
  if (!list.file.empty()) inputs.push_back(list.file);
  if (!standardInputOnce(inputs)) return false;
  for (const std::string& argument : arguments) add(argument, Entry::kNamed);
  count_ = pending_.size();
  if (list.file.empty()) return true;
  std::FILE* file = list.file == "-" ? stdin : openList(list.file);
  if (!file) return false;
  list_ = std::make_unique<ListReader>(list, file);
  listed_ = true;
  return true;
}

void Entries::add(const std::string& path, Entry::Origin origin) {
  std::error_code ec;
  fs::path p = pathOf(path);
  if ((origin == Entry::kNamed && path == "-") || !fs::is_directory(p, ec)) {
    pending_.push_back({path, Entry::kMessage, "", origin});
    return;
  }
  Walked walked;
  walked.inside.push_back(platform::folderIdAt(p));
  walked.first(walked.inside.back());
  walk(p.native(), walked, pending_);
}

bool Entries::next(Entry& entry) {
  // A listed folder is walked when the list reaches it.
  while (pending_.empty() && list_) {
    Entry listed;
    if (!list_->next(listed)) {
      list_.reset();
      break;
    }
    if (listed.kind == Entry::kMessage) {
      add(listed.path, Entry::kListed);
    } else {
      pending_.push_back(std::move(listed));
    }
  }
  if (pending_.empty()) return false;
  entry = std::move(pending_.front());
  pending_.pop_front();
  return true;
}

}  // namespace talmo
