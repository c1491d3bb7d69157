// Reading, walking and writing message files (see files.h).
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "output.h"
#include "platform.h"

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

void sayTooLarge(const std::string& path, const std::string& size) {
  error(path + ": too large (" + size + " bytes); a message holds at most " +
        std::to_string(messageLimit) + " bytes");
}

}  // namespace

// A regular file is refused by its size before anything is read; a pipe,
// device or standard input once more than the limit has come, so that no
// input makes talmo read (or hold) more than the limit.
bool readFile(const std::string& path, std::string& bytes) {
  std::error_code ec;
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    fs::path p = pathOf(path);
    fs::file_status status = fs::status(p, ec);
    if (fs::is_directory(status)) {
      error(path + ": is a directory");
      return false;
    }
    if (fs::is_regular_file(status)) {
      if (std::uintmax_t size = fs::file_size(p, ec); !ec && size > messageLimit) {
        sayTooLarge(path, std::to_string(size));
        return false;
      }
    }
    errno = 0;
    file.open(p, std::ios::binary);
    if (!file) {
      error(path + ": cannot open: " + (errno ? std::strerror(errno) : "unknown error"));
      return false;
    }
    in = &file;
  }
  bytes.clear();
  char chunk[1 << 16];
  while (*in) {
    in->read(chunk, sizeof chunk);
    size_t n = static_cast<size_t>(in->gcount());
    if (bytes.size() + n > messageLimit) {
      sayTooLarge(path, "more than " + std::to_string(messageLimit));
      bytes.clear();
      bytes.shrink_to_fit();
      return false;
    }
    // Grown to the limit at most, never past it by doubling.
    if (bytes.size() + n > bytes.capacity()) {
      bytes.reserve(static_cast<size_t>(
          std::min<std::uintmax_t>(std::max<size_t>(2 * bytes.capacity(), 1 << 16), messageLimit)));
    }
    bytes.append(chunk, n);
  }
  if (in->bad()) {
    error(path + ": cannot read: " + std::strerror(errno));
    return false;
  }
  return true;
}

namespace {

// One folder's entries in sorted order, folders walked where they stand.
// Links are followed (a link to a folder is walked like the folder), except
// a link to a folder the walk is already inside, which would never end.
void walk(const fs::path& folder, std::vector<fs::path>& inside, std::vector<Entry>& out) {
  std::error_code ec;
  // The folder's own listing tells each entry's type: no entry but a link
  // costs a further look.
  std::vector<fs::directory_entry> names;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(*it);
  if (ec) {
    out.push_back({utf8Of(folder), Entry::kUnreadable, "cannot read the folder: " + ec.message()});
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
                            : typeEc.message();
      out.push_back({name, Entry::kUnreadable, "cannot read: " + why});
    } else if (fs::is_directory(status)) {
      fs::path real = fs::canonical(p, typeEc);
      if (!typeEc && std::find(inside.begin(), inside.end(), real) != inside.end()) {
        out.push_back({name, Entry::kSkipped, "skipped: a link to a folder the walk is inside"});
        continue;
      }
      inside.push_back(real);
      walk(p, inside, out);
      inside.pop_back();
    } else if (fs::is_regular_file(status)) {
      out.push_back({name, Entry::kMessage, ""});
    } else {
      out.push_back({name, Entry::kSkipped, "skipped: not a regular file"});
    }
  }
}

}  // namespace

std::vector<Entry> messageEntries(const std::vector<std::string>& arguments) {
  std::vector<Entry> entries;
  for (const std::string& argument : arguments) {
    std::error_code ec;
    fs::path p = pathOf(argument);
    if (argument == "-" || !fs::is_directory(p, ec)) {
      entries.push_back({argument, Entry::kMessage, ""});
      continue;
    }
    std::vector<fs::path> inside{fs::canonical(p, ec)};
    walk(p, inside, entries);
  }
  return entries;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(pathOf(b), ec) && fs::equivalent(pathOf(a), pathOf(b), ec);
}

bool writeMessage(const std::string& out, std::string_view header, std::string_view body) {
  if (out == "-") {
    std::ostream& to = results();
    to.write(header.data(), static_cast<std::streamsize>(header.size()));
    to.write(body.data(), static_cast<std::streamsize>(body.size()));
    to.flush();
    return !resultsFailed();
  }
  platform::OutputFile file;
  std::string why;
  if (!platform::openOutput(pathOf(out), file, why)) {
    error(out + ": cannot write: " + why);
    return false;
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
  error(out + ": cannot write: " + why);
  platform::abandonOutput(file);
  return false;
}

}  // namespace talmo
