// The plug-in loaded once, messages read through it, and the rules on the
// files a command names (see session.h).
#include "session.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

#include "files.h"
#include "output.h"
#include "platform.h"

namespace talmo {

bool Context::load() {
  if (plugin) return true;
  std::string why;
  std::error_code ec;
  if (!fs::exists(pathOf(pluginPath), ec)) {
    error("plug-in not found: " + named(pluginPath) + " (choose one with --plugin PATH)");
    return false;
  }
  // A name without a folder is the file here, never one the system's
  // library path would find.
  fs::path where = fs::absolute(pathOf(pluginPath), ec);
  plugin = tessplug::loadParserClass(ec ? pluginPath : utf8Of(where), "TALMO", why);
  if (!plugin) error("plug-in " + named(pluginPath) + ": " + why);
  return plugin.has_value();
}

std::unique_ptr<Message> openMessage(const Context& ctx, const std::string& file) {
  std::string bytes;
  if (!readFile(file, bytes) || !withinBudget(file, bytes)) return nullptr;
  try {
    auto message = readMessage(ctx.parserClass(), std::move(bytes));
    if (!message) error(about(file) + ": the plug-in gave no parser context");
    return message;
  } catch (const std::exception& e) {
    error(about(file) + ": " + outOfMemoryText(e));
    return nullptr;
  }
}

bool withinBudget(const std::string& file, std::string_view bytes) {
  std::uintmax_t needs = memoryToRead(bytes);
  if (needs <= memoryBudget) return true;
  error(about(file) + ": would take about " + grouped(static_cast<size_t>(needs)) +
        " bytes of memory to read, more than --max-memory allows (" +
        grouped(static_cast<size_t>(memoryBudget)) + "); not read");
  return false;
}

std::string outOfMemoryText(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
}

bool writesIntoWalk(const std::vector<std::string>& inputs, const std::string& out) {
  if (out == "-") {
    error("standard output carries the results; name a file for the list");
    return true;
  }
  if (platform::isOpenAs(pathOf(out), 1)) {
    error(about(out) + ": is standard output, which carries the results; name a file for the list");
    return true;
  }
  if (writesOverInput(inputs, out)) return true;
  // The file, or the folder it will be made in, inside a folder the walk
  // reads: it would be read as a message (and its temporary file too).
  std::error_code ec;
  fs::path target = fs::weakly_canonical(pathOf(out), ec);
  if (ec) return false;
  for (const std::string& input : inputs) {
    if (input.empty() || input == "-" || !fs::is_directory(pathOf(input), ec)) continue;
    fs::path folder = fs::canonical(pathOf(input), ec);
    if (ec) continue;
    auto [end, where] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    if (end == folder.end()) {
      error(about(out) + ": is inside " + about(input) +
            ", which the walk reads; write the list elsewhere");
      return true;
    }
  }
  return false;
}

bool writesOverInput(const std::vector<std::string>& inputs, const std::string& out) {
  for (const std::string& input : inputs) {
    if (!input.empty() && input != "-" && out != "-" && sameFile(input, out)) {
      error(about(out) + ": is the input file; write to another file");
      return true;
    }
    // A file redirected to standard input, named again as the output.
    if (input == "-" && out != "-" && platform::standardInput().regular &&
        platform::isOpenAs(pathOf(out), 0)) {
      error(about(out) + ": is the input file (standard input); write to another file");
      return true;
    }
  }
  return false;
}

}  // namespace talmo
