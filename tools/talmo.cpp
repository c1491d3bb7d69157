// talmo: the command-line host. Loads the TALMO plug-in exactly as a broker
// does (by path, entry point, factory, class "TALMO", callback table) and runs
// it on message files: shows the header's tree, writes messages back, checks
// headers before they go into production.
//
// Exit status: 0 done and clean, 1 check found warnings (diff: the messages
// differ), 2 errors (a file or the plug-in could not be used, a write
// failed, the command line was wrong). Input files are never written to, and
// nothing but a regular file talmo created is ever replaced.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <unordered_map>

#include "diff.h"
#include "files.h"
#include "make.h"
#include "message.h"
#include "output.h"
#include "platform.h"
#include "shown_text.h"
#include "talmo_version.h"

namespace fs = std::filesystem;
using nlohmann::json;
using talmo::error;
using talmo::kExitClean;
using talmo::kExitError;
using talmo::kExitWarnings;
using talmo::results;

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

std::string itemJson(const tessplug::Element* e) {
  const tessplug::Value& v = tessplug::valueOf(e);
  return "{\"name\":" + talmo::jsonString(tessplug::toUtf8(tessplug::nameOf(e))) + ",\"type\":\"" +
         talmo::typeName(v.type) + "\",\"value\":" +
         (v.type == valueTypeInteger ? std::to_string(v.integer)
                                     : talmo::jsonString(talmo::showValue(v))) +
         "}";
}

// One line per message, written item by item: a header of a million items
// never stands whole in memory as JSON. The keys come in sorted order.
void printJson(const std::string& file, const talmo::Message& m) {
  std::ostream& out = results();
  out << "{\"body_bytes\":" << m.body().size() << ",\"closed\":" << (m.closed ? "true" : "false")
      << ",\"file\":" << talmo::jsonString(file) << ",\"header_bytes\":" << m.headerLength
      << ",\"items\":[";
  const char* separator = "";
  for (const tessplug::Element* e : m.items()) {
    out << separator << itemJson(e);
    separator = ",";
  }
  out << "],\"next_parser\":" << talmo::jsonString(m.nextParser) << "}\n";
}

// The tree as a table, every cell escaped and aligned by the columns a
// terminal gives it. On a terminal a cell wider than the room left is cut
// with "…" (unless wide); to a pipe or file nothing is cut. Two passes over
// the items, so that no row is kept.
void printTable(const std::string& file, const talmo::Message& m, bool wide) {
  std::vector<tessplug::Element*> items = m.items();
  auto nameOf = [](const tessplug::Element* e) {
    return talmo::shown(tessplug::toUtf8(tessplug::nameOf(e)));
  };
  size_t nameWidth = 4, typeWidth = 4;
  for (const tessplug::Element* e : items) {
    nameWidth = std::max(nameWidth, talmo::columnsOf(nameOf(e)));
    typeWidth = std::max(typeWidth, talmo::typeName(tessplug::valueOf(e).type).size());
  }
  size_t valueWidth = SIZE_MAX;
  if (size_t columns = wide ? 0 : talmo::platform::terminalColumns(1); columns > 0) {
    nameWidth = std::min(nameWidth, std::max<size_t>(8, columns / 3));
    size_t used = 2 + nameWidth + 2 + typeWidth + 2;
    valueWidth = columns > used + 1 ? columns - used : 2;
  }
  std::ostream& out = results();
  auto line = [&](const std::string& name, const std::string& type, const std::string& value) {
    std::string a = talmo::cutTo(name, nameWidth);
    out << "  " << a << std::string(nameWidth - talmo::columnsOf(a) + 2, ' ') << type
        << std::string(typeWidth - type.size() + 2, ' ') << talmo::cutTo(value, valueWidth) << "\n";
  };
  out << talmo::shown(file) << "\n";
  line("NAME", "TYPE", "VALUE");
  for (const tessplug::Element* e : items) {
    line(nameOf(e), talmo::typeName(tessplug::valueOf(e).type),
         talmo::shown(talmo::showValue(tessplug::valueOf(e))));
  }
  out << "  header: " << m.headerLength << " bytes, "
      << (m.closed ? "closed by \";\"" : "not closed by \";\"") << "\n"
      << "  next parser: " << talmo::shown(m.nextParser) << "\n"
      << "  body: " << m.body().size() << " bytes\n";
}

