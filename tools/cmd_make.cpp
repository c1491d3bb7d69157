// talmo make: a message made from JSON (as parse --json prints it) and an
// optional body, through the plug-in's write callback.
#include "commands.h"
#include "files.h"
#include "make.h"
#include "output.h"

namespace talmo {

int runMake(Context& ctx, const std::string& input, const std::string& bodyFile,
            const std::string& out) {
  if (writesOverInput({input, bodyFile}, out) || !standardInputOnce({input, bodyFile})) {
    return kExitError;
  }
  std::string text;
  if (!readFile(input, text)) return kExitError;
  std::vector<MadeItem> items;
  std::string why;
  if (!itemsFromJsonText(text, items, why)) {
    error(input + ": " + why);
    return kExitError;
  }
  std::string body;
  if (!bodyFile.empty() && !readFile(bodyFile, body)) return kExitError;
  if (!ctx.load()) return kExitError;
  Message made;
  made.parser = std::make_unique<tessplug::Parser>(ctx.parserClass(), "");
  if (!made.parser->createContext()) {
    error("the plug-in gave no parser context");
    return kExitError;
  }
  for (auto& item : items) {
    made.parser->addChild(made.parser->root(), item.name, std::move(item.value));
  }
  std::string header = writeHeader(made);
  warnRereads(input, ctx.parserClass(), made, header);
  return writeMessage(out, header, body) ? kExitClean : kExitError;
}

}  // namespace talmo
