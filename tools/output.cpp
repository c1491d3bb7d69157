// Results, errors, the progress line and JSON text (see output.h).
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform.h"
#include "shown_text.h"

namespace talmo {

namespace {

// The progress line on the terminal now, if any: every other line that
// would reach that terminal erases it first.
Progress* drawnProgress = nullptr;

void eraseProgress() {
  if (drawnProgress) drawnProgress->erase();
}

}  // namespace

namespace {
thread_local HeldErrors* heldErrors = nullptr;
}  // namespace

HeldErrors::HeldErrors() : outer_(heldErrors) {
  heldErrors = this;
}

void HeldErrors::say(const std::vector<std::string>& lines, const std::vector<bool>& notes) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < notes.size() && notes[i]) {
      note(lines[i]);
    } else {
      error(lines[i]);
    }
  }
}

HeldErrors::~HeldErrors() {
  heldErrors = outer_;
}

namespace {

// Where named() puts a name in a message's text: bytes no file name holds
// (a NUL), and should a message's own bytes hold them, what they enclose is
// escaped all the same.
const std::string_view kNameStarts("\0<", 2), kNameEnds("\0>", 2);

// The text of a message as standard error shows it: escaped for where it
// goes, each name in quotes with a quote inside it escaped.
std::string said(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t start = text.find(kNameStarts, at);
    size_t end = start == std::string_view::npos ? start : text.find(kNameEnds, start + 2);
    if (end == std::string_view::npos) {
      out += shownOnErrors(text.substr(at));
      break;
    }
    out += shownOnErrors(text.substr(at, start - at));
    out += '"';
    for (char c : shownOnErrors(text.substr(start + 2, end - start - 2))) {
      if (c == '"') out += '\\';
      out += c;
    }
    out += '"';
    at = end + 2;
  }
  return out;
}

}  // namespace

std::string named(std::string_view text) {
  std::string marked(kNameStarts);
  marked.append(text).append(kNameEnds);
  return marked;
}

std::string about(const std::string& path) {
  return path == "-" ? "standard input" : named(path);
}

std::string plain(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, kNameStarts) == 0 || text.compare(i, 2, kNameEnds) == 0) {
      out += '"';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

ColourMode colourMode = ColourMode::kAuto;

bool colourOn(int stream) {
  switch (colourMode) {
    case ColourMode::kAlways:
      return true;
    case ColourMode::kNever:
      return false;
    case ColourMode::kAuto:
      break;
  }
  // Whether each stream takes colour is fixed for the run.
  static const bool environmentAllows = [] {
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    return !(noColour && *noColour) && !(term && std::string_view(term) == "dumb");
  }();
  static const bool out = environmentAllows && platform::isTerminal(1);
  static const bool err = environmentAllows && platform::isTerminal(2);
  return stream == 2 ? err : out;
}

}  // namespace

void setColourMode(ColourMode mode) {
  colourMode = mode;
}

std::string painted(std::string_view text, Paint paint, int stream) {
  if (!colourOn(stream)) return std::string(text);
  // Bold red, yellow, cyan, red, green: what terminals show on dark and
  // light backgrounds alike.
  static const char* const kStart[] = {"\033[1;31m", "\033[33m", "\033[36m", "\033[31m",
                                       "\033[32m"};
  std::string out = kStart[static_cast<int>(paint)];
  out.append(text).append("\033[0m");
  return out;
}

void error(const std::string& text) {
  if (heldErrors) {
    heldErrors->lines.push_back(text);
    heldErrors->notes.push_back(false);
    return;
  }
  eraseProgress();
  std::cerr << painted("talmo:", Paint::kError, 2) << " " << said(text) << "\n";
}

void note(const std::string& text) {
  if (heldErrors) {
    heldErrors->lines.push_back(text);
    heldErrors->notes.push_back(true);
    return;
  }
  eraseProgress();
  std::cerr << "talmo: " << said(text) << "\n";
}

void warning(const std::string& what, const std::string& text) {
  eraseProgress();
  std::cerr << "talmo: " << said(what) << ": " << painted("warning:", Paint::kWarning, 2) << " "
            << said(text) << "\n";
}

void errorAt(const std::string& text, std::string_view given, size_t at) {
  if (heldErrors) {
    heldErrors->lines.push_back(text);
    heldErrors->notes.push_back(false);
    return;
  }
  eraseProgress();
  // The caret goes under the column the escaped text gives that byte.
  std::string before = shownOnErrors(given.substr(0, std::min(at, given.size())));
  std::cerr << "talmo: " << said(text) << "\n    " << shownOnErrors(given) << "\n    "
            << std::string(columnsOf(before), ' ') << "^\n";
}

