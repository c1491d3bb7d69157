// The shared parts of the command line and the commands' table (see
// command_line.h).
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "check_rules.h"
#include "commands.h"
#include "entries.h"
#include "output.h"

namespace talmo {

// Built once, on the first call, as a function-local static, so every caller gets the same table.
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

// Each option binds straight into a field of how, so all of them are filled when CLI11 reads the
// line, before readyToWalk runs.
void addWalkingOptions(CLI::App& command, Walking& how, const std::string& quietMeans) {
  command.add_option("FILE", how.arguments,
                     "message files or folders (walked), - for standard input");
  addPath(command, "--files-from", how.list.file,
          "read the paths from this file, one a line (- for standard input); a "
          "folder in it is walked");
  command.add_flag("-0,--null", how.list.nul,
                   "the paths of --files-from are each ended by a NUL, not a line break");
  command.add_option("--where", how.whereText,
                     "only the messages this expression holds for (its grammar: talmo --help)");
  command.add_flag("--quiet,-q", how.quiet, quietMeans);
  command.add_flag("--no-progress", how.noProgress, "no progress line on a terminal");
  // A count of 0 or a word that is not a whole number is refused by the validator before any
  // thread starts.
  command
      .add_option("-j,--jobs", how.jobs,
                  "read and check messages on N threads (default: one a core); the output is "
                  "the same whatever N")
      ->check(wholeNumber(1, UINT32_MAX));
}

// Checked in this order: something to read, standard input named at most once, then --where read
// against the finding codes.
bool readyToWalk(Walking& how, const std::vector<std::string>& ruleFiles) {
  if (how.arguments.empty() && how.list.file.empty()) {
    error(
        "nothing to read: name files or folders, or a list of them with --files-from (- for "
        "standard input)");
    return false;
  }
  // The list file is added even when none is given, and the rule files follow, so a "-" in any of
  // the three places counts toward the once-only check.
  std::vector<std::string> inputs = how.arguments;
  inputs.push_back(how.list.file);
  inputs.insert(inputs.end(), ruleFiles.begin(), ruleFiles.end());
  if (!standardInputOnce(inputs)) return false;
  const bool withRules = !ruleFiles.empty();
  // Without --where the walk is ready, and how.where is left as it was.
  if (!how.whereText) return true;
  // The rules' codes come only where there are rules.
  std::vector<std::string> codes;
  // rfind with a start of 0 tests the prefix: without rule files, a code such as "rule-x" is left
  // out, so --where cannot name it.
  for (const std::string& code : allFindingCodes()) {
    if (withRules || code.rfind("rule-", 0) != 0) codes.push_back(code);
  }
  ExpressionError wrong;
  // On failure wrong holds the message and the offset into the expression, which errorAt marks
  // with a caret.
  std::unique_ptr<Filter> filter = Filter::read(*how.whereText, codes, wrong);
  if (!filter) {
    errorAt("--where: " + wrong.what, *how.whereText, wrong.at);
    return false;
  }
  // Notes are only said; they do not stop the walk.
  for (const std::string& said : filter->notes()) note("--where: " + said);
  how.where = std::move(filter);
  return true;
}

namespace {

// One mutex guards both the choices map and the set of path options; both are keyed by option
// pointers, which stay valid only as long as the App owning the options.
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

CLI::Validator wholeNumber(std::uintmax_t least, std::uintmax_t most) {
  return CLI::Validator(
      [least, most](std::string& text) -> std::string {
        std::uintmax_t n = 0;
        // from_chars reads no sign or blank for an unsigned type, and the end check refuses
        // trailing text: with least 1, "0", "-3", " 3" and "12x" all fail, and a value past the
        // type's range fails through ec.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && n >= least &&
            n <= most) {
          return {};
        }
        // Plain quotes: the validator's text passes through CLI11, which
        // keeps it as a C string.
        return "\"" + text + "\" is not a whole number from " + std::to_string(least) + " to " +
               std::to_string(most);
      },
      "", "a whole number");
}

namespace {

// The commands' names, for the errors.
std::string commandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!list.empty()) list += ", ";
    list += command->get_name();
  }
  return list;
}

