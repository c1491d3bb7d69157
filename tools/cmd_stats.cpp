// talmo stats: what a spool holds, counted: messages and bytes, messages
// by CLASS and by DATATYPE value, items by name, warnings by code, entries
// that could not be read.
#include <map>
#include <mutex>
#include <stdexcept>

#include "check_rules.h"
#include "commands.h"
#include "output.h"
#include "rules.h"
#include "shown_text.h"

namespace talmo {

namespace {

// The counts, added to by any thread; an order-free sum, so the same
// whatever the number of threads.
struct Counts {
  std::mutex lock;
  size_t bytes = 0;
  std::map<std::string, size_t> byClass, byDatatype, items, warnings, byRuleSet;
};

// A message with no such item counts under this name: a value never holds
// ")", so no value reads as it.
const char* const kNone = "(none)";

// The counts of a table, most first, then by name.
std::vector<std::pair<std::string, size_t>> mostFirst(const std::map<std::string, size_t>& counts) {
  std::vector<std::pair<std::string, size_t>> rows(counts.begin(), counts.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return rows;
}

// A table's first column: an empty name or value said so, a long one cut
// (the JSON keeps each whole), so that one odd message cannot push every
// count off the screen.
std::string cellOf(const std::string& name) {
  const size_t kWidest = 64;
  return name.empty() ? "(empty)" : cutTo(shown(name), kWidest);
}

void printTable(std::ostream& out, const char* title, const std::map<std::string, size_t>& counts) {
  out << title << ":" << (counts.empty() ? " none" : "") << "\n";
  size_t width = 0;
  for (const auto& [name, n] : counts) width = std::max(width, columnsOf(cellOf(name)));
  for (const auto& [name, n] : mostFirst(counts)) {
    std::string cell = cellOf(name);
    out << "  " << cell << std::string(width - columnsOf(cell) + 2, ' ') << grouped(n) << "\n";
  }
}

struct StatsOptions {
  Walking how;
  bool asJson = false;
  std::vector<std::string> ruleFiles;
};

int runStats(Context& ctx, StatsOptions& o) {
  if (!readyToWalk(o.how, o.ruleFiles)) return kExitError;
  Rules rules;
  for (const std::string& file : o.ruleFiles) {
    if (!rules.read(file)) return kExitError;
  }
  if (!rules.empty()) {
    o.how.findings = [&](const std::string& file, Message& m) {
      return findingCodes(ctx.parserClass(), m, rules, file);
    };
  }
  Tally tally;
  Counts counts;
  // A rule set that governs nothing is counted so: 0, not left out.
  for (size_t set = 0; set < rules.size(); ++set) counts.byRuleSet[rules.nameOf(set)] = 0;
  Duplicates duplicates;
  int status = walkMessages(
      ctx, o.how,
      [&](const std::string& file, Message& m, std::ostream&, Finish& finish) {
        std::string klass = kNone, datatype = kNone;
        std::map<std::string, size_t> items, warnings;
        for (const tessplug::Element* e : m.items()) {
          std::string name = tessplug::toUtf8(tessplug::nameOf(e));
          // The last CLASS routes the message; the last DATATYPE is the one
          // a write keeps last too.
          if (name == "CLASS") klass = showValue(tessplug::valueOf(e));
          if (name == "DATATYPE") datatype = showValue(tessplug::valueOf(e));
          ++items[name];
        }
        auto applied = std::make_shared<Rules::Applied>();
        if (!rules.empty()) {
          MessageFacts facts(file, m, [&] { return findingCodes(ctx.parserClass(), m); });
          std::string why;
          if (!rules.apply(facts, *applied, why)) throw std::runtime_error(why);
        }
        checkFindings(m, checkOnce(ctx.parserClass(), m),
                      [&](const Finding& f) { ++warnings[codeName(f.code)]; });
        for (const Finding& f : applied->findings) ++warnings[codeName(f.code)];
        std::lock_guard<std::mutex> hold(counts.lock);
        counts.bytes += m.bytes.size();
        ++counts.byClass[klass];
        ++counts.byDatatype[datatype];
        for (const auto& [name, n] : items) counts.items[name] += n;
        for (const auto& [code, n] : warnings) counts.warnings[code] += n;
        for (size_t set : applied->governedBy) ++counts.byRuleSet[rules.nameOf(set)];
        if (!applied->unique.empty()) {
          // Duplicates are counted in the walk's order.
          finish = [&, applied, file](std::ostream&) {
            std::vector<Finding> found;
            duplicates.check(rules, file, applied->unique, found);
            std::lock_guard<std::mutex> again(counts.lock);
            for (const Finding& f : found) ++counts.warnings[codeName(f.code)];
            return kExitClean;
          };
        }
        return kExitClean;
      },
      EntryFailed(), tally);
  // Every message worked on counts as clean here; what could not be read,
  // as an error.
  const size_t errors = tally.counts[kExitError];
  const size_t messages = tally.counts[kExitClean] + tally.unmatched;
  const bool filtered = o.how.where != nullptr;
  if (!tally.walked || resultsFailed()) return kExitError;
  std::ostream& out = results();
  if (o.asJson) {
    nlohmann::json all = {{"messages", messages},
                          {"bytes", counts.bytes},
                          {"by_class", counts.byClass},
                          {"by_datatype", counts.byDatatype},
                          {"items", counts.items},
                          {"warnings", counts.warnings},
                          {"errors", errors}};
    if (filtered) all["matched"] = tally.counts[kExitClean];
    if (!o.ruleFiles.empty()) all["by_rule_set"] = counts.byRuleSet;
    out << jsonText(all) << "\n";
  } else {
    out << "messages: " << grouped(messages) << "\n";
    if (filtered) out << "matched: " << grouped(tally.counts[kExitClean]) << "\n";
    out << "bytes: " << grouped(counts.bytes) << "\n";
    printTable(out, "by CLASS", counts.byClass);
    printTable(out, "by DATATYPE", counts.byDatatype);
    if (!o.ruleFiles.empty()) printTable(out, "by rule set", counts.byRuleSet);
    printTable(out, "items by name", counts.items);
    printTable(out, "warnings by code", counts.warnings);
    out << "unreadable entries: " << grouped(errors) << "\n";
  }
  return resultsFailed() ? kExitError : status;
}

}  // namespace

CommandRun defineStats(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<StatsOptions>();
  addWalkingOptions(command, o->how, kQuietWalk);
  command.add_flag("--json", o->asJson,
                   "one JSON object: messages, bytes, by_class, by_datatype, items, warnings, "
                   "errors (and matched, with --where; by_rule_set, with --rules)");
  addPath(command, "--rules", o->ruleFiles,
          "count the messages each rule set of this TOML file governs, and its "
          "findings by code (more than once: all of them)")
      ->allow_extra_args(false);
  command.footer(
      "Messages and bytes, messages by CLASS and by DATATYPE value (the last item of each;\n"
      "\"(none)\" where there is none), items by name, check's warnings by code, and the\n"
      "entries that could not be read; with --where, the counts are of the messages that\n"
      "match. In the tables an empty value or name shows as \"(empty)\", one wider than 64\n"
      "columns is cut, ending in \"…\" (the JSON keeps each whole).\n"
      "Exit status: 0 done, 2 errors.\n"
      "Examples:\n"
      "  talmo stats spool/                  the counts as tables, most first\n"
      "  talmo stats --json spool/ > counts.json   one object for a script");
  return [&ctx, o] { return runStats(ctx, *o); };
}

}  // namespace talmo
