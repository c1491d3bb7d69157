// Running a command over every message that its arguments and its list
// name (folders walked), through the filter when one is given, on as many
// threads as asked, with results in the order of the walk: the same bytes
// on standard output and standard error whatever the number of threads.
#ifndef TALMO_TOOLS_WALK_H
#define TALMO_TOOLS_WALK_H

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "entries.h"
#include "filter.h"
#include "message.h"
#include "session.h"

namespace talmo {

// How a command that walks messages runs and reports: what it reads (the
// arguments, a list of paths), which messages it takes (where), the
// progress line and the summary, or (quiet) only what it found; jobs
// threads (0: one a core).
struct Walking {
  std::vector<std::string> arguments;
  PathList list;
  std::optional<std::string> whereText;  // as given, for the filter
  std::shared_ptr<const Filter> where;
  bool quiet = false;
  bool noProgress = false;
  unsigned jobs = 0;
  // The codes --where's @warning asks for (check's findings when not set),
  // with the message's tree as it was before.
  std::function<std::vector<std::string>(const std::string& file, Message& message)> findings;
};

// How many messages ended clean, with warnings and with errors (an entry
// that could not be read or filtered counts as an error), and how many were
// read but did not match the filter.
struct Tally {
  size_t counts[3] = {0, 0, 0};
  size_t unmatched = 0;
  bool walked = false;  // the walk began: the plug-in loaded, its list opened
  size_t matched() const { return counts[0] + counts[1] + counts[2]; }
  size_t total() const { return matched() + unmatched; }
};

// A work's second step, where it has one: run by the thread that writes,
// in the walk's order (for what depends on the messages before it, such as
// duplicates), with the message kept till then. Writes the results and
// gives the status.
using Finish = std::function<int(std::ostream& out)>;
// What a command does with one message that matched: writes its results to
// out (never to standard output itself) and gives its status, or leaves
// them to a finish it sets. Runs on any thread, several at once.
using MessageWork = std::function<int(const std::string& file, Message& message, std::ostream& out,
                                      Finish& finish)>;
// What a command writes to out for an entry that could not be read or
// filtered (its error is said on standard error already): nothing, or a
// record of it.
using EntryFailed =
    std::function<void(std::ostream& out, const std::string& file, const std::string& why)>;

// Runs work on each message the arguments and the list name that the
// filter takes, with a progress line; the worst status wins (clean <
// warnings < errors). between goes before the results of every message
// worked on but the first. Stops when standard output fails: nothing more
// could be said.
int walkMessages(Context& ctx, const Walking& how, const MessageWork& work,
                 const EntryFailed& failed, Tally& tally, std::string_view between = {});

}  // namespace talmo

#endif
