// talmo parse: each message's header as a table or a JSON line.
#include "commands.h"
#include "output.h"

namespace talmo {

int runParse(Context& ctx, const Walking& how, bool asJson, TableStyle style) {
  Tally tally;
  return walkMessages(
      ctx, how,
      [&](const std::string& file, Message& m, std::ostream& out) {
        if (asJson) {
          printParseJson(out, file, m);
        } else {
          printParseTable(out, file, m, style);
        }
        return kExitClean;
      },
      asJson ? EntryFailed(printErrorRecord) : EntryFailed(), tally, asJson ? "" : "\n");
}

}  // namespace talmo
