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
#include "commands.h"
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

// Adds --quiet, --no-progress and --jobs to a command that walks folders.
void walkingOptions(CLI::App* command, talmo::Walking& how) {
  command
      ->add_option("FILE", how.arguments, "message files or folders (walked), - for standard input")
      ->required();
  command->add_flag("--quiet,-q", how.quiet,
                    "only what was found: no progress line, no summary, no clean messages");
  command->add_flag("--no-progress", how.noProgress, "no progress line on a terminal");
  command
      ->add_option("-j,--jobs", how.jobs,
                   "read and check messages on N threads (default: one a core); the output is "
                   "the same whatever N")
      ->check(CLI::Range(1u, 1024u));
}

int run(int argc, const char* const* argv, const char* argv0) {
  CLI::App app{"talmo: run the TALMO header parser plug-in on message files"};
  app.require_subcommand(1);
  // A file name such as /tmp/a.msg is a file name on every platform.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "talmo " TALMO_VERSION);
  app.footer(
      "Exit status: 0 done (check: all clean; diff: the same), 1 check found warnings or diff\n"
      "found differences, 2 errors: a file that cannot be read or written, a plug-in that\n"
      "cannot be loaded, a failed write (standard output included), a wrong command line.\n"
      "Run talmo COMMAND --help for a command's options and examples, talmo --help-all for\n"
      "all of them.");
  talmo::Context ctx;
  ctx.pluginPath = defaultPluginPath(argv0);
  app.add_option("--max-bytes", talmo::messageLimit,
                 "refuse a message larger than this (default and ceiling: 2147483647)")
      ->check(CLI::Range(std::uintmax_t{0}, talmo::kLargestMessage));
  app.add_option("--plugin", ctx.pluginPath,
                 "the plug-in to load (default: the one next to talmo, else the installed one)");

  bool asJson = false;
  talmo::Walking how;
  auto* parse = app.add_subcommand("parse", "show each message's header as a tree");
  walkingOptions(parse, how);
  parse->add_flag("--json", asJson, "one JSON object per message (JSON Lines)");
  talmo::TableStyle style;
  parse->add_flag("--wide", style.wide, "on a terminal, show every cell whole (never cut with …)");
  parse->add_flag("--offsets", style.offsets,
                  "show each item's byte offset in the message and its value's raw bytes");
  parse->footer(
      "Examples:\n"
      "  talmo parse in.msg                  the header as a table\n"
      "  talmo parse --json spool/ > all.jsonl  every message under spool/, one line each\n"
      "  talmo parse --offsets in.msg        where each item stands, and its bytes as sent\n"
      "  cat in.msg | talmo parse -          from standard input");

  std::string input, output;
  talmo::WriteRequest request;
  auto* write = app.add_subcommand("write", "write a message back through the plug-in");
  write->add_option("FILE", request.file, "the message file, - for standard input")->required();
  write->add_option("-o,--output", request.out, "where to write it, - for standard output")
      ->required();
  write->add_option("--set", request.sets,
                    "change or add an item, NAME=VALUE (typed by the field table; dates "
                    "YYYY-MM-DD, times HH:MM:SS)");
  write->add_option("--unset", request.unsets, "remove every item of that name");
  write->add_flag("--force", request.force,
                  "write even when bytes that are not items (no \";\") would be dropped");
  write->footer(
      "Examples:\n"
      "  talmo write in.msg -o out.msg --set CLASS=EDIFACT   route the body to another parser\n"
      "  talmo write in.msg -o - --unset SENDER | cat        the message without SENDER\n"
      "  talmo write in.msg -o out.msg --set DATE=2024-01-31  stored as DATE(240131)");

  auto* check = app.add_subcommand("check", "write each header back, read it again, and warn");
  walkingOptions(check, how);
  check->add_flag("--json", asJson, "one JSON object per message (JSON Lines)");
  check->footer(
      "Exit status: 0 all clean, 1 warnings, 2 errors; a summary goes to standard error (and,\n"
      "with --json, a last {\"summary\": ...} record; an entry that cannot be read is a\n"
      "{\"file\", \"error\"} record).\n"
      "Each warning has a code and the byte offset it concerns:\n" +
      talmo::codeTable() +
      "Examples:\n"
      "  talmo check in.msg                  findings for one message\n"
      "  talmo check spool/ 2> summary.txt   a whole folder tree, sorted\n"
      "  talmo check --quiet spool/          only the messages with findings\n"
      "  talmo check --json -j 4 spool/      on four threads, as JSON Lines");

  auto* stats = app.add_subcommand("stats", "count what a spool holds");
  walkingOptions(stats, how);
  stats->add_flag("--json", asJson,
                  "one JSON object: messages, bytes, by_class, by_datatype, items, warnings, "
                  "errors");
  stats->footer(
      "Messages and bytes, messages by CLASS and by DATATYPE value (the last item of each;\n"
      "\"(none)\" where there is none), items by name, check's warnings by code, and the\n"
      "entries that could not be read. Exit status: 0 done, 2 errors.\n"
      "Examples:\n"
      "  talmo stats spool/                  the counts as tables, most first\n"
      "  talmo stats --json spool/ > counts.json   one object for a script");

  std::string fileA, fileB;
  auto* diff = app.add_subcommand("diff", "compare two messages' headers item by item");
  diff->add_option("A", fileA, "a message file, - for standard input")->required();
  diff->add_option("B", fileB, "the message file to compare it with")->required();
  diff->add_flag("--json", asJson, "one JSON object with every difference");
  diff->footer(
      "Exit status: 0 the same, 1 different, 2 errors.\n"
      "Examples:\n"
      "  talmo diff sent.msg received.msg    what the broker changed\n"
      "  talmo diff --json a.msg b.msg       the differences for a script");

  std::string body;
  auto* make = app.add_subcommand("make", "make a message from JSON, as parse --json prints it");
  make->add_option("JSON", input, "a JSON object with \"items\", - for standard input")->required();
  make->add_option("--body", body, "the file whose bytes follow the header (default: none)");
  make->add_option("-o,--output", output, "where to write it (default: standard output)");
  make->footer(
      "Types: character, integer, date (\"YYYY-MM-DD\"), time (\"HH:MM:SS\"), boolean, real,\n"
      "decimal (\"12.50\"), timestamp, binary (hex digits), or a number as a raw type code.\n"
      "Examples:\n"
      "  echo '{\"items\":[{\"name\":\"CLASS\",\"type\":\"character\",\"value\":\"X12\"}]}' |"
      " talmo make -\n"
      "  talmo parse --json in.msg | talmo make - --body body.edi -o out.msg\n"
      "  talmo make tree.json -o test.msg     a test message from a script's JSON");

  auto* bodyCommand = app.add_subcommand("body", "the bytes after the header, exactly");
  bodyCommand->add_option("FILE", input, "the message file, - for standard input")->required();
  bodyCommand->add_option("-o,--output", output, "where to write them (default: standard output)");
  bodyCommand->footer(
      "Example:\n"
      "  talmo body in.msg -o body.edi       the interchange without its header");

  auto* info = app.add_subcommand("info", "load the plug-in and show what it registered");
  info->footer("Example:\n  talmo --plugin ./TALMOparser.lil info");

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
    talmo::error(e.what());
    talmo::error("run talmo --help for the commands and their options");
    return kExitError;
  }
  if (output.empty()) output = "-";
  if (*parse) return talmo::runParse(ctx, how, asJson, style);
  if (*write) return talmo::runWrite(ctx, request);
  if (*check) return talmo::runCheck(ctx, how, asJson);
  if (*stats) return talmo::runStats(ctx, how, asJson);
  if (*diff) return talmo::runDiff(ctx, fileA, fileB, asJson);
  if (*make) return talmo::runMake(ctx, input, body, output);
  if (*bodyCommand) return talmo::runBody(ctx, input, output);
  if (*info) return talmo::runInfo(ctx);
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
    talmo::error(e.what());
    status = kExitError;
  }
  return talmo::finishStandardStreams(status);
}
