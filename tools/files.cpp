// Reading, walking and writing message files (see files.h).
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include "message.h"
#include "output.h"
#include "platform.h"
#include "shown_text.h"

namespace talmo {

namespace fs = std::filesystem;

std::uintmax_t messageLimit = kLargestMessage;

fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

// Where a file to write could not be made: the folder, when it was the
// folder that refused.
void sayCannotOpen(const std::string& out, const platform::OutputFile& file,
                   const std::string& why) {
  if (file.refusedBy.empty()) return error(about(out) + ": cannot write: " + why);
  error(about(out) + ": cannot make a file in the folder " + named(utf8Of(file.refusedBy)) + ": " +
        why);
}

void sayTooLarge(const std::string& path, const std::string& size) {
  error(about(path) + ": too large (" + size + " bytes); a message holds at most " +
        std::to_string(messageLimit) + " bytes");
}

// What this run writes (see watchStandardStreams): filled before a walk
// starts and read by its threads, marked when a replaced file is read.
struct Watched {
  platform::FileId id;
  std::string what;       // "the file standard output writes to"
  bool replaced = false;  // a list's target: may be read, then not replaced
  bool read = false;
};
std::mutex watchedLock;
std::deque<Watched> watched;

size_t watch(platform::FileId id, std::string what, bool replaced) {
  if (!id.known()) return SIZE_MAX;
  std::lock_guard<std::mutex> hold(watchedLock);
  watched.push_back({id, std::move(what), replaced});
  return watched.size() - 1;
}

// What an opened entry is to this run: a file it writes (why, to skip it),
// or one it may replace (marked as read).
std::string writtenByThisRun(const platform::FileId& id) {
  if (!id.known()) return "";
  std::lock_guard<std::mutex> hold(watchedLock);
  for (Watched& w : watched) {
    if (w.id != id) continue;
    if (!w.replaced) return w.what;
    w.read = true;
  }
  return "";
}

}  // namespace

void watchStandardStreams() {
  static std::once_flag once;
  std::call_once(once, [] {
    watch(platform::fileIdOf(1), "the file standard output writes to", false);
    watch(platform::fileIdOf(2), "the file standard error writes to", false);
  });
}

std::string notALine(const std::string& path) {
  if (path.find('\n') != std::string::npos) return "the path holds a line break";
  if (!path.empty() && path.back() == '\r') {
    return "the path ends with a carriage return, which a list read back takes for the line's end";
  }
  return "";
}

