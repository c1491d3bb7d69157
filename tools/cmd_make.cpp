// talmo make: a message made from JSON (as parse --json prints it) and an
// optional body, through the plug-in's write callback.
#include "changes.h"
#include "commands.h"
#include "files.h"
#include "make.h"
#include "output.h"

namespace talmo {

namespace {

// Checks run in order: no writing over an input, standard input read at most once, the JSON
// parsed, the body read. Only then is the plug-in loaded, so malformed input fails without loading
// it.
int runMake(Context& ctx, const std::string& input, const std::string& bodyFile,
            const std::string& out, bool force) {
  if (writesOverInput({input, bodyFile}, out) || !standardInputOnce({input, bodyFile})) {
    return kExitError;
  }
  std::string text;
  if (!readFile(input, text)) return kExitError;
  std::vector<MadeItem> items;
  std::string why;
  if (!itemsFromJsonText(text, items, why)) {
    error(about(input) + ": " + why);
    return kExitError;
  }
  std::string body;
  if (!bodyFile.empty() && !readFile(bodyFile, body)) return kExitError;
  if (!ctx.load()) return kExitError;
  Message made;
  // A fresh parser of the plug-in's class, given an empty text. Items can only be added once
  // createContext succeeds.
  made.parser = std::make_unique<tessplug::Parser>(ctx.parserClass(), "");
  if (!made.parser->createContext()) {
    error("the plug-in gave no parser context");
    return kExitError;
  }
  // Each item as the JSON gave it: its name's bytes, a value as a value.
  std::vector<GivenItem> given;
  // Items go under the root in the JSON's order. Each value is moved out, so items holds no values
  // afterwards. given keeps each name so that changesOf can compare it with what the header
  // writes.
  for (auto& item : items) {
    given.push_back({item.name, "", false});
    made.parser->addChild(made.parser->root(), item.name, std::move(item.value));
  }
  std::string header;
  // An exception from writeHeader is reported as an error about the input file and ends the
  // command with kExitError.
  try {
    header = writeHeader(made);
  } catch (const std::exception& e) {
    error(about(input) + ": " + outOfMemoryText(e));
    return kExitError;
  }
  // Whatever the plug-in would not write as given stops the command here, unless --force is set.
  if (!refuseChanges(input, changesOf(ctx.parserClass(), made, given, header), force)) {
    return kExitError;
  }
  // The header is written first, then the body bytes; an empty --body adds nothing.
  return writeMessage(out, header, body) ? kExitClean : kExitError;
}

struct MakeOptions {
  // out defaults to "-" (standard output).
  std::string input, body, out = "-";
  bool force = false;
};

}  // namespace

CommandRun defineMake(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<MakeOptions>();
  command.add_option("JSON", o->input, "a JSON object with \"items\", - for standard input")
      ->required();
  addPath(command, "--body", o->body, "the file whose bytes follow the header (default: none)");
  addPath(command, "-o,--output", o->out, "where to write it (default: standard output)");
  command.footer(
      "Types: character, integer, date (\"YYYY-MM-DD\"), time (\"HH:MM:SS\"), boolean, real,\n"
      "decimal (\"12.50\"), timestamp, binary (hex digits), or a number as a raw type code.\n"
      "Examples:\n"
      "  echo '{\"items\":[{\"name\":\"CLASS\",\"type\":\"character\",\"value\":\"X12\"}]}' |"
      " talmo make -\n"
      "  talmo parse --json in.msg | talmo make - --body body.edi -o out.msg\n"
      "  talmo make tree.json -o test.msg     a test message from a script's JSON");
  command.add_flag("--force", o->force,
                   "write even when a value would not be written as given (said as warnings)");
  return [&ctx, o] { return runMake(ctx, o->input, o->body, o->out, o->force); };
}

}  // namespace talmo