struct Context {
  std::string pluginPath;
  std::optional<tessplug::LoadedClass> plugin;

  // Loads the plug-in once; later calls answer from the first.
  bool load() {
    if (plugin) return true;
    std::string why;
    std::error_code ec;
    if (!fs::exists(talmo::pathOf(pluginPath), ec)) {
      error("plug-in not found: " + pluginPath + " (choose one with --plugin PATH)");
      return false;
    }
    plugin = tessplug::loadParserClass(pluginPath, "TALMO", why);
    if (!plugin) error(why);
    return plugin.has_value();
  }
  const tessplug::ParserClass& parserClass() const { return *plugin->parserClass; }
};

int runInfo(Context& ctx) {
  if (!ctx.load()) return kExitError;
  std::string version = talmo::platform::moduleVersion(talmo::pathOf(ctx.pluginPath));
  std::ostream& out = results();
  out << "plug-in: " << talmo::shown(ctx.pluginPath) << "\n"
      << "version: " << (version.empty() ? "unknown" : talmo::shown(version)) << "\n";
  for (const auto& name : tessplug::factoryNames()) {
    out << "factory: " << talmo::shown(tessplug::toUtf8(name)) << "\n";
  }
  out << "class: " << talmo::shown(tessplug::toUtf8(ctx.parserClass().name)) << "\n";
  return kExitClean;
}

// Reads a message file through the plug-in; null, with the error said, when
// that cannot be done.
std::unique_ptr<talmo::Message> openMessage(const Context& ctx, const std::string& file) {
  std::string bytes;
  if (!talmo::readFile(file, bytes)) return nullptr;
  auto message = talmo::readMessage(ctx.parserClass(), std::move(bytes));
  if (!message) error(file + ": the plug-in gave no parser context");
  return message;
}

// Standard input can be read once.
bool standardInputOnce(const std::vector<std::string>& names) {
  if (std::count(names.begin(), names.end(), "-") <= 1) return true;
  error("standard input (-) is named more than once; it can be read only once");
  return false;
}

// Whether out names one of the inputs (said, then): talmo never writes over
// what it reads.
bool writesOverInput(const std::vector<std::string>& inputs, const std::string& out) {
  for (const std::string& input : inputs) {
    if (!input.empty() && input != "-" && out != "-" && talmo::sameFile(input, out)) {
      error(out + ": is the input file; write to another file");
      return true;
    }
  }
  return false;
}

// How a command that walks folders reports: the progress line and the
// summary, or (quiet) only what it found.
struct Walking {
  std::vector<std::string> arguments;
  bool quiet = false;
  bool noProgress = false;
};

// How many messages ended clean, with warnings and with errors (an entry
// that could not be read counts as an error).
struct Tally {
  size_t counts[3] = {0, 0, 0};
  size_t total() const { return counts[0] + counts[1] + counts[2]; }
};

// Runs fn(index, file, message) on each message the arguments name, with a
// progress line; the worst status wins (clean < warnings < errors). Stops
// when standard output fails: nothing more could be said.
template <class F>
int forEachMessage(Context& ctx, const Walking& how, F fn, Tally& tally) {
  if (!standardInputOnce(how.arguments) || !ctx.load()) return kExitError;
  std::vector<talmo::Entry> entries = talmo::messageEntries(how.arguments);
  int status = kExitClean;
  talmo::Progress progress(entries.size(), !how.quiet && !how.noProgress);
  for (size_t i = 0; i < entries.size() && !talmo::resultsFailed(); ++i) {
    const talmo::Entry& entry = entries[i];
    progress.at(i, entry.path);
    int one = kExitError;
    if (entry.kind == talmo::Entry::kSkipped) {
      if (!how.quiet) error(entry.path + ": " + entry.why);
      continue;
    }
    if (entry.kind == talmo::Entry::kUnreadable) {
      error(entry.path + ": " + entry.why);
    } else if (auto message = openMessage(ctx, entry.path)) {
      one = fn(i, entry.path, *message);
    }
    ++tally.counts[one];
    status = std::max(status, one);
  }
  return talmo::resultsFailed() ? kExitError : status;
}

