// talmo parse: each message's header as a table or a JSON line.
#include "commands.h"
#include "output.h"
#include "render.h"

namespace talmo {

namespace {

// style carries the --wide and --offsets flags and is used only for table output.
struct ParseOptions {
  Walking how;
  bool asJson = false;
  TableStyle style;
};

// Each message passes through the walk and is printed as one JSON line or as a table. In JSON
// mode, an entry that fails is written by printErrorRecord, so the failure still appears in the
// stream.
int runParse(Context& ctx, ParseOptions& o) {
  if (!readyToWalk(o.how)) return kExitError;
  Tally tally;
  return walkMessages(
      ctx, o.how,
      [&](const std::string& file, Message& m, std::ostream& out, Finish&) {
        if (o.asJson) {
          printParseJson(out, file, m);
        } else {
          printParseTable(out, file, m, o.style);
        }
        return kExitClean;
      },
      o.asJson ? EntryFailed(printErrorRecord) : EntryFailed(), tally, o.asJson ? "" : "\n");
}

}  // namespace

CommandRun defineParse(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<ParseOptions>();
  addWalkingOptions(command, o->how, kQuietWalk);
  command.add_flag("--json", o->asJson, "one JSON object per message (JSON Lines)");
  command.add_flag("--wide", o->style.wide,
                   "on a terminal, show every cell whole (never cut with …)");
  command.add_flag("--offsets", o->style.offsets,
                   "show each item's byte offset in the message and its value's raw bytes");
  command.footer(
      "Examples:\n"
      "  talmo parse in.msg                  the header as a table\n"
      "  talmo parse --json spool/ > all.jsonl  every message under spool/, one line each\n"
      "  talmo parse --offsets in.msg        where each item stands, and its bytes as sent\n"
      "  talmo parse --where 'CONTROLNUM == 123' spool/   only message 123\n"
      "  cat in.msg | talmo parse -          from standard input");
  // ctx is captured by reference and the options by shared_ptr; CLI parsing fills them before the
  // lambda runs.
  return [&ctx, o] { return runParse(ctx, *o); };
}

}  // namespace talmo
