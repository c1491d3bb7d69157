// The shared parts of the command line and the commands' table (see
// command_line.h).
#include "command_line.h"

#include <map>
#include <mutex>
#include <set>

#include "check_rules.h"
#include "commands.h"
#include "output.h"

namespace talmo {

const std::vector<Command>& commands() {
  // In the order the help lists them.
  static const std::vector<Command> kCommands = {
      {"parse", "show each message's header as a tree", defineParse},
      {"list", "the paths of the messages that match --where", defineList},
      {"fields", "chosen items of each message as columns (TSV or CSV)", defineFields},
      {"write", "write a message back through the plug-in", defineWrite},
      {"check", "write each header back, read it again, and warn", defineCheck},
      {"stats", "count what a spool holds", defineStats},
      {"diff", "compare two messages' headers item by item", defineDiff},
      {"make", "make a message from JSON, as parse --json prints it", defineMake},
      {"body", "the bytes after the header, exactly", defineBody},
      {"info", "load the plug-in and show what it registered", defineInfo},
  };
  return kCommands;
}

const char* const kQuietWalk = "no progress line and no note of skipped entries";

void addWalkingOptions(CLI::App& command, Walking& how, const std::string& quietMeans) {
  command.add_option("FILE", how.arguments,
                     "message files or folders (walked), - for standard input");
  addPath(command, "--files-from", how.list.file,
          "read the paths from this file, one a line (- for standard input); a "
          "folder in it is walked");
  command.add_flag("-0,--null", how.list.nul,
                   "the paths of --files-from are each ended by a NUL, not a line break");
  command.add_option("--where", how.whereText,
                     "only the messages this expression holds for (see talmo --help-all)");
  command.add_flag("--quiet,-q", how.quiet, quietMeans);
  command.add_flag("--no-progress", how.noProgress, "no progress line on a terminal");
  command
      .add_option("-j,--jobs", how.jobs,
                  "read and check messages on N threads (default: one a core); the output is "
                  "the same whatever N")
      ->check(CLI::PositiveNumber);
}

bool readyToWalk(Walking& how) {
  if (how.arguments.empty() && how.list.file.empty()) {
    error("nothing to read: name files or folders, or a list of them with --files-from");
    return false;
  }
  if (!how.whereText) return true;
  ExpressionError wrong;
  std::unique_ptr<Filter> filter = Filter::read(*how.whereText, allFindingCodes(), wrong);
  if (!filter) {
    errorAt("--where: " + wrong.what, *how.whereText, wrong.at);
    return false;
  }
  how.where = std::move(filter);
  return true;
}

namespace {

std::mutex choicesLock;
std::map<const CLI::Option*, std::vector<std::string>>& choices() {
  static std::map<const CLI::Option*, std::vector<std::string>> kept;
  return kept;
}
// The options that take a path, under the same lock as the choices.
std::set<const CLI::Option*>& paths() {
  static std::set<const CLI::Option*> kept;
  return kept;
}

}  // namespace

CLI::Option* addChoice(CLI::App& command, const std::string& name, std::string& value,
                       const std::vector<std::string>& words, const std::string& description) {
  CLI::Option* option = command.add_option(name, value, description)
                            ->check(CLI::IsMember(words))
                            ->capture_default_str();
  std::lock_guard<std::mutex> hold(choicesLock);
  choices()[option] = words;
  return option;
}

std::vector<std::string> choicesOf(const CLI::Option& option) {
  std::lock_guard<std::mutex> hold(choicesLock);
  auto found = choices().find(&option);
  return found == choices().end() ? std::vector<std::string>() : found->second;
}

CLI::Option* markPath(CLI::Option* option) {
  std::lock_guard<std::mutex> hold(choicesLock);
  paths().insert(option);
  return option;
}

bool takesPath(const CLI::Option& option) {
  std::lock_guard<std::mutex> hold(choicesLock);
  return paths().count(&option) != 0;
}

}  // namespace talmo
