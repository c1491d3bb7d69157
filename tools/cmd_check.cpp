// talmo check: write each header back, read it again, and warn about what
// a user needs to know before it goes into production.
#include <iostream>

#include "commands.h"
#include "output.h"

namespace talmo {

int runCheck(Context& ctx, const Walking& how, bool asJson) {
  Tally tally;
  int status = walkMessages(
      ctx, how,
      [&](const std::string& file, Message& m, std::ostream& out) {
        CheckResult result = checkMessage(ctx.parserClass(), m);
        bool warned = asJson ? printCheckJson(out, file, m, result)
                             : printCheckText(out, file, m, result, how.quiet);
        return warned ? kExitWarnings : kExitClean;
      },
      asJson ? EntryFailed(printErrorRecord) : EntryFailed(), tally);
  if (asJson && !resultsFailed()) printSummaryRecord(results(), tally);
  if (!how.quiet) {
    // After the results, where both streams go to one file.
    results().flush();
    std::cerr << "talmo: " << summaryLine(tally) << "\n";
  }
  return resultsFailed() ? kExitError : status;
}

}  // namespace talmo