int runParse(Context& ctx, const Walking& how, bool asJson, bool wide) {
  Tally tally;
  bool first = true;
  return forEachMessage(
      ctx, how,
      [&](size_t, const std::string& file, talmo::Message& m) {
        if (asJson) {
          printJson(file, m);
        } else {
          if (!first) results() << "\n";
          printTable(file, m, wide);
        }
        first = false;
        return kExitClean;
      },
      tally);
}

// NAME=VALUE, split at the first "=", as the value the plug-in reads from
// the text that --set would write.
bool readSetting(const Context& ctx, const std::string& setting, std::string& name,
                 tessplug::Value& value) {
  size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    error("--set " + setting + ": expected NAME=VALUE");
    return false;
  }
  name = setting.substr(0, eq);
  std::string text, why;
  if (!talmo::settingText(name, std::string_view(setting).substr(eq + 1), text, why)) {
    error("--set " + setting + ": " + why);
    return false;
  }
  auto scratch = talmo::readMessage(ctx.parserClass(), name + "(" + text + ");");
  if (!scratch || scratch->items().size() != 1) {
    error("--set " + setting + ": the plug-in does not read it as one item");
    return false;
  }
  value = tessplug::valueOf(scratch->items().front());
  return true;
}

// Warnings on standard error for items whose written form reads back
// otherwise in this build.
void warnRereads(const std::string& what, const tessplug::ParserClass& parserClass,
                 talmo::Message& message, const std::string& header) {
  for (const talmo::Finding& f : talmo::rereadFindings(parserClass, message, header)) {
    error(what + ": warning: " + f.item + ": " + f.text);
  }
}

int runWrite(Context& ctx, const std::string& file, const std::string& out,
             const std::vector<std::string>& sets, const std::vector<std::string>& unsets,
             bool force) {
  if (writesOverInput({file}, out) || !ctx.load()) return kExitError;
  std::vector<std::pair<std::string, tessplug::Value>> settings;
  for (const std::string& s : sets) {
    std::string name;
    tessplug::Value value;
    if (!readSetting(ctx, s, name, value)) return kExitError;
    settings.emplace_back(name, value);
  }
  auto message = openMessage(ctx, file);
  if (!message) return kExitError;
  if (talmo::Dropped d = talmo::droppedBytes(*message); d.count > 0 && !force) {
    error(file + ": writing it would drop " + std::to_string(d.count) +
          (d.count == 1 ? " byte" : " bytes") + " from offset " + std::to_string(d.offset) +
          " that are not items (the header has no \";\"); nothing written (--force writes it)");
    return kExitError;
  }
  tessplug::Parser& parser = *message->parser;
  for (const std::string& name : unsets) {
    for (tessplug::Element* e : message->items()) {
      if (tessplug::toUtf8(tessplug::nameOf(e)) == name) parser.detach(e);
    }
  }
  for (const auto& [name, value] : settings) {
    bool found = false;
    for (tessplug::Element* e : message->items()) {
      if (tessplug::toUtf8(tessplug::nameOf(e)) == name) {
        parser.setValue(e, value);
        found = true;
      }
    }
    if (!found) parser.addChild(parser.root(), name, value);
  }
  std::string header = talmo::writeHeader(*message);
  warnRereads(file, ctx.parserClass(), *message, header);
  return talmo::writeMessage(out, header, message->body()) ? kExitClean : kExitError;
}

int runBody(Context& ctx, const std::string& file, const std::string& out) {
  if (writesOverInput({file}, out) || !ctx.load()) return kExitError;
  auto message = openMessage(ctx, file);
  if (!message) return kExitError;
  return talmo::writeMessage(out, "", message->body()) ? kExitClean : kExitError;
}

// Text: each message's line, then its warnings, identical ones said once
// with how many more there were (in the order they first came). Whether
// there was anything to warn about.
bool printCheckText(const std::string& file, const talmo::Message& m,
                    const talmo::CheckResult& result, bool quiet) {
  std::vector<std::pair<talmo::Finding, size_t>> folded;
  std::unordered_map<std::string, size_t> index;
  size_t count = 0;
  talmo::checkFindings(m, result, [&](const talmo::Finding& w) {
    ++count;
    auto [at, added] = index.try_emplace(w.item + '\0' + w.text, folded.size());
    if (added) folded.push_back({w, 0});
    ++folded[at->second].second;
  });
  if (count == 0 && result.roundTrips && quiet) return false;
  std::ostream& out = results();
  out << talmo::shown(file) << ": "
      << (result.roundTrips ? "reads back the same" : "DIFFERS when read back") << ", " << count
      << (count == 1 ? " warning" : " warnings") << "\n";
  for (const auto& [w, n] : folded) {
    out << "  warning: " << talmo::shown(w.item.empty() ? "" : w.item + ": ")
        << talmo::shown(w.text);
    if (n > 1) out << " (and " << talmo::grouped(n - 1) << " more like it)";
    out << "\n";
  }
  return count > 0 || !result.roundTrips;
}

