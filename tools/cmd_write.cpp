// talmo write: a message written back through the plug-in, with items
// changed, added or removed on the way.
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
    error("--set " + setting + ": expected NAME=VALUE");
    return false;
  }
  name = setting.substr(0, eq);
  std::string text, why;
  if (!settingText(name, std::string_view(setting).substr(eq + 1), text, why)) {
    error("--set " + setting + ": " + why);
    return false;
  }
  auto scratch = readMessage(ctx.parserClass(), name + "(" + text + ");");
  if (!scratch || scratch->items().size() != 1) {
    error("--set " + setting + ": the plug-in does not read it as one item");
    return false;
  }
  value = tessplug::valueOf(scratch->items().front());
  return true;
}

}  // namespace

void warnRereads(const std::string& what, const tessplug::ParserClass& parserClass,
                 Message& message, const std::string& header) {
  for (const Finding& f : rereadFindings(parserClass, message, header)) {
    error(what + ": warning: " + f.item + ": " + f.text);
  }
}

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
    error(file + ": writing it would drop " + std::to_string(d.count) +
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

}  // namespace talmo