// How many edits make one word the other.
size_t distance(std::string_view a, std::string_view b) {
  // Levenshtein distance kept in one row: diagonal holds the previous row's value at j-1; for
  // "lst" and "list" it comes to 1, one insertion.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Whether a word is an option of the command line's own part that takes a
// value (the word after it is that value, not the command).
bool takesValue(const CLI::App& app, const std::string& word) {
  // A word like "--plugin=x" carries its own value, so the next word is not taken as one.
  if (word.find('=') != std::string::npos) return false;
  const CLI::Option* option = app.get_option_no_throw(word);
  // A flag has a type size of 0; any other option consumes the following word.
  return option && option->get_type_size() != 0;
}

}  // namespace

bool commandKnown(const CLI::App& app, const std::vector<std::string>& arguments) {
  // Index 0 is the program; the scan stops at the first word that is not an option.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (!word.empty() && word[0] == '-') {
      // An option the command line's own part does not know: CLI11 says
      // so, and sayUsageError names the command it belongs to.
      if (word.size() > 1 && !app.get_option_no_throw(word.substr(0, word.find('=')))) {
        return true;
      }
      if (takesValue(app, word)) ++i;
      continue;
    }
    const auto& commands = app.get_subcommands({});
    if (std::any_of(commands.begin(), commands.end(),
                    [&](const CLI::App* c) { return c->get_name() == word; })) {
      return true;
    }
    std::string nearest;
    // A best of 3 means only names within two edits are suggested, and a tie keeps the first name
    // in command order: "lst" suggests "list".
    size_t best = 3;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (size_t d = distance(word, command->get_name()); d < best) {
        best = d;
        nearest = command->get_name();
      }
    }
    error("unknown command " + named(word) +
          (nearest.empty() ? "" : "; did you mean " + named(nearest) + "?") +
          " (the commands are " + commandList(app) + ")");
    return false;
  }
  // A line with no command word passes here; CLI11 then reports that a subcommand is required.
  return true;
}

