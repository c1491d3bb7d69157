// talmo's Windows layer. The command line is read as UTF-16 and handed on as
// UTF-8, so that any file name reaches std::filesystem intact; standard
// streams carry bytes untranslated.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <random>
#include <vector>

#include "platform.h"

namespace talmo::platform {

namespace fs = std::filesystem;

void (*afterTemporaryMade)() = nullptr;

namespace {

std::string toUtf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(n) - 1);
  return bytes;
}

}  // namespace

void initStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

fs::path executablePath(const char*) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n < name.size()) {
      name.resize(n);
      return fs::path(name);
    }
    name.resize(name.size() * 2);
  }
}

bool isTerminal(int stream) {
  return _isatty(stream) != 0;
}

size_t terminalColumns(int stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE handle = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (!_isatty(stream) || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::string lastError() {
  return std::strerror(errno);
}

namespace {

// The system's own text for a Windows error code, never a bare number.
std::string windowsError(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = n ? toUtf8(text) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
    said.pop_back();
  }
  return said;
}

}  // namespace

std::string errorText(const std::error_code& code) {
  if (code.category() != std::system_category()) return code.message();
  return windowsError(static_cast<DWORD>(code.value()));
}

namespace {

// The temporary files being written (a message, check's two lists),
// removed when the console is interrupted (Ctrl+C, Ctrl+Break, closing the
// window). The handler runs on a thread of its own.
std::vector<std::wstring> pendingTemporaries;
std::mutex pendingLock;  // made before main: ready whoever asks first

BOOL WINAPI removePending(DWORD) {
  std::lock_guard<std::mutex> hold(pendingLock);
  for (const std::wstring& name : pendingTemporaries) DeleteFileW(name.c_str());
  return FALSE;  // and on to the default handler, which ends the process
}

void watch(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(pendingLock);
  static bool handlerSet = false;
  if (!handlerSet) handlerSet = SetConsoleCtrlHandler(removePending, TRUE) != 0;
  pendingTemporaries.push_back(name);
}

void forget(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(pendingLock);
  std::erase(pendingTemporaries, name);
}

}  // namespace

// Windows' files hold no pipes or links to block a read or lead astray;
// what is opened is still told by its descriptor (NUL and CON are not
// regular files).
bool openInput(const fs::path& path, bool, bool, InputFile& in) {
  in = InputFile{};
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    in.folder = true;
    return true;
  }
  in.fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (in.fd < 0) return false;
  struct _stat64 seen {};
  if (_fstat64(in.fd, &seen) != 0) {
    int saved = errno;
    closeInput(in);
    errno = saved;
    return false;
  }
  in.regular = (seen.st_mode & _S_IFMT) == _S_IFREG;
  in.size = in.regular ? static_cast<std::uintmax_t>(seen.st_size) : 0;
  if (in.regular) in.id = fileIdOf(in.fd);
  return true;
}

