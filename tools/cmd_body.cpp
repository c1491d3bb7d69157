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
