// talmo's commands, one file each. Each adds its options to its part of the
// command line and gives back what runs it (command_line.h); run, it gives
// the exit status (output.h).
#ifndef TALMO_TOOLS_COMMANDS_H
#define TALMO_TOOLS_COMMANDS_H

#include <CLI/CLI.hpp>
#include <string>

#include "command_line.h"
#include "session.h"

namespace talmo {

CommandRun defineParse(CLI::App& command, Context& ctx);
CommandRun defineList(CLI::App& command, Context& ctx);
CommandRun defineFields(CLI::App& command, Context& ctx);
CommandRun defineWrite(CLI::App& command, Context& ctx);
CommandRun defineCheck(CLI::App& command, Context& ctx);
CommandRun defineStats(CLI::App& command, Context& ctx);
CommandRun defineDiff(CLI::App& command, Context& ctx);
CommandRun defineMake(CLI::App& command, Context& ctx);
CommandRun defineBody(CLI::App& command, Context& ctx);
CommandRun defineInfo(CLI::App& command, Context& ctx);

}  // namespace talmo

#endif
