// talmo stats: what a spool holds, counted: messages and bytes, messages
// by CLASS and by DATATYPE value, items by name, warnings by code, entries
// that could not be read.
#include <map>
#include <mutex>

#include "commands.h"
#include "output.h"
#include "shown_text.h"

namespace talmo {

namespace {

// The counts, added to by any thread; an order-free sum, so the same
// whatever the number of threads.
struct Counts {
  std::mutex lock;
  size_t bytes = 0;
  std::map<std::string, size_t> byClass, byDatatype, items, warnings;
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

void printTable(std::ostream& out, const char* title, const std::map<std::string, size_t>& counts) {
  out << title << ":" << (counts.empty() ? " none" : "") << "\n";
  size_t width = 0;
  for (const auto& [name, n] : counts) width = std::max(width, columnsOf(shown(name)));
  for (const auto& [name, n] : mostFirst(counts)) {
    std::string cell = shown(name);
    out << "  " << cell << std::string(width - columnsOf(cell) + 2, ' ') << grouped(n) << "\n";
  }
}

}  // namespace

int runStats(Context& ctx, const Walking& how, bool asJson) {
  Tally tally;
  Counts counts;
  int status = walkMessages(
      ctx, how,
      [&](const std::string&, Message& m, std::ostream&) {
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
        CheckResult result = checkMessage(ctx.parserClass(), m);
        checkFindings(m, result, [&](const Finding& f) { ++warnings[codeName(f.code)]; });
        std::lock_guard<std::mutex> hold(counts.lock);
        counts.bytes += m.bytes.size();
        ++counts.byClass[klass];
        ++counts.byDatatype[datatype];
        for (const auto& [name, n] : items) counts.items[name] += n;
        for (const auto& [code, n] : warnings) counts.warnings[code] += n;
        return kExitClean;
      },
      EntryFailed(), tally);
  // Every message read counts as clean here; what could not be read, as an
  // error.
  const size_t messages = tally.counts[kExitClean], errors = tally.counts[kExitError];
  if (!ctx.plugin || resultsFailed()) return kExitError;
  std::ostream& out = results();
  if (asJson) {
    nlohmann::json all = {{"messages", messages},
                          {"bytes", counts.bytes},
                          {"by_class", counts.byClass},
                          {"by_datatype", counts.byDatatype},
                          {"items", counts.items},
                          {"warnings", counts.warnings},
                          {"errors", errors}};
    out << jsonText(all) << "\n";
  } else {
    out << "messages: " << grouped(messages) << "\n"
        << "bytes: " << grouped(counts.bytes) << "\n";
    printTable(out, "by CLASS", counts.byClass);
    printTable(out, "by DATATYPE", counts.byDatatype);
    printTable(out, "items by name", counts.items);
    printTable(out, "warnings by code", counts.warnings);
    out << "unreadable entries: " << grouped(errors) << "\n";
  }
  return resultsFailed() ? kExitError : status;
}

}  // namespace talmo
