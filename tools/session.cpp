// The plug-in loaded once, messages read through it, and the rules on the
// files a command names (see session.h).
#include "session.h"

#include <algorithm>
#include <filesystem>

#include "files.h"
#include "output.h"

namespace talmo {

bool Context::load() {
  if (plugin) return true;
  std::string why;
  std::error_code ec;
  if (!std::filesystem::exists(pathOf(pluginPath), ec)) {
    error("plug-in not found: " + named(pluginPath) + " (choose one with --plugin PATH)");
    return false;
  }
  plugin = tessplug::loadParserClass(pluginPath, "TALMO", why);
  if (!plugin) error(why);
  return plugin.has_value();
}

std::unique_ptr<Message> openMessage(const Context& ctx, const std::string& file) {
  std::string bytes;
  if (!readFile(file, bytes)) return nullptr;
  auto message = readMessage(ctx.parserClass(), std::move(bytes));
  if (!message) error(about(file) + ": the plug-in gave no parser context");
  return message;
}

bool writesOverInput(const std::vector<std::string>& inputs, const std::string& out) {
  for (const std::string& input : inputs) {
    if (!input.empty() && input != "-" && out != "-" && sameFile(input, out)) {
      error(about(out) + ": is the input file; write to another file");
      return true;
    }
  }
  return false;
}

}  // namespace talmo
