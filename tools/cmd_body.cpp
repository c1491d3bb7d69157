// talmo body: the bytes after the header, exactly.
#include "commands.h"
#include "files.h"
#include "output.h"

namespace talmo {

namespace {

int runBody(Context& ctx, const std::string& file, const std::string& out) {
  if (writesOverInput({file}, out) || !ctx.load()) return kExitError;
  auto message = openMessage(ctx, file);
  if (!message) return kExitError;
  // Without a ";" the plug-in reads to the end: there is no body, and what
  // might have been one (an interchange whose header was cut off already)
  // must not come out as nothing with success.
  if (!message->closed) {
    Dropped d = droppedBytes(*message);
    error(about(file) + ": the header is not closed by \";\", so there is no body" +
          (d.count ? " (" + std::to_string(d.count) + " bytes from offset " +
                         std::to_string(d.offset) + " are neither items nor a body)"
                   : "") +
          "; nothing written");
    return kExitError;
  }
  return writeMessage(out, "", message->body()) ? kExitClean : kExitError;
}

struct BodyOptions {
  std::string file, out = "-";
};

}  // namespace

CommandRun defineBody(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<BodyOptions>();
  command.add_option("FILE", o->file, "the message file, - for standard input")->required();
  addPath(command, "-o,--output", o->out, "where to write them (default: standard output)");
  command.footer(
      "Example:\n"
      "  talmo body in.msg -o body.edi       the interchange without its header");
  return [&ctx, o] { return runBody(ctx, o->file, o->out); };
}

}  // namespace talmo
