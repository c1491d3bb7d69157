// talmo's POSIX layer. Paths and arguments are bytes, shown as UTF-8.
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform.h"
#include "talmo_version.h"

namespace talmo::platform {

namespace fs = std::filesystem;

void (*afterTemporaryMade)() = nullptr;

namespace {

// The temporary files being written (a message, check's two lists), for
// the signal handler: fixed arrays, since a handler may touch nothing that
// allocates.
const int kWatched = 4;
char pendingTemporary[kWatched][PATH_MAX + 1];
volatile sig_atomic_t pendingSet[kWatched] = {};

extern "C" void removePendingAndDie(int signal) {
  for (int i = 0; i < kWatched; ++i) {
    if (pendingSet[i]) unlink(pendingTemporary[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Every signal whose default is to end the process and that can be caught:
// each removes the temporary files first. (SIGXFSZ is ignored instead, so
// that a write past the file-size limit fails as a full disk does and is
// said.)
const int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

// Creates the temporary file from pattern with those signals held back
// until its name is known to the handler, so that no signal falls between
// the file's creation and its being watched. The slot it is watched in,
// or -1 with errno.
int createWatched(std::string& pattern, int& slot) {
  static bool handlersSet = false;
  sigset_t held = watchedSignals(), before;
  if (!handlersSet) {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_mask = held;
    // A signal talmo was started ignoring (nohup, trap '') stays ignored.
    auto watch = [&](int signal) {
      struct sigaction was {};
      if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) {
        sigaction(signal, &action, nullptr);
      }
    };
    for (int s : kEndingSignals) watch(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) watch(s);
    handlersSet = true;
  }
  pthread_sigmask(SIG_BLOCK, &held, &before);
  slot = -1;
  for (int i = 0; i < kWatched && slot < 0; ++i) {
    if (!pendingSet[i]) slot = i;
  }
  int fd = -1;
  if (slot < 0) {
    errno = EMFILE;
  } else if (pattern.size() > PATH_MAX) {
    errno = ENAMETOOLONG;
  } else {
    fd = mkostemp(pattern.data(), O_CLOEXEC);
  }
  int saved = errno;
  if (fd >= 0) {
    std::memcpy(pendingTemporary[slot], pattern.c_str(), pattern.size() + 1);
    pendingSet[slot] = 1;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return fd;
}

void forgetTemporary(int slot) {
  if (slot >= 0) pendingSet[slot] = 0;
}

// A name for a descriptor talmo already has: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N. Its number, or -1.
int descriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    if (path.find_first_not_of("0123456789", n) != std::string::npos) continue;
    return std::stoi(path.substr(n));
  }
  return -1;
}

// Whether target names, itself or through links, a descriptor talmo
// already has: written through it (a duplicate of it, so that the bytes go
// where that descriptor writes, appending where it appends), never opened
// anew, which would truncate or replace what it points to.
int namedDescriptor(const fs::path& target) {
  fs::path path = target;
  for (int hops = 0; hops < 40; ++hops) {
    if (int fd = descriptorNamed(path.string()); fd >= 0) return fd;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return -1;
    fs::path next = fs::read_symlink(path, ec);
    if (ec) return -1;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return -1;
}

// The file a dangling link would create: its target, resolved link by link
// (at most 40, the kernel's own limit).
bool resolveDangling(fs::path path, fs::path& resolved, std::string& error) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
      resolved = path;
      return true;
    }
    fs::path next = fs::read_symlink(path, ec);
    if (ec) return error = ec.message(), false;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  error = std::strerror(ELOOP);
  return false;
}

// A link the kernel would not follow for this user where links are
// protected: in a folder anyone may write to and only owners may delete in
// (/tmp), made by another user than the folder's owner. talmo follows
// links itself, so it keeps to the same rule.
bool plantedLink(const fs::path& link, const struct stat& seen) {
  struct stat folder {};
  fs::path parent = link.parent_path().empty() ? fs::path(".") : link.parent_path();
  if (stat(parent.c_str(), &folder) != 0) return false;
  return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && seen.st_uid != geteuid() &&
         seen.st_uid != folder.st_uid;
}

bool isWrittenThrough(mode_t mode) {
  return !S_ISREG(mode) && !S_ISDIR(mode);
}

}  // namespace

void initStandardStreams() {
  // A write past the file-size limit then fails, and is said, as a full
  // disk is; by default the signal would end talmo without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Opened the other way round, so that a read of a closed standard input or
  // a write to a closed standard output or error fails as it would have.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

fs::path executablePath(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self;
}

bool isTerminal(int stream) {
  return isatty(stream) != 0;
}

size_t terminalColumns(int stream) {
  winsize size{};
  if (!isatty(stream) || ioctl(stream, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string lastError() {
  return std::strerror(errno);
}

std::string errorText(const std::error_code& code) {
  return code.message();
}

bool openInput(const fs::path& path, bool met, bool followLinks, InputFile& in) {
  in = InputFile{};
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  if (met) flags |= O_NONBLOCK;
  if (!followLinks) flags |= O_NOFOLLOW;
  in.fd = open(path.c_str(), flags);
  if (in.fd < 0 && !followLinks && errno == ELOOP) {
    in.link = true;
    return true;
  }
  if (in.fd < 0) return false;
  struct stat seen {};
  if (fstat(in.fd, &seen) != 0) {
    int saved = errno;
    closeInput(in);
    errno = saved;
    return false;
  }
  in.regular = S_ISREG(seen.st_mode);
  in.folder = S_ISDIR(seen.st_mode);
  in.size = in.regular ? static_cast<std::uintmax_t>(seen.st_size) : 0;
  if (in.regular) in.id = {static_cast<std::uint64_t>(seen.st_dev), seen.st_ino};
  return true;
}

bool isOpenAs(const fs::path& path, int fd) {
  struct stat named {
  }, open{};
  return stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

FileId folderIdAt(const fs::path& path) {
  struct stat seen {};
  if (stat(path.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode)) return {};
  return {static_cast<std::uint64_t>(seen.st_dev), seen.st_ino};
}

FileId fileIdOf(int fd) {
  struct stat seen {};
  if (fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) return {};
  return {static_cast<std::uint64_t>(seen.st_dev), seen.st_ino};
}

InputFile standardInput() {
  InputFile in;
  in.fd = 0;
  struct stat seen {};
  if (fstat(0, &seen) == 0) {
    in.regular = S_ISREG(seen.st_mode);
    in.folder = S_ISDIR(seen.st_mode);
  }
  return in;
}

long long readInput(const InputFile& in, char* bytes, size_t size) {
  for (;;) {
    ssize_t n = read(in.fd, bytes, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void closeInput(InputFile& in) {
  if (in.fd > 0) close(in.fd);
  in.fd = -1;
}

std::FILE* openStream(const fs::path& path) {
  return std::fopen(path.c_str(), "rb");
}

bool openOutput(const fs::path& target, OutputFile& out, std::string& error) {
  out = OutputFile{};
  out.target = target;
  if (int named = namedDescriptor(target); named >= 0) {
    out.fd = fcntl(named, F_DUPFD_CLOEXEC, 3);
    if (out.fd < 0) return error = lastError(), false;
    return true;
  }
  struct stat seen {};
  bool exists = lstat(target.c_str(), &seen) == 0;
  if (!exists && errno != ENOENT) return error = lastError(), false;
  if (exists && S_ISLNK(seen.st_mode) && plantedLink(target, seen)) {
    return error = "a link another user made in a shared folder, which is not followed", false;
  }
  if (exists && S_ISLNK(seen.st_mode)) {
    if (stat(target.c_str(), &seen) == 0) {
      // A link to a regular file: the file it names is replaced, the link
      // stays. (A link to a device or a pipe is written through below.)
      if (S_ISREG(seen.st_mode)) {
        char real[PATH_MAX];
        if (!realpath(target.c_str(), real)) return error = lastError(), false;
        out.target = real;
      }
    } else if (errno == ENOENT) {
      if (!resolveDangling(target, out.target, error)) return false;
      exists = false;
    } else {
      return error = lastError(), false;
    }
  }
  if (exists && S_ISDIR(seen.st_mode)) return error = std::strerror(EISDIR), false;
  // The file standard output or error already writes to, by any name: its
  // bytes go after what is there, through that descriptor.
  for (int stream : {1, 2}) {
    struct stat open {};
    if (exists && S_ISREG(seen.st_mode) && fstat(stream, &open) == 0 &&
        open.st_dev == seen.st_dev && open.st_ino == seen.st_ino) {
      out.fd = fcntl(stream, F_DUPFD_CLOEXEC, 3);
      if (out.fd < 0) return error = lastError(), false;
      return true;
    }
  }
  // Replaced only where it could be written to: a file the user may not
  // write is not the user's to replace, though the folder would allow it.
  if (exists && S_ISREG(seen.st_mode) && access(out.target.c_str(), W_OK) != 0) {
    return error = lastError(), false;
  }
  if (exists && isWrittenThrough(seen.st_mode)) {
    out.fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (out.fd < 0) return error = lastError(), false;
    return true;
  }

  fs::path folder = out.target.parent_path().empty() ? fs::path(".") : out.target.parent_path();
  // Beside the target, named after it where the name leaves room.
  std::string leaf = out.target.filename().native();
  if (leaf.size() > 200) leaf = "talmo";
  std::string name = (folder / ("." + leaf + ".XXXXXX")).native();
  out.fd = createWatched(name, out.watched);
  if (out.fd < 0) {
    // Say which refused: the folder, where the new file could not be made.
    error = lastError();
    if (errno == EACCES || errno == EROFS || errno == EPERM) out.refusedBy = folder;
    return false;
  }
  out.temporary = name;
  if (afterTemporaryMade) afterTemporaryMade();
  if (exists) {
    // The replaced file's owner where the user may set it (root, or a group
    // of the user's), then its mode: chown clears set-id bits.
    if (fchown(out.fd, seen.st_uid, seen.st_gid) != 0) (void)fchown(out.fd, -1, seen.st_gid);
    fchmod(out.fd, seen.st_mode & 07777);
  } else {
    // mkstemp makes the file private; a message written by talmo gets what
    // any new file of the user's gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(out.fd, 0666 & ~mask);
  }
  return true;
}

bool writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return errno = EIO, false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool finishOutput(OutputFile& out, std::string& error) {
  // A pipe or a device may not sync: only a file must reach the disk.
  bool synced = out.temporary.empty() || fsync(out.fd) == 0;
  if (!synced) error = lastError();
  int fd = out.fd;
  out.fd = -1;
  if (close(fd) != 0 && synced) {
    synced = false;
    error = lastError();
  }
  if (synced && !out.temporary.empty() && rename(out.temporary.c_str(), out.target.c_str()) != 0) {
    synced = false;
    error = lastError();
  }
  if (!synced) return false;
  out.temporary.clear();
  forgetTemporary(out.watched);
  out.watched = -1;
  return true;
}

void abandonOutput(OutputFile& out) {
  if (out.fd >= 0) close(out.fd);
  out.fd = -1;
  if (!out.temporary.empty()) unlink(out.temporary.c_str());
  out.temporary.clear();
  forgetTemporary(out.watched);
  out.watched = -1;
}

// A shared object has no version resource; the plug-in carries its version
// as a "@(#)" marker (what strings and what(1) show).
std::string moduleVersion(const fs::path& path) {
  static const std::string kMarker = TALMO_VERSION_MARKER;
  // A plug-in is a few hundred kilobytes; a larger file is not one of ours.
  const std::uintmax_t kLargestModule = 64u << 20;
  std::error_code ec;
  if (fs::file_size(path, ec) > kLargestModule || ec) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = bytes.find(kMarker);
  if (at == std::string::npos) return {};
  at += kMarker.size();
  size_t end = bytes.find('\0', at);
  return end == std::string::npos ? std::string() : bytes.substr(at, end - at);
}

}  // namespace talmo::platform
