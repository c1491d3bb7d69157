// Running a command over every message that its arguments name (folders
// walked), on as many threads as asked, with results in the order of the
// walk: the same bytes on standard output and standard error whatever the
// number of threads.
#ifndef TALMO_TOOLS_WALK_H
#define TALMO_TOOLS_WALK_H

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "message.h"
#include "session.h"

namespace talmo {

// How a command that walks folders runs and reports: the progress line and
// the summary, or (quiet) only what it found; jobs threads (0: one a core).
struct Walking {
  std::vector<std::string> arguments;
  bool quiet = false;
  bool noProgress = false;
  unsigned jobs = 0;
};

// How many messages ended clean, with warnings and with errors (an entry
// that could not be read counts as an error).
struct Tally {
  size_t counts[3] = {0, 0, 0};
  size_t total() const { return counts[0] + counts[1] + counts[2]; }
};

// What a command does with one message: writes its results to out (never
// to standard output itself) and gives its status. Runs on any thread,
// several at once.
using MessageWork =
    std::function<int(const std::string& file, Message& message, std::ostream& out)>;
// What a command writes to out for an entry that could not be read (its
// error is said on standard error already): nothing, or a record of it.
using EntryFailed =
    std::function<void(std::ostream& out, const std::string& file, const std::string& why)>;

// Runs work on each message the arguments name, with a progress line; the
// worst status wins (clean < warnings < errors). between goes before the
// results of every message read but the first. Stops when standard output
// fails: nothing more could be said.
int walkMessages(Context& ctx, const Walking& how, const MessageWork& work,
                 const EntryFailed& failed, Tally& tally, std::string_view between = {});

}  // namespace talmo

#endif