std::ostream& results() {
  static const bool sameTerminal = platform::isTerminal(1);
  if (sameTerminal) eraseProgress();
  return std::cout;
}

namespace {

bool resultsFailureSaid = false;

void sayResultsFailed(int code) {
  if (resultsFailureSaid) return;
  resultsFailureSaid = true;
  error(std::string("standard output: cannot write: ") +
        (code ? std::strerror(code) : "the write failed"));
}

}  // namespace

bool resultsFailed() {
  if (std::cout) return false;
  sayResultsFailed(errno);
  return true;
}

namespace {

// Held results stream on past this many bytes.
const size_t kHeldAtMost = 4 << 20;

}  // namespace

HeldResults::int_type HeldResults::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  held_ += traits_type::to_char_type(c);
  spillIfLarge();
  return c;
}

std::streamsize HeldResults::xsputn(const char* bytes, std::streamsize n) {
  held_.append(bytes, static_cast<size_t>(n));
  spillIfLarge();
  return n;
}

void HeldResults::spillIfLarge() {
  if (held_.size() < kHeldAtMost) return;
  to_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  held_.clear();
  spilled_ = true;
}

void HeldResults::commit() {
  to_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  held_.clear();
}

void HeldResults::abandon() {
  held_.clear();
  if (spilled_) to_ << "\n";
}

int finishStandardStreams(int status) {
  eraseProgress();
  // Flushed through both layers (the stream and the C library's buffer),
  // then closed: a full disk or a closed descriptor shows at one of them.
  // errno is not cleared first: a write that failed earlier left its reason
  // there, and no later success clears it.
  bool written = static_cast<bool>(std::cout.flush());
  int saved = errno;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    written = false;
    saved = errno;
  }
  if (std::fclose(stdout) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) {
    sayResultsFailed(saved);
    status = kExitError;
  }
  // Nothing is left to say where standard error fails; the status says it.
  if (!std::cerr.flush() || std::fflush(stderr) != 0 || std::ferror(stderr)) status = kExitError;
  return status;
}

Progress::Progress(size_t total, bool wanted)
    : total_(total),
      shown_(wanted && platform::isTerminal(2)),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {}

Progress::~Progress() {
  erase();
}

void Progress::erase() {
  if (!drawn_) return;
  std::cerr << "\r\033[K" << std::flush;
  drawn_ = false;
  drawnProgress = nullptr;
}

void Progress::at(size_t i, const std::string& name) {
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  // Not before a tenth of a second has passed (a short run shows none), and
  // then at most ten times a second.
  if (now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  // Appended piece by piece (GCC 12 at -O3 warns, falsely, on "literal" +
  // std::string).
  std::string line = "[";
  line.append(grouped(i + 1));
  if (total_ > 0) line.append("/").append(grouped(total_));
  line.append("]");
  std::chrono::duration<double> spent = now - start_;
  if (i > 0 && spent.count() > 0) {
    double rate = static_cast<double>(i) / spent.count();
    line.append(" ").append(grouped(static_cast<size_t>(rate))).append("/s");
    if (total_ > i) {
      line.append(", ")
          .append(std::to_string(static_cast<long long>(static_cast<double>(total_ - i) / rate)))
          .append(" s left");
    }
  }
  line.append("  ").append(shownOnErrors(name));
  // One column short of the width, so that the line never wraps (a wrapped
  // line is not erased by a carriage return).
  if (size_t columns = platform::terminalColumns(2); columns > 1) line = cutTo(line, columns - 1);
  std::cerr << "\r\033[K" << line << std::flush;
  drawn_ = true;
  drawnProgress = this;
}

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  char escape[16];
  auto unit = [&](unsigned u) {
    std::snprintf(escape, sizeof escape, "\\u%04x", u);
    out += escape;
  };
  for (size_t i = 0; i < bytes.size();) {
    Decoded d = decode(bytes, i);
    if (d.length == 0) {
      unit(0xDC00 + static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    i += d.length;
    char32_t c = d.code;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out + "\"";
}

std::string jsonText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return jsonString(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      std::string out = "[";
      for (const auto& v : value) {
        if (out.size() > 1) out += ',';
        out += jsonText(v);
      }
      return out + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string out = "{";
      for (const auto& [k, v] : value.items()) {
        if (out.size() > 1) out += ',';
        out.append(jsonString(k)).append(":").append(jsonText(v));
      }
      return out + "}";
    }
    default:
      return value.dump();
  }
}

std::string grouped(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace talmo
