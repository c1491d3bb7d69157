// The parts of talmo's command line that several commands share: what a
// command that walks messages takes (files, folders, a list, a filter,
// threads, how much it says), and the commands' table, from which the help,
// the manual page and the shell completions are all made.
#ifndef TALMO_TOOLS_COMMAND_LINE_H
#define TALMO_TOOLS_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session.h"
#include "walk.h"

namespace talmo {

// A command: its name, what it does (its line in the help), and how it adds
// its options to its part of the command line, giving back what runs it
// once the line is read.
using CommandRun = std::function<int()>;
struct Command {
  const char* name;
  const char* summary;
  CommandRun (*define)(CLI::App& command, Context& ctx);
};
const std::vector<Command>& commands();

// The options of a command that walks messages: FILE..., --files-from,
// -0, --where, --quiet, --no-progress, --jobs. quietMeans says what --quiet
// leaves out for this command.
void addWalkingOptions(CLI::App& command, Walking& how, const std::string& quietMeans);
// What --quiet leaves out where a command says only its results anyway.
extern const char* const kQuietWalk;

// Whether the walk has something to read (files, folders or a list), and
// --where, when given, read into how.where: false, said (an expression with
// a caret under its mistake), when not; what the filter notes (a name that
// differs from a field's only in case) is said. Runs before any file is
// read. Standard input is named at most once among the files, the list and
// the rule files; with rule files, --where may test the rules' codes.
bool readyToWalk(Walking& how, const std::vector<std::string>& ruleFiles = {});

// A whole number from least to most, said as talmo says errors when it is
// not one.
CLI::Validator wholeNumber(std::uintmax_t least, std::uintmax_t most);

// Says what is wrong with a command line in talmo's words: an unknown
// command (with the nearest known one), an unknown option (and how to name
// a file that begins with "-"), a missing or wrong value, every argument
// quoted. arguments are the whole command line, the program first.
void sayUsageError(const CLI::ParseError& error, const CLI::App& app,
                   const std::vector<std::string>& arguments);
// Before the command line is read: false, said, when the word where the
// command stands is no command.
bool commandKnown(const CLI::App& app, const std::vector<std::string>& arguments);

// An option that takes one of a few words, with the words kept where the
// completions find them.
CLI::Option* addChoice(CLI::App& command, const std::string& name, std::string& value,
                       const std::vector<std::string>& words, const std::string& description);
// The words an option takes, or none.
std::vector<std::string> choicesOf(const CLI::Option& option);

// An option whose value names a file or folder, marked so that the
// completions offer paths for it.
CLI::Option* markPath(CLI::Option* option);
template <typename T>
CLI::Option* addPath(CLI::App& command, const std::string& name, T& value,
                     const std::string& description) {
  return markPath(command.add_option(name, value, description));
}
// Whether an option was marked by markPath (or added by addPath).
bool takesPath(const CLI::Option& option);

}  // namespace talmo

#endif
