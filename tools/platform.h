// What talmo needs from its operating system, one source file per platform
// (platform_posix.cpp, platform_windows.cpp): its command line as UTF-8, its
// own location, binary standard streams, terminals, the text of a system
// error, and the version a module carries where the platform's own tools look
// for it; and the file operations behind writing a message safely.
#ifndef TALMO_TOOLS_PLATFORM_H
#define TALMO_TOOLS_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace talmo::platform {

// Sets up the standard streams for bytes: no newline translation, UTF-8
// output on a console that would otherwise show another code page, and a
// stream that was closed at start reopened so that every use of it fails (a
// write to a closed standard output is an error, never a file talmo opened
// in its place). A write past a file-size limit fails as a write, not as a
// signal.
void initStandardStreams();

// The arguments as UTF-8, the program's name first.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The running program's own file.
std::filesystem::path executablePath(const char* argv0);

// Standard output (1) and standard error (2): whether a terminal, and its
// width in columns (0 when not a terminal).
bool isTerminal(int stream);
size_t terminalColumns(int stream);

// The text of the last error of a system call (errno, or Windows' own
// code where the platform call sets one).
std::string lastError();
// The words of an error code of std::filesystem (on Windows, the system's
// own words for its codes, never a number).
std::string errorText(const std::error_code& code);

// A file opened to read. One that a walk or a list met (not one the user
// named) is opened so that a pipe cannot block the open or a read, and
// without following a link where the walk saw none; what was opened is then
// told by the descriptor, not by the name, so the caller reads it only when
// it is a regular file.
// A regular file as the system knows it, whatever its name: device and
// inode, or volume and file index. Zero where not known.
struct FileId {
  std::uint64_t volume = 0, index = 0;
  bool known() const { return volume != 0 || index != 0; }
  bool operator==(const FileId&) const = default;
};
// The open descriptor's file, when it is a regular file.
FileId fileIdOf(int fd);
// The folder path leads to (through links), or zero.
FileId folderIdAt(const std::filesystem::path& path);
// Whether path leads to what descriptor fd has open: the same file, or the
// same pipe or device (/dev/stdin, /dev/fd/1, a FIFO the shell opened).
bool isOpenAs(const std::filesystem::path& path, int fd);

struct InputFile {
  FileId id;  // of a regular file
  int fd = -1;
  bool regular = false;
  bool folder = false;
  bool link = false;        // a link where the walk saw none: nothing opened
  std::uintmax_t size = 0;  // of a regular file
};
bool openInput(const std::filesystem::path& path, bool met, bool followLinks, InputFile& in);
// Standard input, as it is (a pipe, a file, a terminal or closed).
InputFile standardInput();
// Reads at most size bytes: the count, 0 at the end, -1 on failure
// (lastError()).
long long readInput(const InputFile& in, char* bytes, size_t size);
void closeInput(InputFile& in);
// A file opened as a C stream to read, null with lastError().
std::FILE* openStream(const std::filesystem::path& path);

// Where a message goes. A target that is not a regular file (a pipe, a
// device, or a link to one) is written through, as cp does; a link to a
// regular file stays a link and the file it names is replaced. A regular
// file is replaced whole: the bytes go to a new file beside it, created
// exclusively under a name no one can guess, with the mode (and owner, where
// the user may set it) of the file it replaces or else what any new file of
// the user's gets, and moved over it at the end. The new file is removed on
// failure and when the program is interrupted (SIGINT, SIGTERM, SIGHUP).
struct OutputFile {
  int fd = -1;
  std::filesystem::path temporary;  // empty when written through
  std::filesystem::path target;     // what the temporary file replaces
  int watched = -1;                 // where the signal handler keeps its name
  std::filesystem::path refusedBy;  // the folder, when it refused the new file
};
bool openOutput(const std::filesystem::path& target, OutputFile& out, std::string& error);
// A seam for tests: when set, called once a new file that is to replace a
// target is made and watched, before a byte goes into it.
extern void (*afterTemporaryMade)();
// Writes all of bytes to the descriptor; false on failure (lastError()).
bool writeAll(int fd, const char* bytes, size_t size);
// Flushes to the disk, closes and moves into place; false with the reason
// (then abandonOutput removes the new file).
bool finishOutput(OutputFile& out, std::string& error);
// Closes (if still open) and removes what openOutput made.
void abandonOutput(OutputFile& out);

// The version the module at path declares (Unix: the "@(#)" marker in the
// file; Windows: its version resource), or empty.
std::string moduleVersion(const std::filesystem::path& path);

}  // namespace talmo::platform

#endif
