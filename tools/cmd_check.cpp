// talmo check: write each header back, read it again, and warn about what
// a user needs to know before it goes into production.
#include <iostream>

#include "check_rules.h"
#include "commands.h"
#include "output.h"
#include "render.h"

namespace talmo {

namespace {

struct CheckOptions {
  Walking how;
  bool asJson = false;
};

int runCheck(Context& ctx, CheckOptions& o) {
  if (!readyToWalk(o.how)) return kExitError;
  Tally tally;
  int status = walkMessages(
      ctx, o.how,
      [&](const std::string& file, Message& m, std::ostream& out) {
        const CheckResult& result = checkOnce(ctx.parserClass(), m);
        bool warned = o.asJson ? printCheckJson(out, file, m, result)
                               : printCheckText(out, file, m, result, o.how.quiet);
        return warned ? kExitWarnings : kExitClean;
      },
      o.asJson ? EntryFailed(printErrorRecord) : EntryFailed(), tally);
  const bool filtered = o.how.where != nullptr;
  if (!tally.walked) return status;
  if (o.asJson && !resultsFailed()) printSummaryRecord(results(), tally, filtered);
  if (!o.how.quiet) {
    // After the results, where both streams go to one file.
    results().flush();
    std::cerr << "talmo: " << summaryLine(tally, filtered) << "\n";
  }
  return resultsFailed() ? kExitError : status;
}

}  // namespace

CommandRun defineCheck(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<CheckOptions>();
  addWalkingOptions(command, o->how,
                    "only the messages with findings: no progress line, no note of skipped "
                    "entries, no clean messages, no summary");
  command.add_flag("--json", o->asJson, "one JSON object per message (JSON Lines)");
  command.footer(
      "Exit status: 0 all clean, 1 warnings, 2 errors; a summary goes to standard error (and,\n"
      "with --json, a last {\"summary\": ...} record; an entry that cannot be read is a\n"
      "{\"file\", \"error\"} record).\n"
      "Each warning has a code and the byte offset it concerns:\n" +
      codeTable() +
      "Examples:\n"
      "  talmo check in.msg                  findings for one message\n"
      "  talmo check spool/ 2> summary.txt   a whole folder tree, sorted\n"
      "  talmo check --quiet spool/          only the messages with findings\n"
      "  talmo check --json -j 4 spool/      on four threads, as JSON Lines\n"
      "  talmo check --where '@class == none' spool/   the messages that route nowhere");
  return [&ctx, o] { return runCheck(ctx, *o); };
}

}  // namespace talmo
