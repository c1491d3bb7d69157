// talmo write: a message written back through the plug-in, with items
// changed, added or removed on the way.
#include "check_rules.h"
#include "commands.h"
#include "files.h"
#include "output.h"

namespace talmo {

namespace {

// NAME=VALUE, split at the first "=", as the value the plug-in reads from
// the text that --set would write.
bool readSetting(const Context& ctx, const std::string& setting, std::string& name,
                 tessplug::Value& value) {
  size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    error("--set " + named(setting) + ": expected NAME=VALUE");
    return false;
  }
  name = setting.substr(0, eq);
  std::string text, why;
  if (!settingText(name, std::string_view(setting).substr(eq + 1), text, why)) {
    error("--set " + named(setting) + ": " + why);
    return false;
  }
  auto scratch = readMessage(ctx.parserClass(), name + "(" + text + ");");
  if (!scratch || scratch->items().size() != 1) {
    error("--set " + named(setting) + ": the plug-in does not read it as one item");
    return false;
  }
  value = tessplug::valueOf(scratch->items().front());
  return true;
}

}  // namespace

void warnRereads(const std::string& what, const tessplug::ParserClass& parserClass,
                 Message& message, const std::string& header) {
  for (const Finding& f : rereadFindings(parserClass, message, header)) {
    error(about(what) + ": warning: " + f.item + ": " + f.text);
  }
}

namespace {

struct WriteRequest {
  std::string file, out;
  std::vector<std::string> sets, unsets;
  bool force = false;
};

int runWrite(Context& ctx, const WriteRequest& request) {
  const std::string& file = request.file;
  if (writesOverInput({file}, request.out) || !ctx.load()) return kExitError;
  std::vector<std::pair<std::string, tessplug::Value>> settings;
  for (const std::string& s : request.sets) {
    std::string name;
    tessplug::Value value;
    if (!readSetting(ctx, s, name, value)) return kExitError;
    settings.emplace_back(name, value);
  }
  auto message = openMessage(ctx, file);
  if (!message) return kExitError;
  if (Dropped d = droppedBytes(*message); d.count > 0 && !request.force) {
    error(about(file) + ": writing it would drop " + std::to_string(d.count) +
          (d.count == 1 ? " byte" : " bytes") + " from offset " + std::to_string(d.offset) +
          " that are not items (the header has no \";\"); nothing written (--force writes it)");
    return kExitError;
  }
  tessplug::Parser& parser = *message->parser;
  for (const std::string& name : request.unsets) {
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
  std::string header = writeHeader(*message);
  warnRereads(file, ctx.parserClass(), *message, header);
  return writeMessage(request.out, header, message->body()) ? kExitClean : kExitError;
}

}  // namespace

CommandRun defineWrite(CLI::App& command, Context& ctx) {
  auto request = std::make_shared<WriteRequest>();
  command.add_option("FILE", request->file, "the message file, - for standard input")->required();
  addPath(command, "-o,--output", request->out, "where to write it, - for standard output")
      ->required();
  command.add_option("--set", request->sets,
                     "change or add an item, NAME=VALUE (typed by the field table; dates "
                     "YYYY-MM-DD, times HH:MM:SS)");
  command.add_option("--unset", request->unsets, "remove every item of that name");
  command.add_flag("--force", request->force,
                   "write even when bytes that are not items (no \";\") would be dropped");
  command.footer(
      "Examples:\n"
      "  talmo write in.msg -o out.msg --set CLASS=EDIFACT   route the body to another parser\n"
      "  talmo write in.msg -o - --unset SENDER | cat        the message without SENDER\n"
      "  talmo write in.msg -o out.msg --set DATE=2024-01-31  stored as DATE(240131)");
  return [&ctx, request] { return runWrite(ctx, *request); };
}

}  // namespace talmo
