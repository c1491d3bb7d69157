// talmo's commands, one file each, as main dispatches them once the
// command line is read. Each returns the exit status (output.h).
#ifndef TALMO_TOOLS_COMMANDS_H
#define TALMO_TOOLS_COMMANDS_H

#include <string>
#include <vector>

#include "render.h"
#include "session.h"
#include "walk.h"

namespace talmo {

int runInfo(Context& ctx);
int runParse(Context& ctx, const Walking& how, bool asJson, TableStyle style);
int runCheck(Context& ctx, const Walking& how, bool asJson);
int runStats(Context& ctx, const Walking& how, bool asJson);

struct WriteRequest {
  std::string file, out;
  std::vector<std::string> sets, unsets;
  bool force = false;
};
int runWrite(Context& ctx, const WriteRequest& request);
int runBody(Context& ctx, const std::string& file, const std::string& out);
int runMake(Context& ctx, const std::string& input, const std::string& bodyFile,
            const std::string& out);
int runDiff(Context& ctx, const std::string& fileA, const std::string& fileB, bool asJson);

// Warnings on standard error for items whose written form reads back
// otherwise in this build (write, make).
void warnRereads(const std::string& what, const tessplug::ParserClass& parserClass,
                 Message& message, const std::string& header);

}  // namespace talmo

#endif