// JSON: one line a message, its warnings written as they are found.
bool printCheckJson(const std::string& file, const talmo::Message& m,
                    const talmo::CheckResult& result) {
  std::ostream& out = results();
  out << "{\"file\":" << talmo::jsonString(file)
      << ",\"round_trip\":" << (result.roundTrips ? "true" : "false") << ",\"warnings\":[";
  bool any = false;
  talmo::checkFindings(m, result, [&](const talmo::Finding& w) {
    out << (any ? "," : "") << "{\"item\":" << talmo::jsonString(w.item)
        << ",\"text\":" << talmo::jsonString(w.text) << "}";
    any = true;
  });
  out << "],\"written\":" << talmo::jsonString(result.written) << "}\n";
  return any;
}

int runCheck(Context& ctx, const Walking& how, bool asJson) {
  Tally tally;
  int status = forEachMessage(
      ctx, how,
      [&](size_t, const std::string& file, talmo::Message& m) {
        talmo::CheckResult result = talmo::checkMessage(ctx.parserClass(), m);
        bool warned =
            asJson ? printCheckJson(file, m, result) : printCheckText(file, m, result, how.quiet);
        return warned ? kExitWarnings : kExitClean;
      },
      tally);
  if (!how.quiet) {
    // After the results, where both streams go to one file.
    results().flush();
    std::cerr << "talmo: " << talmo::grouped(tally.total())
              << (tally.total() == 1 ? " message read: " : " messages read: ")
              << talmo::grouped(tally.counts[kExitClean]) << " clean, "
              << talmo::grouped(tally.counts[kExitWarnings]) << " with warnings, "
              << talmo::grouped(tally.counts[kExitError]) << " with errors\n";
  }
  return status;
}

std::string differenceLine(const talmo::Difference& d) {
  if (d.kind == "added") return "added: " + d.name + " at " + std::to_string(d.positionB);
  if (d.kind == "removed") return "removed: " + d.name + " at " + std::to_string(d.positionA);
  if (d.kind == "changed") return "changed: " + d.name + " " + d.field + ": " + d.a + " -> " + d.b;
  if (d.kind == "moved") {
    return "moved: " + d.name + " from " + std::to_string(d.positionA) + " to " +
           std::to_string(d.positionB);
  }
  if (d.kind == "next_parser") return "next parser: " + d.a + " -> " + d.b;
  if (d.kind == "closed") return "closed by \";\": " + d.a + " -> " + d.b;
  return "body: differs (" + d.a + " -> " + d.b + ")";
}

int runDiff(Context& ctx, const std::string& fileA, const std::string& fileB, bool asJson) {
  if (!standardInputOnce({fileA, fileB}) || !ctx.load()) return kExitError;
  auto a = openMessage(ctx, fileA);
  auto b = a ? openMessage(ctx, fileB) : nullptr;
  if (!a || !b) return kExitError;
  std::vector<talmo::Difference> differences = talmo::diffMessages(*a, *b);
  if (asJson) {
    json all = json::array();
    for (const auto& d : differences) {
      json one = {{"kind", d.kind}};
      if (!d.name.empty()) one["name"] = d.name;
      if (d.positionA) one["position_a"] = d.positionA;
      if (d.positionB) one["position_b"] = d.positionB;
      if (!d.field.empty()) one["field"] = d.field;
      if (!d.a.empty() || !d.b.empty()) {
        one["a"] = d.a;
        one["b"] = d.b;
      }
      all.push_back(one);
    }
    results() << talmo::jsonText(json{{"a", fileA},
                                      {"b", fileB},
                                      {"same", differences.empty()},
                                      {"differences", all}})
              << "\n";
  } else {
    for (const auto& d : differences) results() << talmo::shown(differenceLine(d)) << "\n";
  }
  return differences.empty() ? kExitClean : kExitWarnings;
}