FileId folderIdAt(const fs::path& path) {
  // A folder opens as a handle only with backup semantics.
  HANDLE folder =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  bool got = GetFileInformationByHandle(folder, &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(folder);
  if (!got) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

FileId fileIdOf(int fd) {
  HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (open == INVALID_HANDLE_VALUE || GetFileType(open) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(open, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};
  }
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

InputFile standardInput() {
  InputFile in;
  in.fd = 0;
  struct _stat64 seen {};
  if (_fstat64(0, &seen) == 0) in.regular = (seen.st_mode & _S_IFMT) == _S_IFREG;
  return in;
}

long long readInput(const InputFile& in, char* bytes, size_t size) {
  return _read(in.fd, bytes, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

void closeInput(InputFile& in) {
  if (in.fd > 0) _close(in.fd);
  in.fd = -1;
}

std::FILE* openStream(const fs::path& path) {
  return _wfopen(path.c_str(), L"rb");
}

// Windows has no mkstemp: a random name, created with O_EXCL, tried again
// while the name is taken. A target that exists and is neither a file nor
// a folder (NUL, CON, a pipe) is written through.
namespace {

// The devices a user names to throw bytes away or show them: NUL and CON,
// in any case, with or without a colon, or as \\.\NUL and \\.\CON. Asking
// the file system about them fails ("Bad device type"); they are written
// through.
bool isDevice(const fs::path& target) {
  std::wstring name = target.native();
  if (name.rfind(L"\\\\.\\", 0) == 0) name.erase(0, 4);
  if (!name.empty() && name.back() == L':') name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
  return name == L"NUL" || name == L"CON";
}

}  // namespace

// A file on a disk by its volume and file index, which every link to it
// shares; a pipe or console has no name to compare.
bool isOpenAs(const fs::path& path, int fd) {
  HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (open == INVALID_HANDLE_VALUE || GetFileType(open) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(open, &a)) {
    return false;
  }
  HANDLE seen = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (seen == INVALID_HANDLE_VALUE) return false;
  bool got = GetFileInformationByHandle(seen, &b);
  CloseHandle(seen);
  return got && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool openOutput(const fs::path& target, OutputFile& out, std::string& error) {
  out = OutputFile{};
  out.target = target;
  if (isDevice(target)) {
    out.fd = _wopen(target.c_str(), _O_WRONLY | _O_BINARY);
    if (out.fd < 0) return error = std::strerror(errno), false;
    return true;
  }
  std::error_code ec;
  fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) return error = std::strerror(EISDIR), false;
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    out.fd = _wopen(target.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
    if (out.fd < 0) return error = std::strerror(errno), false;
    return true;
  }
  if (fs::is_symlink(fs::symlink_status(target, ec)) && fs::exists(status)) {
    out.target = fs::canonical(target, ec);
    if (ec) return error = errorText(ec), false;
  }
  // The file standard output or error already writes to, by any name: its
  // bytes go after what is there, through that descriptor.
  if (fs::is_regular_file(status)) {
    for (int stream : {1, 2}) {
      if (isOpenAs(out.target, stream)) {
        out.fd = _dup(stream);
        if (out.fd < 0) return error = std::strerror(errno), false;
        return true;
      }
    }
  }
  fs::path folder = out.target.parent_path().empty() ? fs::path(".") : out.target.parent_path();
  std::u8string stem = out.target.filename().u8string();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, ".%08x%08x", random(), random());
    std::u8string name = u8".";
    name.append(stem).append(suffix, suffix + std::strlen(suffix));
    fs::path candidate = folder / fs::path(name);
    out.fd =
        _wopen(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (out.fd >= 0) {
      out.temporary = candidate;
      watch(candidate.native());
      if (afterTemporaryMade) afterTemporaryMade();
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = std::strerror(errno);
  return false;
}

bool writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    int n = _write(fd, bytes, chunk);
    if (n < 0) return false;
    if (n == 0) return errno = EIO, false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool finishOutput(OutputFile& out, std::string& error) {
  bool done = out.temporary.empty() || _commit(out.fd) == 0;
  if (!done) error = std::strerror(errno);
  int fd = out.fd;
  out.fd = -1;
  if (_close(fd) != 0 && done) {
    done = false;
    error = std::strerror(errno);
  }
  if (done && !out.temporary.empty() &&
      !MoveFileExW(out.temporary.c_str(), out.target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    done = false;
    error = windowsError(GetLastError());
  }
  if (!done) return false;
  forget(out.temporary.native());
  out.temporary.clear();
  return true;
}

void abandonOutput(OutputFile& out) {
  if (out.fd >= 0) _close(out.fd);
  out.fd = -1;
  if (!out.temporary.empty()) {
    DeleteFileW(out.temporary.c_str());
    forget(out.temporary.native());
  }
  out.temporary.clear();
}

std::string moduleVersion(const fs::path& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value,
                      &length) ||
      length == 0) {
    return {};
  }
  return toUtf8(static_cast<const wchar_t*>(value));
}

}  // namespace talmo::platform
