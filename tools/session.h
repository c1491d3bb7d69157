// What every talmo command shares: the plug-in, loaded once as a broker
// loads it, message files read through it, and the rules on the files a
// command names (standard input read once, no output over an input).
#ifndef TALMO_TOOLS_SESSION_H
#define TALMO_TOOLS_SESSION_H

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entries.h"
#include "message.h"

namespace talmo {

struct Context {
  std::string pluginPath;
  std::optional<tessplug::LoadedClass> plugin;

  // Loads the plug-in once; later calls answer from the first. False, with
  // the error said, when it cannot be used.
  bool load();
  const tessplug::ParserClass& parserClass() const { return *plugin->parserClass; }
};

// Reads a message file through the plug-in; null, with the error said, when
// that cannot be done. Safe on many threads at once once the plug-in is
// loaded.
std::unique_ptr<Message> openMessage(const Context& ctx, const std::string& file);

// Whether a message's bytes can be read within --max-memory; said when
// not.
bool withinBudget(const std::string& file, std::string_view bytes);
// What an exception on one message says ("out of memory" for the
// library's own).
std::string outOfMemoryText(const std::exception& e);

// Whether a list written beside a walk (check's --valid-list) would be
// read by it: standard output, an input, or a file inside a folder the
// walk reads (said, then).
bool writesIntoWalk(const std::vector<std::string>& inputs, const std::string& out);

// Whether out names one of the inputs (said, then): talmo never writes over
// what it reads.
bool writesOverInput(const std::vector<std::string>& inputs, const std::string& out);

}  // namespace talmo

#endif
