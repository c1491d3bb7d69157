// talmo check: write each header back, read it again, and warn about what
// a user needs to know before it goes into production; with --rules, also
// what each partner's rules say of it, duplicates across the run included.
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "check_rules.h"
#include "commands.h"
#include "files.h"
#include "output.h"
#include "render.h"
#include "rules.h"

namespace talmo {

namespace {

struct CheckOptions {
  Walking how;
  bool asJson = false;
  std::vector<std::string> ruleFiles;
  std::string validList, invalidList;
};

int runCheck(Context& ctx, CheckOptions& o) {
  if (!readyToWalk(o.how, o.ruleFiles)) return kExitError;
  Rules rules;
  for (const std::string& file : o.ruleFiles) {
    if (!rules.read(file)) return kExitError;
  }
  std::vector<std::string> inputs = o.how.arguments;
  inputs.push_back(o.how.list.file);
  inputs.insert(inputs.end(), o.ruleFiles.begin(), o.ruleFiles.end());
  PathsFile valid, invalid;
  if (!o.validList.empty() && !o.invalidList.empty() &&
      (o.validList == o.invalidList || sameFile(o.validList, o.invalidList))) {
    error(about(o.invalidList) + ": is also --valid-list; the two lists go to two files");
    return kExitError;
  }
  for (auto [out, list] : {std::pair{&o.validList, &valid}, std::pair{&o.invalidList, &invalid}}) {
    if (!out->empty() && (writesIntoWalk(inputs, *out) || !list->open(*out, o.how.list.nul))) {
      return kExitError;
    }
  }
  const bool ordered = rules.wantsUnique() || valid.isOpen() || invalid.isOpen();
  if (!rules.empty()) {
    o.how.findings = [&](const std::string& file, Message& m) {
      return findingCodes(ctx.parserClass(), m, rules, file);
    };
  }
  Duplicates duplicates;
  Tally tally;
  int status = walkMessages(
      ctx, o.how,
      [&](const std::string& file, Message& m, std::ostream& out, Finish& finish) {
        // The rules read the tree, which the check then releases.
        auto applied = std::make_shared<Rules::Applied>();
        if (!rules.empty()) {
          MessageFacts facts(file, m, [&] { return findingCodes(ctx.parserClass(), m); });
          std::string why;
          // Failed, the message is an error of its own (a record with --json).
          if (!rules.apply(facts, *applied, why)) throw std::runtime_error(why);
        }
        const CheckResult& result = checkOnce(ctx.parserClass(), m);
        auto report = [&, applied, file](std::ostream& to) {
          bool warned = false;
          if (!o.asJson) {
            warned = printCheckText(to, file, m, result, applied->findings, o.how.quiet);
          } else if (!o.how.quiet) {
            warned = printCheckJson(to, file, m, result, applied->findings);
          } else {
            // Quiet: a record only for a message with findings.
            std::ostringstream record;
            warned = printCheckJson(record, file, m, result, applied->findings);
            if (warned) to << record.str();
          }
          (warned ? invalid : valid).add(file);
          return warned ? kExitWarnings : kExitClean;
        };
        if (!ordered) return report(out);
        finish = [&, applied, report, file](std::ostream& to) {
          duplicates.check(rules, file, applied->unique, applied->findings);
          return report(to);
        };
        return kExitClean;
      },
      o.asJson ? EntryFailed(printErrorRecord) : EntryFailed(), tally);
  // A walk cut short (its results could not be written) leaves the lists
  // as they were; a path a list could not hold makes it an error.
  results().flush();  // what is still buffered fails now, if it is to
  if (resultsFailed()) {
    valid.abandon();
    invalid.abandon();
  }
  if (!valid.finish() || !invalid.finish() || valid.leftOut() || invalid.leftOut()) {
    status = kExitError;
  }
  if (!tally.walked) return status;
  const bool filtered = o.how.where != nullptr;
  if (o.asJson && !o.how.quiet && !resultsFailed()) printSummaryRecord(results(), tally, filtered);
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
  addPath(command, "--rules", o->ruleFiles,
          "partner rules from this TOML file (more than once: all of them); see "
          "talmo --help-all")
      ->allow_extra_args(false);
  addPath(command, "--valid-list", o->validList,
          "write the paths of the messages with no finding to this file");
  addPath(command, "--invalid-list", o->invalidList,
          "write the paths of the messages with a finding to this file");
  // -0 is also how the lists end each path.
  command.get_option("-0")->description(
      "the paths of --files-from, and those of the lists, are each ended by a NUL, not a line "
      "break");
  command.footer(
      "Exit status: 0 all clean, 1 warnings, 2 errors; a summary goes to standard error (and,\n"
      "with --json, a last {\"summary\": ...} record; an entry that cannot be read is a\n"
      "{\"file\", \"error\"} record).\n"
      "Each warning has a code and the byte offset it concerns:\n" +
      codeTable() + rulesHelp() +
      "Examples:\n"
      "  talmo check in.msg                  findings for one message\n"
      "  talmo check spool/ 2> summary.txt   a whole folder tree, sorted\n"
      "  talmo check --quiet spool/          only the messages with findings\n"
      "  talmo check --json -j 4 spool/      on four threads, as JSON Lines\n"
      "  talmo check --where '@class == none' spool/   the messages that route nowhere\n"
      "  talmo check --rules partners.toml --invalid-list bad.txt spool/   partners' rules");
  return [&ctx, o] { return runCheck(ctx, *o); };
}

}  // namespace talmo
