// What talmo says and where: results on standard output, errors and the
// progress line on standard error, JSON that is ASCII and keeps every byte.
// Every write is checked: finishOutput() makes a failed write, at any point,
// an error and exit status 2.
#ifndef TALMO_TOOLS_OUTPUT_H
#define TALMO_TOOLS_OUTPUT_H

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace talmo {

// The exit statuses, worst last.
const int kExitClean = 0;
const int kExitWarnings = 1;
const int kExitError = 2;

// Colour on a terminal (--color): auto colours a stream that is a terminal,
// unless NO_COLOR is set or the terminal is dumb; always and never say it
// for every stream.
enum class ColourMode { kAuto, kAlways, kNever };
void setColourMode(ColourMode mode);
// What is coloured, and how.
enum class Paint { kError, kWarning, kCode, kRemoved, kAdded };
// text painted for standard output (stream 1) or error (2), or as it is
// where that stream takes no colour.
std::string painted(std::string_view text, Paint paint, int stream = 1);

// "talmo: TEXT" on standard error, escaped (nothing in it is shown raw);
// the names in it quoted where about() or named() put them.
void error(const std::string& text);

// "talmo: TEXT" on standard error, as error() says it but not coloured as
// an error: what talmo only notes (an entry skipped, threads cut).
void note(const std::string& text);

// "talmo: WHAT: warning: TEXT" on standard error, as error() says it.
void warning(const std::string& what, const std::string& text);

// A file as a message names it: "standard input" for -, else its path
// quoted. An argument or name as a message quotes it: in double quotes,
// escaped inside them (a quote as \"), so that an empty name or one that
// begins with a blank shows as such.
std::string about(const std::string& path);
std::string named(std::string_view text);
// A message's text with its names in plain quotes, not escaped: for JSON,
// which escapes on its own.
std::string plain(std::string_view text);

// An error about a piece of text a user gave (an expression, a name): the
// error, then the text and a caret under the byte at, each shown escaped.
void errorAt(const std::string& text, std::string_view given, size_t at);

// While one lives, the errors this thread says are kept in lines, not
// written: a worker's errors are said by the thread that writes its
// results, in their order.
class HeldErrors {
 public:
  HeldErrors();
  ~HeldErrors();
  HeldErrors(const HeldErrors&) = delete;
  HeldErrors& operator=(const HeldErrors&) = delete;
  std::vector<std::string> lines;
  std::vector<bool> notes;  // which of the lines are notes, not errors

  // Says each line as it was first said.
  static void say(const std::vector<std::string>& lines, const std::vector<bool>& notes);

 private:
  HeldErrors* outer_;
};

// Standard output for results, with the progress line erased first where
// both go to the same terminal.
std::ostream& results();
// Whether a write to standard output has failed; the first time it has,
// the failure is said. A walk stops there.
bool resultsFailed();

// One message's results on their way to standard output: held until they
// are whole, or until they pass a few MiB, from where they stream on (so
// that a message of a million items never stands whole in memory). A
// message that fails leaves nothing it held; one that fails after its
// results began to stream has its line ended, so that the next record
// starts on a line of its own.
class HeldResults : public std::streambuf {
 public:
  explicit HeldResults(std::ostream& to) : to_(to) {}
  void commit();
  void abandon();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize n) override;

 private:
  void spillIfLarge();
  std::ostream& to_;
  std::string held_;
  bool spilled_ = false;
};

// Checks and closes standard output and standard error at the end of a run:
// a failed write makes the status kExitError, said on standard error.
int finishStandardStreams(int status);

// "[1200/20000] 350/s, 48 s left  name" on standard error ("[1200] 350/s
// name" where the total is not known, 0), only when it is a terminal and
// the run takes more than a tenth of a second: redrawn at most ten times a
// second, cut to the terminal's width, and erased before any other line
// reaches the terminal.
class Progress {
 public:
  Progress(size_t total, bool wanted);
  ~Progress();
  void at(size_t i, const std::string& name);
  void erase();

 private:
  size_t total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, lastDrawn_;
};

// A JSON string for any bytes, ASCII only: characters outside ASCII as \u
// escapes (surrogate pairs past U+FFFF) and each byte that is not part of
// valid UTF-8 as the lone surrogate \udcNN (0x80 <= NN <= 0xFF). Valid
// UTF-8 never makes a lone surrogate, so no two texts give the same string,
// and a reader gets the bytes back by decoding with surrogateescape.
std::string jsonString(std::string_view bytes);
// A JSON value on one line, keys in order, its strings as jsonString makes
// them.
std::string jsonText(const nlohmann::json& value);

// "1,000,000"
std::string grouped(size_t n);

}  // namespace talmo

#endif
