// Running a program on POSIX: fork and exec with the three streams opened on
// files (or a pseudo-terminal), optionally as an unprivileged user.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

extern char** environ;

namespace talmo_test {

namespace {

const uid_t kNobody = 65534;

// A cross build's programs run under the target's emulator, named by the
// build ("qemu-s390x|-L|/usr/s390x-linux-gnu"): the program becomes its
// argument.
struct Command {
  std::vector<std::string> words;
  std::vector<char*> argv;
  const char* file() const { return argv.front(); }
};

// libraryPath: where the program's shared libraries are looked for first.
// The emulator sets the program's LD_LIBRARY_PATH itself (-E), so the
// folder goes in front of that one; natively it is the environment's.
Command commandOf(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& libraryPath = "") {
  Command c;
  std::string emulator = TALMO_PROGRAM_EMULATOR;
  for (size_t at = 0; !emulator.empty() && at != std::string::npos;) {
    size_t bar = emulator.find('|', at);
    c.words.push_back(emulator.substr(at, bar == std::string::npos ? bar : bar - at));
    at = bar == std::string::npos ? bar : bar + 1;
    const std::string variable = "LD_LIBRARY_PATH=";
    if (!libraryPath.empty() && c.words.back().rfind(variable, 0) == 0) {
      c.words.back().insert(variable.size(), libraryPath + ":");
    }
  }
  c.words.push_back(program);
  c.words.insert(c.words.end(), arguments.begin(), arguments.end());
  for (std::string& w : c.words) c.argv.push_back(w.data());
  c.argv.push_back(nullptr);
  return c;
}

// execve with the program found on PATH when it is a bare name (the
// emulator).
[[noreturn]] void execute(const Command& c) {
  execvpe(c.file(), c.argv.data(), environ);
  _exit(127);
}

void openOn(int fd, const std::filesystem::path& path, int flags) {
  int opened = open(path.c_str(), flags, 0644);
  if (opened < 0) _exit(126);
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

int statusOf(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int startProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& in, const std::filesystem::path& out,
                 const std::filesystem::path& err) {
  Command command = commandOf(program, arguments);
  pid_t pid = fork();
  if (pid != 0) return pid;
  openOn(0, in, O_RDONLY);
  openOn(1, out, O_WRONLY | O_CREAT | O_TRUNC);
  openOn(2, err, O_WRONLY | O_CREAT | O_TRUNC);
  execute(command);
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& in, const std::filesystem::path& out,
               const std::filesystem::path& err, RunAs how) {
  Command command = commandOf(program, arguments, how.libraryPath);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    openOn(0, in, O_RDONLY);
    openOn(1, out, O_WRONLY | O_CREAT | (how.appendOutput ? O_APPEND : O_TRUNC));
    openOn(2, err, O_WRONLY | O_CREAT | (how.appendOutput ? O_APPEND : O_TRUNC));
    if (how.closedOutput) close(1);
    if (how.closedInput) close(0);
    if (how.umask >= 0) umask(static_cast<mode_t>(how.umask));
    if (how.fileSizeLimit >= 0) {
      // SIGXFSZ as a shell leaves it: talmo itself must turn it into a
      // failed write that it says.
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{static_cast<rlim_t>(how.fileSizeLimit), static_cast<rlim_t>(how.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (how.memoryLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(how.memoryLimit), static_cast<rlim_t>(how.memoryLimit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    if (!how.libraryPath.empty()) setenv("LD_LIBRARY_PATH", how.libraryPath.c_str(), 1);
    if (how.unprivileged &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    execute(command);
  }
  return statusOf(pid);
}

int runSelfAsDeathChild(const std::string& argument, const std::filesystem::path& in,
                        const std::filesystem::path& out, const std::filesystem::path& err) {
  setenv(kDeathTestChild, "1", 1);
  int status = runProgram(std::filesystem::read_symlink("/proc/self/exe").string(), {argument}, in,
                          out, err);
  unsetenv(kDeathTestChild);
  return status;
}

bool signalProgram(int pid, int signal) {
  return kill(pid, signal) == 0;
}

int finishProgram(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          unsigned short columns, int& status) {
  Command command = commandOf(program, arguments);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  status = -1;
  if (pid < 0) return {};
  if (pid == 0) execute(command);
  std::string seen;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once the program has closed its side
    seen.append(chunk, static_cast<size_t>(n));
  }
  close(terminal);
  status = statusOf(pid);
  return seen;
}

void setEnvironment(const std::string& name, const char* value) {
  if (value) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

bool makeNamedPipe(const std::filesystem::path& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}

int openPipeReader(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string drainPipe(int reader) {
  std::string got;
  char chunk[4096];
  ssize_t n = 0;
  while ((n = read(reader, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
  close(reader);
  return got;
}

bool makeDeviceLike(const std::filesystem::path& path, const std::filesystem::path& model) {
  struct stat seen {};
  return stat(model.c_str(), &seen) == 0 && S_ISCHR(seen.st_mode) &&
         mknod(path.c_str(), S_IFCHR | 0666, seen.st_rdev) == 0;
}

}  // namespace talmo_test