namespace {

// Reads what in holds, within the message limit and within what
// --max-memory lets a message take (reading and checking one takes twice
// its bytes at the least). A regular file past either is refused before
// anything is read; any other input once it has passed one.
bool readWhole(const std::string& name, platform::InputFile& in, std::string& bytes) {
  bytes.clear();
  const std::uintmax_t mostForMemory = memoryBudget / 2;
  auto sayTooMuchMemory = [&](const std::string& size) {
    error(about(name) + ": " + size + " bytes would take more memory than --max-memory allows (" +
          grouped(static_cast<size_t>(memoryBudget)) + "); not read");
  };
  if (in.regular && in.size > messageLimit) {
    sayTooLarge(name, std::to_string(in.size));
    return false;
  }
  if (in.regular && in.size > mostForMemory) {
    sayTooMuchMemory(grouped(static_cast<size_t>(in.size)));
    return false;
  }
  // A regular file's size is known: read at once into its room (and one
  // byte more, to see it grow).
  if (in.regular) bytes.reserve(static_cast<size_t>(in.size) + 1);
  char chunk[1 << 16];
  for (;;) {
    long long n = platform::readInput(in, chunk, sizeof chunk);
    if (n < 0) {
      error(about(name) + ": cannot read: " + platform::lastError());
      bytes.clear();
      return false;
    }
    if (n == 0) return true;
    if (bytes.size() + static_cast<size_t>(n) > std::min(messageLimit, mostForMemory)) {
      if (bytes.size() + static_cast<size_t>(n) > messageLimit) {
        sayTooLarge(name, "more than " + std::to_string(messageLimit));
      } else {
        sayTooMuchMemory("more than " + grouped(static_cast<size_t>(mostForMemory)));
      }
      bytes.clear();
      bytes.shrink_to_fit();
      return false;
    }
    // Grown to the limit at most, never past it by doubling.
    if (bytes.size() + static_cast<size_t>(n) > bytes.capacity()) {
      bytes.reserve(static_cast<size_t>(std::min<std::uintmax_t>(
          std::max<size_t>(2 * bytes.capacity(), 1 << 16), std::min(messageLimit, mostForMemory))));
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

bool readFile(const std::string& path, std::string& bytes) {
  if (path == "-") {
    platform::InputFile in = platform::standardInput();
    if (in.folder) {
      error("standard input: cannot read: " + std::string(std::strerror(EISDIR)));
      return false;
    }
    return readWhole(path, in, bytes);
  }
  std::string skipped;
  return readEntry({path, Entry::kMessage, "", Entry::kNamed}, bytes, skipped) == Read::kDone;
}

Read readEntry(const Entry& entry, std::string& bytes, std::string& skipped) {
  const std::string& path = entry.path;
  if (entry.origin == Entry::kNamed && path == "-") {
    return readFile(path, bytes) ? Read::kDone : Read::kFailed;
  }
  platform::InputFile in;
  bool met = entry.origin != Entry::kNamed;
  // A walk that met no link follows none: a file swapped for a link after
  // the listing is not read.
  bool follow = entry.origin != Entry::kWalked || entry.link;
  if (!platform::openInput(pathOf(path), met, follow, in)) {
    error(about(path) + ": cannot open: " + platform::lastError());
    return Read::kFailed;
  }
  Read result = Read::kDone;
  const std::string written = in.regular ? writtenByThisRun(in.id) : "";
  if (!written.empty() && !met) {
    error(about(path) + ": is " + written + "; not read");
    result = Read::kFailed;
  } else if (!written.empty()) {
    skipped = "skipped: " + written;
    result = Read::kSkipped;
  } else if (in.link) {
    skipped = "skipped: now a link, not the file the walk listed";
    result = Read::kSkipped;
  } else if (in.folder) {
    error(about(path) + ": is a directory");
    result = Read::kFailed;
  } else if (met && !in.regular) {
    skipped = "skipped: not a regular file";
    result = Read::kSkipped;
  } else if (!readWhole(path, in, bytes)) {
    result = Read::kFailed;
  }
  platform::closeInput(in);
  return result;
}

std::FILE* openList(const std::string& path) {
  std::FILE* file = platform::openStream(pathOf(path));
  if (!file) error(about(path) + ": cannot open: " + platform::lastError());
  return file;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec, ecA, ecB;
  if (fs::exists(pathOf(b), ec)) return fs::equivalent(pathOf(a), pathOf(b), ec);
  // Not there yet: the same file once made if the paths lead to one place
  // ("out.txt" and "./out.txt").
  fs::path placeA = fs::weakly_canonical(pathOf(a), ecA),
           placeB = fs::weakly_canonical(pathOf(b), ecB);
  return !ecA && !ecB && placeA == placeB;
}

bool writeMessage(const std::string& out, std::string_view header, std::string_view body) {
  if (out == "-") {
    // A terminal would take a message's escape sequences for its own: it
    // is shown the message escaped, a file or a pipe gets its bytes.
    std::ostream& to = results();
    if (platform::isTerminal(1)) {
      to << shown(header) << shown(body);
    } else {
      to.write(header.data(), static_cast<std::streamsize>(header.size()));
      to.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
    to.flush();
    return !resultsFailed();
  }
  platform::OutputFile file;
  std::string why;
  if (!platform::openOutput(pathOf(out), file, why)) {
    sayCannotOpen(out, file, why);
    return false;
  }
  std::string escaped;
  if (platform::isTerminal(file.fd)) {
    escaped = shownFor(header, true) + shownFor(body, true);
    header = escaped, body = {};
  }
  bool written = true;
  for (std::string_view part : {header, body}) {
    if (written && !platform::writeAll(file.fd, part.data(), part.size())) {
      written = false;
      why = platform::lastError();
    }
  }
  if (written && platform::finishOutput(file, why)) return true;
  // One way out for every failure: the new file goes, the target stays.
  error(about(out) + ": cannot write: " + why);
  platform::abandonOutput(file);
  return false;
}

struct PathsFile::Output {
  platform::OutputFile file;
};

PathsFile::PathsFile() = default;

PathsFile::~PathsFile() {
  // Left without finish(): the new file goes, the target stays.
  if (open_) platform::abandonOutput(file_->file);
}

bool PathsFile::open(const std::string& out, bool nul) {
  out_ = out;
  nul_ = nul;
  file_ = std::make_unique<Output>();
  std::string why;
  if (!platform::openOutput(pathOf(out), file_->file, why)) {
    sayCannotOpen(out, file_->file, why);
    return false;
  }
  terminal_ = platform::isTerminal(file_->file.fd);
  open_ = true;
  // Its new file is not a message; the file it replaces may be one, which
  // a list must not take the place of.
  watch(platform::fileIdOf(file_->file.fd), "a list this run writes", false);
  if (!file_->file.temporary.empty()) {
    platform::InputFile target;
    if (platform::openInput(file_->file.target, true, true, target)) {
      replaces_ = watch(target.id, "", true);
      platform::closeInput(target);
    }
  }
  return true;
}

bool PathsFile::add(const std::string& path) {
  if (!open_ || failed_) return !failed_;
  if (std::string why = nul_ ? "" : notALine(path); !why.empty()) {
    error(about(path) + ": " + why + "; left out of " + about(out_) + " (-0 lists it whole)");
    leftOut_ = true;
    return true;
  }
  // The paths' bytes, shown escaped where they would reach a terminal.
  pending_.append(terminal_ ? shownFor(path, true) : path).push_back(nul_ ? '\0' : '\n');
  return pending_.size() < (1 << 16) || flush();
}

bool PathsFile::flush() {
  if (!platform::writeAll(file_->file.fd, pending_.data(), pending_.size())) {
    error(about(out_) + ": cannot write: " + platform::lastError());
    failed_ = true;
    return false;
  }
  pending_.clear();
  return true;
}

void PathsFile::abandon() {
  if (!open_) return;
  open_ = false;
  platform::abandonOutput(file_->file);
}

bool PathsFile::finish() {
  if (!open_) return true;
  open_ = false;
  std::string why;
  bool readAsMessage = false;
  if (replaces_ != SIZE_MAX) {
    std::lock_guard<std::mutex> hold(watchedLock);
    readAsMessage = watched[replaces_].read;
  }
  if (readAsMessage) {
    error(about(out_) + ": is a message this run read; not replaced by the list");
  } else if (!failed_ && flush() && platform::finishOutput(file_->file, why)) {
    return true;
  }
  if (!why.empty()) error(about(out_) + ": cannot write: " + why);
  platform::abandonOutput(file_->file);
  return false;
}

}  // namespace talmo
