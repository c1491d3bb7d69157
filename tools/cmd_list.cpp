// talmo list: the paths of the messages that match --where, in the walk's
// order, one a line or each ended by a NUL (-0), as xargs and a shell loop
// take them. Exit status as grep's: 0 something matched, 1 nothing did, 2
// errors.
#include "commands.h"
#include "files.h"
#include "output.h"
#include "platform.h"
#include "shown_text.h"

namespace talmo {

namespace {

int runList(Context& ctx, Walking& how) {
  if (!readyToWalk(how)) return kExitError;
  // On a terminal a name is shown escaped, as everywhere; into a pipe or a
  // file it goes as its bytes, so that xargs finds the file.
  const bool terminal = platform::isTerminal(1);
  const char end = how.list.nul ? '\0' : '\n';
  Tally tally;
  int status = walkMessages(
      ctx, how,
      [&](const std::string& file, Message&, std::ostream& out, Finish&) {
        // One a line cannot hold it: it would read back as another path.
        if (std::string why = terminal || how.list.nul ? "" : notALine(file); !why.empty()) {
          error(about(file) + ": " + why + "; -0 lists it whole");
          return kExitError;
        }
        out << (terminal ? shown(file) : file) << end;
        return kExitClean;
      },
      EntryFailed(), tally);
  if (status == kExitError) return kExitError;
  return tally.counts[kExitClean] > 0 ? kExitClean : kExitWarnings;
}

}  // namespace

CommandRun defineList(CLI::App& command, Context& ctx) {
  auto how = std::make_shared<Walking>();
  addWalkingOptions(command, *how, kQuietWalk);
  // -0 is also how list ends each path it prints.
  command.get_option("-0")->description(
      "the paths of --files-from, and those printed, are each ended by a NUL (for xargs -0)");
  command.footer(
      "Exit status: 0 a message matched, 1 none did, 2 errors.\n"
      "Examples:\n"
      "  talmo list --where '@class == none' spool/   the messages that route nowhere\n"
      "  talmo list -0 --where 'SENDER == ACME' spool/ | xargs -0 ls -l\n"
      "  talmo list --where 'DATE >= 2024-01-01' spool/ > recent.txt");
  return [&ctx, how] { return runList(ctx, *how); };
}

}  // namespace talmo
