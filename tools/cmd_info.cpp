// talmo info: load the plug-in and show what it registered.
#include "commands.h"
#include "files.h"
#include "output.h"
#include "platform.h"
#include "shown_text.h"

namespace talmo {

namespace {

// The plug-in must load before anything is printed. Every text from it passes through shown(), and
// an empty version string prints as "unknown".
int runInfo(Context& ctx) {
  if (!ctx.load()) return kExitError;
  std::string version = platform::moduleVersion(pathOf(ctx.pluginPath));
  std::ostream& out = results();
  out << "plug-in: " << shown(ctx.pluginPath) << "\n"
      << "version: " << (version.empty() ? "unknown" : shown(version)) << "\n";
  // Lists each factory name the plug-in registered, converted to UTF-8.
  for (const auto& name : tessplug::factoryNames()) {
    out << "factory: " << shown(tessplug::toUtf8(name)) << "\n";
  }
  out << "class: " << shown(tessplug::toUtf8(ctx.parserClass().name)) << "\n";
  return kExitClean;
}

}  // namespace

CommandRun defineInfo(CLI::App& command, Context& ctx) {
  command.footer("Example:\n  talmo --plugin ./TALMOparser.lil info");
  return [&ctx] { return runInfo(ctx); };
}

}  // namespace talmo
