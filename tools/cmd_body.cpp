// talmo body: the bytes after the header, exactly.
#include "commands.h"
#include "files.h"
#include "output.h"

namespace talmo {

int runBody(Context& ctx, const std::string& file, const std::string& out) {
  if (writesOverInput({file}, out) || !ctx.load()) return kExitError;
  auto message = openMessage(ctx, file);
  if (!message) return kExitError;
  return writeMessage(out, "", message->body()) ? kExitClean : kExitError;
}

}  // namespace talmo
