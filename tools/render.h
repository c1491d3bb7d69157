// How talmo shows what it read and found: the parse table and JSON line of
// a message, a check's lines and JSON line, and the records of a JSON
// stream (an entry that could not be read, the summary). Each writes to the
// stream it is given, every cell of message text escaped.
#ifndef TALMO_TOOLS_RENDER_H
#define TALMO_TOOLS_RENDER_H

#include <ostream>
#include <string>

#include "check_rules.h"
#include "message.h"
#include "walk.h"

namespace talmo {

// parse --json: one line a message, its items with their offsets and raw
// value bytes, written item by item (a header of a million items never
// stands whole in memory as JSON). The keys come in sorted order.
void printParseJson(std::ostream& out, const std::string& file, const Message& m);

// parse: the tree as a table, aligned by the columns a terminal gives it;
// with offsets, each item's offset and raw value too.
struct TableStyle {
  bool wide = false;     // on a terminal, cut no cell
  bool offsets = false;  // the OFFSET and RAW columns
};
void printParseTable(std::ostream& out, const std::string& file, const Message& m,
                     TableStyle style);

// check: the message's line and its warnings (check's, then those of the
// rules, more), identical ones folded; with quiet, nothing for a clean
// message. Whether there was anything to warn about.
bool printCheckText(std::ostream& out, const std::string& file, const Message& m,
                    const CheckResult& result, const std::vector<Finding>& more, bool quiet);
// check --json: one line a message.
bool printCheckJson(std::ostream& out, const std::string& file, const Message& m,
                    const CheckResult& result, const std::vector<Finding>& more);

// {"error":WHY,"file":FILE}: an entry of a JSON stream that could not be
// read.
void printErrorRecord(std::ostream& out, const std::string& file, const std::string& why);
// {"summary":{...}}: the last record of check --json; with a filter, how
// many messages matched too.
void printSummaryRecord(std::ostream& out, const Tally& tally, bool filtered);
// "N messages read: N clean, N with warnings, N with errors" for standard
// error; with a filter "N messages read, M matched: ...".
std::string summaryLine(const Tally& tally, bool filtered);

}  // namespace talmo

#endif
