// talmo: the command-line host. Loads the TALMO plug-in exactly as a broker
// does (by path, entry point, factory, class "TALMO", callback table) and runs
// it on message files: shows the header's tree, writes messages back, checks
// headers before they go into production, counts what a spool holds.
//
// This file reads the command line and dispatches; each command is in its
// own file (commands.h).
//
// Exit status: 0 done and clean, 1 check found warnings (diff: the messages
// differ), 2 errors (a file or the plug-in could not be used, a write
// failed, the command line was wrong). Input files are never written to, and
// nothing but a regular file talmo created is ever replaced.
#include <CLI/CLI.hpp>
#include <filesystem>

#include "check_rules.h"
#include "command_line.h"
#include "commands.h"
#include "completions.h"
#include "files.h"
#include "output.h"
#include "platform.h"
#include "talmo_version.h"

namespace fs = std::filesystem;
using talmo::kExitClean;
using talmo::kExitError;

namespace {

// The plug-in next to talmo (the build tree, an unpacked folder), or else
// where the install puts it.
std::string defaultPluginPath(const char* argv0) {
  fs::path bin = talmo::platform::executablePath(argv0).parent_path();
  fs::path beside = bin / TALMO_PLUGIN_FILE;
  std::error_code ec;
  if (fs::exists(beside, ec)) return talmo::utf8Of(beside);
  return talmo::utf8Of((bin / TALMO_BIN_TO_PLUGINDIR / TALMO_PLUGIN_FILE).lexically_normal());
}

// What --where reads, for the help and the manual page.
std::string whereHelp() {
  std::string text =
      "Choosing messages (--where EXPR, on every command that walks messages):\n"
      "  NAME OP VALUE   OP is one of == != < <= > >= ~ !~ (~ searches with a regular\n"
      "                  expression, Perl syntax, in the bytes as sent)\n"
      "  NAME            the message has such an item\n"
      "  not, and, or, ( )   not binds tightest, then and, then or\n"
      "  CONTROLNUM and RECLEN compare as numbers (000123 == 123), DATE as a date\n"
      "  (2024-01-31 or 240131), TIME as a time (10:15:30 or 101530), other items as\n"
      "  the bytes sent. A repeated name holds when any of its items does. Values are\n"
      "  words (letters, digits, -_.:/@) or quoted with ' or \" (\\\\ \\' \\\" \\n \\r\n"
      "  \\t \\xNN); a quoted name is always an item's. Names that are not items:\n";
  for (const talmo::SpecialName& s : talmo::specialNames()) {
    std::string name = s.name;
    text.append("  ").append(name).append(
        std::string(name.size() < 16 ? 16 - name.size() : 1, ' '));
    text.append(s.meaning).append("\n");
  }
  return text;
}

void setColour(const std::string& colour) {
  talmo::setColourMode(colour == "always"  ? talmo::ColourMode::kAlways
                       : colour == "never" ? talmo::ColourMode::kNever
                                           : talmo::ColourMode::kAuto);
}

int run(int argc, const char* const* argv, const char* argv0) {
  CLI::App app{"talmo: run the TALMO header parser plug-in on message files", "talmo"};
  app.require_subcommand(1);
  // A file name such as /tmp/a.msg is a file name on every platform.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "talmo " TALMO_VERSION);
  app.footer(whereHelp() +
             "Exit status: 0 done (check: all clean; diff: the same; list: something matched),\n"
             "1 check found warnings, diff found differences or list matched nothing, 2 errors:\n"
             "a file that cannot be read or written, a plug-in that cannot be loaded, a failed\n"
             "write (standard output included), a wrong command line or expression.\n"
             "Run talmo COMMAND --help for a command's options and examples, talmo --help-all\n"
             "for all of them.");
  talmo::Context ctx;
  ctx.pluginPath = defaultPluginPath(argv0);
  app.add_option("--max-bytes", talmo::messageLimit,
                 "refuse a message larger than this (default and ceiling: 2147483647)")
      ->check(talmo::wholeNumber(0, talmo::kLargestMessage));
  app.add_option("--max-memory", talmo::memoryBudget,
                 "refuse a message that would take more memory than this to read and check "
                 "(default: 1073741824, 1 GiB)")
      ->check(talmo::wholeNumber(1, UINTMAX_MAX));
  std::string colour = "auto";
  talmo::addChoice(app, "--color", colour, {"auto", "always", "never"},
                   "colour errors, warnings and diff's lines: on a terminal (auto; not with "
                   "NO_COLOR set or TERM=dumb), always or never");
  talmo::addPath(app, "--plugin", ctx.pluginPath,
                 "the plug-in to load (default: the one next to talmo, else the installed one)");

  std::vector<std::pair<CLI::App*, talmo::CommandRun>> runs;
  for (const talmo::Command& c : talmo::commands()) {
    CLI::App* command = app.add_subcommand(c.name, c.summary);
    // The options before the command may come after it too.
    command->fallthrough();
    runs.emplace_back(command, c.define(*command, ctx));
  }

  // The whole manual in one text (the man page is made from it): this help,
  // then each command's, examples included.
  app.add_flag_callback(
      "--help-all",
      [&] {
        std::ostream& out = talmo::results();
        out << app.help();
        for (const CLI::App* command : app.get_subcommands({})) {
          out << "\nCommand " << command->get_name() << ":\n" << command->help();
        }
        throw CLI::Success();
      },
      "every command's help, with examples");
  // The shell completions, made from these same definitions by the build;
  // hidden from the help, which is about messages.
  app.add_option_function<std::string>(
         "--completion",
         [&](const std::string& shell) {
           talmo::results() << talmo::completionScript(app, "talmo", shell);
           throw CLI::Success();
         },
         "a completion script for this shell")
      ->group("");

  const std::vector<std::string> arguments(argv, argv + argc);
  // A misused command line is said in the colours asked for, though the
  // line is not read: --color found by hand, before any "--".
  for (size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
    const std::string& a = arguments[i];
    if (a == "--color" && i + 1 < arguments.size()) colour = arguments[i + 1];
    if (a.rfind("--color=", 0) == 0) colour = a.substr(8);
  }
  setColour(colour);
  if (!talmo::commandKnown(app, arguments)) {
    talmo::error("run talmo --help for the commands and their options");
    return kExitError;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::Success&) {
    return kExitClean;
  } catch (const CLI::ParseError& e) {
    // A misused command line is an error like any other (status 2), and the
    // argument it quotes is shown escaped.
    talmo::sayUsageError(e, app, arguments);
    return kExitError;
  }
  setColour(colour);
  for (auto& [command, runIt] : runs) {
    if (*command) return runIt();
  }
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  talmo::platform::initStandardStreams();
  std::vector<std::string> arguments = talmo::platform::utf8Arguments(argc, argv);
  std::vector<const char*> argvUtf8;
  for (const std::string& a : arguments) argvUtf8.push_back(a.c_str());
  int status = kExitError;
  try {
    status = run(static_cast<int>(argvUtf8.size()), argvUtf8.data(), argv[0]);
  } catch (const std::exception& e) {
    talmo::error(talmo::outOfMemoryText(e));
    status = kExitError;
  }
  return talmo::finishStandardStreams(status);
}
