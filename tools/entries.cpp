// The entries a command walks (see entries.h): arguments, folders walked in
// sorted order, and a list of paths read as a stream.
#include "entries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "files.h"
#include "output.h"
#include "platform.h"

namespace talmo {

namespace fs = std::filesystem;

namespace {

// What a walk of one named folder knows: the folders it is inside, and
// every folder it has read, by their real paths.
struct Walked {
  std::vector<fs::path> inside;
  std::set<fs::path> read;
};

// One folder's entries in sorted order, folders walked where they stand.
// Links are followed (a link to a folder is walked like the folder), except
// a link to a folder the walk is already inside, which would never end. A
// folder reached again by another path (links to one folder from many
// places, which could make the walk grow without bound) is read once.
void walk(const fs::path& folder, Walked& walked, std::deque<Entry>& out) {
  std::error_code ec;
  // The folder's own listing tells each entry's type: no entry but a link
  // costs a further look.
  std::vector<fs::directory_entry> names;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(*it);
  if (ec) {
    out.push_back(
        {utf8Of(folder), Entry::kUnreadable, "cannot read the folder: " + platform::errorText(ec)});
    return;
  }
  std::sort(names.begin(), names.end());
  for (const fs::directory_entry& entry : names) {
    const fs::path& p = entry.path();
    std::string name = utf8Of(p);
    std::error_code linkEc, typeEc;
    bool isLink = entry.is_symlink(linkEc);
    fs::file_status status =
        isLink ? entry.status(typeEc)
               : fs::file_status(entry.is_directory(typeEc)      ? fs::file_type::directory
                                 : entry.is_regular_file(typeEc) ? fs::file_type::regular
                                                                 : fs::file_type::unknown);
    if (typeEc) {
      std::string why = typeEc == std::errc::too_many_symbolic_link_levels ? "a link loop"
                        : isLink && typeEc == std::errc::no_such_file_or_directory
                            ? "a broken link"
                            : platform::errorText(typeEc);
      out.push_back({name, Entry::kUnreadable, "cannot read: " + why});
    } else if (fs::is_directory(status)) {
      fs::path real = fs::canonical(p, typeEc);
      if (!typeEc &&
          std::find(walked.inside.begin(), walked.inside.end(), real) != walked.inside.end()) {
        out.push_back({name, Entry::kSkipped, "skipped: a link to a folder the walk is inside"});
        continue;
      }
      if (!typeEc && !walked.read.insert(real).second) {
        out.push_back({name, Entry::kSkipped,
                       "skipped: a folder the walk has read already, through another path"});
        continue;
      }
      walked.inside.push_back(real);
      walk(p, walked, out);
      walked.inside.pop_back();
    } else if (fs::is_regular_file(status)) {
      out.push_back({name, Entry::kMessage, "", Entry::kWalked, isLink});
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
  if (std::count(names.begin(), names.end(), "-") <= 1) return true;
  error("standard input (-) is named more than once; it can be read only once");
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
  walked.inside.push_back(fs::canonical(p, ec));
  walked.read.insert(walked.inside.back());
  walk(p, walked, pending_);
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
