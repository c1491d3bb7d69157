// The walk over messages, serial or on a pool of threads (see walk.h).
// Threads read, parse and work on messages ahead of the one thread that
// writes; that thread takes each entry's results in the walk's order, so
// the output never depends on which thread finished first. A bounded
// window keeps the threads at most a few messages ahead of the writer.
#include "walk.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "files.h"
#include "output.h"

namespace talmo {

namespace {

// One entry's results, as the thread that read it left them.
struct Outcome {
  int status = kExitError;  // -1: skipped, said but not counted
  bool read = false;        // the message was read (its results may follow)
  bool unread = false;      // the entry could not be read as a message
  std::vector<std::string> errors;
  std::string text;
};

// What went wrong with file, from the errors said about it, without the
// file's name in front.
std::string reasonOf(const std::string& file, const std::vector<std::string>& errors) {
  std::string why;
  const std::string prefix = file + ": ";
  for (std::string_view line : errors) {
    if (line.substr(0, prefix.size()) == prefix) line.remove_prefix(prefix.size());
    if (!why.empty()) why += "; ";
    why.append(line);
  }
  return why;
}

// Reads one entry and works on it: its results go to out, its errors are
// held in the outcome. lead goes to out before the results.
void runEntry(const Context& ctx, const Walking& how, const Entry& entry, const MessageWork& work,
              std::ostream& out, std::string_view lead, Outcome& outcome) {
  HeldErrors held;
  try {
    if (entry.kind == Entry::kSkipped) {
      if (!how.quiet) error(entry.path + ": " + entry.why);
      outcome.status = -1;
    } else if (entry.kind == Entry::kUnreadable) {
      error(entry.path + ": " + entry.why);
      outcome.unread = true;
    } else if (auto message = openMessage(ctx, entry.path)) {
      outcome.read = true;
      out << lead;
      outcome.status = work(entry.path, *message, out);
    } else {
      outcome.unread = true;
    }
  } catch (const std::exception& e) {
    // Out of memory on one message is an error about that message.
    error(entry.path + ": " + e.what());
    outcome.status = kExitError;
  }
  outcome.errors = std::move(held.lines);
}

}  // namespace

int walkMessages(Context& ctx, const Walking& how, const MessageWork& work,
                 const EntryFailed& failed, Tally& tally, std::string_view between) {
  if (!standardInputOnce(how.arguments) || !ctx.load()) return kExitError;
  const std::vector<Entry> entries = messageEntries(how.arguments);
  const size_t n = entries.size();
  Progress progress(n, !how.quiet && !how.noProgress);
  int status = kExitClean;
  bool anyRead = false;

  // Said and counted by the writing thread, in the walk's order.
  auto settle = [&](const Entry& entry, Outcome& outcome) {
    for (const std::string& line : outcome.errors) error(line);
    if (!outcome.text.empty()) results() << outcome.text;
    anyRead = anyRead || outcome.read;
    if (outcome.unread && failed)
      failed(results(), entry.path, reasonOf(entry.path, outcome.errors));
    if (outcome.status < 0) return;
    ++tally.counts[outcome.status];
    status = std::max(status, outcome.status);
  };

  size_t jobs = how.jobs ? how.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = std::min(jobs, n);
  if (jobs <= 1) {
    // Straight to standard output: a message's results never stand whole in
    // memory.
    for (size_t i = 0; i < n && !resultsFailed(); ++i) {
      progress.at(i, entries[i].path);
      Outcome outcome;
      runEntry(ctx, how, entries[i], work, results(), anyRead ? between : "", outcome);
      settle(entries[i], outcome);
    }
    return resultsFailed() ? kExitError : status;
  }

  // Threads take messages in batches and wake the writer only when it
  // waits for one of theirs: a message costs microseconds, and waking a
  // thread for each would cost more than the work.
  const size_t batch = std::clamp<size_t>(n / (jobs * 16), 1, 64);
  const size_t window = 4 * jobs * batch;
  std::vector<Outcome> slots(window);
  std::vector<char> done(window, 0);
  std::mutex lock;
  std::condition_variable ready, room;
  size_t claimed = 0, written = 0, waitingFor = SIZE_MAX, idle = 0;
  bool stop = false;
  auto worker = [&] {
    std::vector<Outcome> outcomes;
    for (;;) {
      size_t first, last;
      {
        std::unique_lock<std::mutex> hold(lock);
        ++idle;
        room.wait(hold, [&] { return stop || claimed >= n || claimed < written + window; });
        --idle;
        if (stop || claimed >= n) return;
        first = claimed;
        last = std::min({n, first + batch, written + window});
        claimed = last;
      }
      outcomes.assign(last - first, Outcome());
      for (size_t i = first; i < last; ++i) {
        std::ostringstream text;
        runEntry(ctx, how, entries[i], work, text, "", outcomes[i - first]);
        outcomes[i - first].text = std::move(text).str();
      }
      bool wake;
      {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = first; i < last; ++i) {
          slots[i % window] = std::move(outcomes[i - first]);
          done[i % window] = 1;
        }
        wake = waitingFor >= first && waitingFor < last;
      }
      if (wake) ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (size_t j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (size_t i = 0; i < n && !resultsFailed(); ++i) {
    progress.at(i, entries[i].path);
    Outcome outcome;
    bool wake;
    {
      std::unique_lock<std::mutex> hold(lock);
      if (!done[i % window]) {
        waitingFor = i;
        ready.wait(hold, [&] { return done[i % window] != 0; });
        waitingFor = SIZE_MAX;
      }
      outcome = std::move(slots[i % window]);
      done[i % window] = 0;
      written = i + 1;
      wake = idle > 0 && (written % batch == 0 || written == n);
    }
    if (wake) room.notify_all();
    if (outcome.read && anyRead) results() << between;
    settle(entries[i], outcome);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  room.notify_all();
  for (std::thread& t : threads) t.join();
  return resultsFailed() ? kExitError : status;
}

}  // namespace talmo