int runMake(Context& ctx, const std::string& input, const std::string& bodyFile,
            const std::string& out) {
  if (writesOverInput({input, bodyFile}, out) || !standardInputOnce({input, bodyFile})) {
    return kExitError;
  }
  std::string text;
  if (!talmo::readFile(input, text)) return kExitError;
  std::vector<talmo::MadeItem> items;
  std::string why;
  if (!talmo::itemsFromJsonText(text, items, why)) {
    error(input + ": " + why);
    return kExitError;
  }
  std::string body;
  if (!bodyFile.empty() && !talmo::readFile(bodyFile, body)) return kExitError;
  if (!ctx.load()) return kExitError;
  talmo::Message made;
  made.parser = std::make_unique<tessplug::Parser>(ctx.parserClass(), "");
  if (!made.parser->createContext()) {
    error("the plug-in gave no parser context");
    return kExitError;
  }
  for (auto& item : items) {
    made.parser->addChild(made.parser->root(), item.name, std::move(item.value));
  }
  std::string header = talmo::writeHeader(made);
  warnRereads(input, ctx.parserClass(), made, header);
  return talmo::writeMessage(out, header, body) ? kExitClean : kExitError;
}

// Adds --quiet and --no-progress to a command that walks folders.
void walkingOptions(CLI::App* command, Walking& how) {
  command
      ->add_option("FILE", how.arguments, "message files or folders (walked), - for standard input")
      ->required();
  command->add_flag("--quiet,-q", how.quiet,
                    "only what was found: no progress line, no summary, no clean messages");
  command->add_flag("--no-progress", how.noProgress, "no progress line on a terminal");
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
  Context ctx;
  ctx.pluginPath = defaultPluginPath(argv0);
  app.add_option("--max-bytes", talmo::messageLimit,
                 "refuse a message larger than this (default and ceiling: 2147483647)")
      ->check(CLI::Range(std::uintmax_t{0}, talmo::kLargestMessage));
  app.add_option("--plugin", ctx.pluginPath,
                 "the plug-in to load (default: the one next to talmo, else the installed one)");

  bool asJson = false;
  Walking how;
  auto* parse = app.add_subcommand("parse", "show each message's header as a tree");
  walkingOptions(parse, how);
  parse->add_flag("--json", asJson, "one JSON object per message (JSON Lines)");
  bool wide = false;
  parse->add_flag("--wide", wide, "on a terminal, show every cell whole (never cut with …)");
  parse->footer(
      "Examples:\n"
      "  talmo parse in.msg                  the header as a table\n"
      "  talmo parse --json spool/ > all.jsonl  every message under spool/, one line each\n"
      "  cat in.msg | talmo parse -          from standard input");

  std::string input, output;
  std::vector<std::string> sets, unsets;
  bool force = false;
  auto* write = app.add_subcommand("write", "write a message back through the plug-in");
  write->add_option("FILE", input, "the message file, - for standard input")->required();
  write->add_option("-o,--output", output, "where to write it, - for standard output")->required();
  write->add_option("--set", sets,
                    "change or add an item, NAME=VALUE (typed by the field table; dates "
                    "YYYY-MM-DD, times HH:MM:SS)");
  write->add_option("--unset", unsets, "remove every item of that name");
  write->add_flag("--force", force,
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
      "Exit status: 0 all clean, 1 warnings, 2 errors; a summary goes to standard error.\n"
      "Examples:\n"
      "  talmo check in.msg                  findings for one message\n"
      "  talmo check spool/ 2> summary.txt   a whole folder tree, sorted\n"
      "  talmo check --quiet spool/          only the messages with findings");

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
        std::ostream& out = results();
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
    error(e.what());
    error("run talmo --help for the commands and their options");
    return kExitError;
  }
  if (output.empty()) output = "-";
  if (*parse) return runParse(ctx, how, asJson, wide);
  if (*write) return runWrite(ctx, input, output, sets, unsets, force);
  if (*check) return runCheck(ctx, how, asJson);
  if (*diff) return runDiff(ctx, fileA, fileB, asJson);
  if (*make) return runMake(ctx, input, body, output);
  if (*bodyCommand) return runBody(ctx, input, output);
  if (*info) return runInfo(ctx);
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
    error(e.what());
    status = kExitError;
  }
  return talmo::finishStandardStreams(status);
}