void sayUsageError(const CLI::ParseError& e, const CLI::App& app,
                   const std::vector<std::string>& arguments) {
  const std::string what = e.what();
  const CLI::App* command = nullptr;
  for (const CLI::App* c : app.get_subcommands({})) {
    // The last parsed command wins; with none, "parse" stands in the hints below as the name.
    if (c->parsed()) command = c;
  }
  const std::string name = command ? command->get_name() : "parse";
  // Each branch matches the wording of a CLI11 message by prefix or substring; a message none
  // matches is passed on unchanged by the last branch.
  if (what == "A subcommand is required") {
    error("no command given (the commands are " + commandList(app) + ")");
  } else if (what.rfind("The following argument", 0) == 0) {
    // The first argument nothing took, in the command line's order and as
    // given: CLI11 joins them with blanks, which a file name may hold.
    const std::string extras = what.substr(what.find(": ") + 2);
    // If no single argument is found among the extras, the whole joined text is named.
    std::string extra = extras;
    for (size_t i = 1; i < arguments.size(); ++i) {
      const std::string& a = arguments[i];
      // An argument counts only as a whole blank-bounded run in extras, so "a" is not found inside
      // "ab"; arguments are tried in command-line order and the first found wins.
      size_t at = a.empty() ? std::string::npos : extras.find(a);
      for (; at != std::string::npos; at = extras.find(a, at + 1)) {
        if ((at == 0 || extras[at - 1] == ' ') &&
            (at + a.size() == extras.size() || extras[at + a.size()] == ' ')) {
          break;
        }
      }
      if (at != std::string::npos) {
        extra = a;
        break;
      }
    }
    // An option of other commands, given where it does not belong; or a
    // near option's name; otherwise perhaps a file.
    const std::string option = extra.substr(0, extra.find('='));
    std::string owners;
    for (const CLI::App* c : app.get_subcommands({})) {
      if (c->get_option_no_throw(option)) owners += (owners.empty() ? "" : ", ") + c->get_name();
    }
    std::string nearest;
    size_t best = 3;
    // The top level and the parsed command are both searched; d greater than 0 skips the word's
    // own exact name, and best 3 keeps suggestions within two edits.
    for (const CLI::App* part : {&app, command}) {
      if (!part) continue;
      for (const CLI::Option* o : part->get_options()) {
        for (const std::string& long_ : o->get_lnames()) {
          if (size_t d = distance(option, "--" + long_); d > 0 && d < best) {
            best = d;
            nearest = "--" + long_;
          }
        }
      }
    }
    // Tried in this order: an option of some command, a near long name, a word starting with "-",
    // otherwise a plain unexpected argument.
    if (!owners.empty()) {
      error(named(option) + " is an option of " + owners + "; it goes after the command: talmo " +
            (command ? command->get_name() : "COMMAND") + " " + option + " ...");
    } else if (option.rfind("--", 0) == 0 && !nearest.empty()) {
      error("unknown option " + named(extra) + "; did you mean " + named(nearest) + "?");
    } else if (extra.size() > 1 && extra[0] == '-') {
      error("unknown option " + named(extra) +
            "; a file whose name begins with \"-\" is named after --, as in: talmo " + name +
            " -- " + extra);
    } else {
      error("unexpected argument " + named(extra) + " (talmo " + name +
            " --help says what it takes)");
    }
  } else if (what.find(" required ") != std::string::npos &&
             what.find(" missing") != std::string::npos) {
    error(what.substr(0, what.find(": ")) + ": a value is missing");
  } else if (what.find(": At Most 1 required but received ") != std::string::npos) {
    error(what.substr(0, what.find(": ")) + ": given more than once; give it once");
  } else if (what.rfind("Could not convert: ", 0) == 0 && what.find(" = ") != std::string::npos) {
    // A switch given a value it cannot read as true or false.
    const std::string given = what.substr(19);
    const size_t is = given.find(" = ");
    error(given.substr(0, is) + ": " + named(given.substr(is + 3)) +
          " is not a value it takes (a switch: give it alone)");
  } else {
    error(what);
  }
  // One closing hint: the parsed command's help when one was named, else the program's.
  if (command) {
    error("run talmo " + name + " --help for its options and examples");
  } else {
    error("run talmo --help for the commands and their options");
  }
}

CLI::Option* addChoice(CLI::App& command, const std::string& name, std::string& value,
                       const std::vector<std::string>& words, const std::string& description) {
  // The words joined with ", " serve both in the error text and as the validator's description in
  // the help.
  std::string list;
  for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
  CLI::Option* option = command.add_option(name, value, description)
                            ->check(CLI::Validator(
                                [words, list](std::string& text) -> std::string {
                                  if (std::find(words.begin(), words.end(), text) != words.end())
                                    return {};
                                  return "\"" + text + "\" is not one of " + list;
                                },
                                "", list))
                            ->capture_default_str();
  // Registered under the lock so choicesOf and the completions find the words for this option.
  std::lock_guard<std::mutex> hold(choicesLock);
  choices()[option] = words;
  return option;
}

std::vector<std::string> choicesOf(const CLI::Option& option) {
  std::lock_guard<std::mutex> hold(choicesLock);
  auto found = choices().find(&option);
  // A copy is returned, so the caller holds nothing inside the map once the lock is released; an
  // option never registered gives an empty list.
  return found == choices().end() ? std::vector<std::string>() : found->second;
}

CLI::Option* markPath(CLI::Option* option) {
  {
    // The inner scope releases the lock before the validator is added.
    std::lock_guard<std::mutex> hold(choicesLock);
    paths().insert(option);
  }
  // An empty value names no file; taken, it would read as the option not
  // given at all in places (--valid-list '').
  return option->check(CLI::Validator(
      [](std::string& text) { return text.empty() ? std::string("the file's name is empty") : ""; },
      "", ""));
}

bool takesPath(const CLI::Option& option) {
  std::lock_guard<std::mutex> hold(choicesLock);
  // True only for options that went through markPath, including those added by addPath.
  return paths().count(&option) != 0;
}

}  // namespace talmo
