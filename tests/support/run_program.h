// Test support: runs a program as a user would, with standard input from a
// file and standard output and error captured in files (or on a terminal),
// and makes the special files a walk must skip; one implementation per
// platform (run_program_posix.cpp, run_program_windows.cpp). What a platform
// cannot do answers -1 (or false), and the test says it skipped.
#ifndef TALMO_TESTS_RUN_PROGRAM_H
#define TALMO_TESTS_RUN_PROGRAM_H

#include <filesystem>
#include <string>
#include <vector>

namespace talmo_test {

// How to run it beyond the three files: standard output or input closed, as an
// unprivileged user (uid and gid 65534, so that permissions bite even for
// root), with a file mode creation mask, or with a limit on the size of a
// file it writes (a full disk, in small).
struct RunAs {
  bool closedOutput = false;
  bool closedInput = false;
  bool appendOutput = false;  // standard output and error opened to append, not emptied
  bool unprivileged = false;
  int umask = -1;
  long fileSizeLimit = -1;
  long memoryLimit = -1;         // bytes of address space (POSIX)
  std::string libraryPath = {};  // where shared libraries are looked for first
};

// The program's exit status, or -1 when it could not be started or did not
// exit normally.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& in, const std::filesystem::path& out,
               const std::filesystem::path& err, RunAs how = {});

// Started and not waited for: its process id, or -1. finishProgram waits
// for it and gives the signal that ended it (0 when it exited).
int startProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& in, const std::filesystem::path& out,
                 const std::filesystem::path& err);
bool signalProgram(int pid, int signal);
int finishProgram(int pid);

// Runs it with standard output and standard error on one pseudo-terminal
// of that many columns; everything the terminal received, and the exit
// status in status (-1 where there are no terminals).
std::string runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          unsigned short columns, int& status);

// Starts this test program again (through the emulator, where there is
// one) with the argument and kDeathTestChild set in its environment; its
// exit status as runProgram gives it.
inline constexpr const char* kDeathTestChild = "TALMO_DEATH_TEST_CHILD";
int runSelfAsDeathChild(const std::string& argument, const std::filesystem::path& in,
                        const std::filesystem::path& out, const std::filesystem::path& err);

// Sets (value) or removes (null) a variable of this program's environment,
// which the programs it starts inherit.
void setEnvironment(const std::string& name, const char* value);

// Makes a named pipe (a FIFO) at path; false where the platform has none.
bool makeNamedPipe(const std::filesystem::path& path);
// Opens it for reading without waiting for a writer (-1 where there are
// none), and later reads what a writer left in it until its end.
int openPipeReader(const std::filesystem::path& path);
std::string drainPipe(int reader);

// Makes a character device like the one at model (a copy of /dev/full);
// false where it cannot (not root, no such devices).
bool makeDeviceLike(const std::filesystem::path& path, const std::filesystem::path& model);

}  // namespace talmo_test

#endif
