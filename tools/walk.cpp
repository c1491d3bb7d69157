// The walk over messages, serial or on a pool of threads (see walk.h).
// Threads take entries from the one source, read, parse, filter and work on
// them ahead of the one thread that writes; that thread takes each entry's
// results in the walk's order, so the output never depends on which thread
// finished first. A bounded window keeps the threads at most a few batches
// ahead of the writer, and the entries themselves are taken from the source
// only as the window has room: a list of any length takes the same memory.
#include "walk.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "check_rules.h"
#include "files.h"
#include "output.h"

namespace talmo {

namespace {

// The most threads a core that -j gives.
const size_t kThreadsACore = 4;
// About the most that finished results may hold while they wait for the
// writer (the one in the writer's way is never held back).
const size_t kHeldAtMost = 64 << 20;

// An outcome's status beyond the exit statuses: said but not counted, and
// read but not taken by the filter.
const int kSkippedEntry = -1;
const int kUnmatched = -2;

// One entry and its results, as the thread that read it left them.
struct Outcome {
  Entry entry;
  int status = kExitError;
  bool worked = false;  // the work ran (its results may follow)
  bool failed = false;  // the entry could not be read or filtered
  std::vector<std::string> errors;
  std::vector<bool> notes;  // which errors are only notes
  std::string text;
  Finish finish;  // the work's step in order, and the message it needs
  std::unique_ptr<Message> message;
};

// What went wrong with file, from the errors said about it, without the
// file's name in front.
std::string reasonOf(const std::string& file, const std::vector<std::string>& errors) {
  std::string why;
  const std::string prefix = about(file) + ": ";
  for (std::string_view line : errors) {
    if (line.substr(0, prefix.size()) == prefix) line.remove_prefix(prefix.size());
    if (!why.empty()) why += "; ";
    why.append(plain(line));
  }
  return why;
}

// Whether the filter takes the message: kYes, kNo, or kError (said).
Filter::Verdict filtered(const Context& ctx, const Walking& how, const Entry& entry,
                         Message& message) {
  if (!how.where) return Filter::Verdict::kYes;
  MessageFacts facts(entry.path, message, [&] {
    return how.findings ? how.findings(entry.path, message)
                        : findingCodes(ctx.parserClass(), message);
  });
  std::string why;
  Filter::Verdict verdict = how.where->matches(facts, why);
  if (verdict == Filter::Verdict::kError) error(about(entry.path) + ": " + why);
  return verdict;
}

// Reads one entry, filters it and works on it: its results go to out, its
// errors are held in the outcome. lead goes to out before the results.
void runEntry(const Context& ctx, const Walking& how, const MessageWork& work, std::ostream& out,
              std::string_view lead, Outcome& outcome) {
  HeldErrors held;
  const Entry& entry = outcome.entry;
  try {
    std::string bytes, skipped;
    Read read = Read::kFailed;
    if (entry.kind == Entry::kSkipped) {
      skipped = entry.why;
      read = Read::kSkipped;
    } else if (entry.kind == Entry::kUnreadable) {
      error(about(entry.path) + ": " + entry.why);
    } else {
      read = readEntry(entry, bytes, skipped);
    }
    std::unique_ptr<Message> message;
    if (read == Read::kDone && withinBudget(entry.path, bytes)) {
      message = readMessage(ctx.parserClass(), std::move(bytes));
      if (!message) error(about(entry.path) + ": the plug-in gave no parser context");
    }
    Filter::Verdict verdict =
        message ? filtered(ctx, how, entry, *message) : Filter::Verdict::kError;
    if (read == Read::kSkipped) {
      if (!how.quiet) note(about(entry.path) + ": " + skipped);
      outcome.status = kSkippedEntry;
    } else if (verdict == Filter::Verdict::kError) {
      outcome.failed = true;
    } else if (verdict == Filter::Verdict::kNo) {
      outcome.status = kUnmatched;
    } else {
      outcome.worked = true;
      out << lead;
      outcome.status = work(entry.path, *message, out, outcome.finish);
      if (outcome.finish) outcome.message = std::move(message);
    }
  } catch (const std::exception& e) {
    // Out of memory on one message is an error about that message.
    error(about(entry.path) + ": " + outOfMemoryText(e));
    outcome.failed = true;
    outcome.finish = nullptr;
    outcome.message.reset();
  }
  outcome.errors = std::move(held.lines);
  outcome.notes = std::move(held.notes);
}

}  // namespace

int walkMessages(Context& ctx, const Walking& how, const MessageWork& work,
                 const EntryFailed& failed, Tally& tally, std::string_view between) {
  Entries entries;
  if (!ctx.load() || !entries.open(how.arguments, how.list)) return kExitError;
  // A file results go to is never read as a message (it may be in a folder
  // walked, and would be read half written).
  watchStandardStreams();
  tally.walked = true;
  Progress progress(entries.countKnown() ? entries.count() : 0, !how.quiet && !how.noProgress);
  int status = kExitClean;
  bool anyWorked = false;

  // Said and counted by the writing thread, in the walk's order.
  auto settle = [&](Outcome& outcome) {
    HeldErrors::say(outcome.errors, outcome.notes);
    if (!outcome.text.empty()) results() << outcome.text;
    if (outcome.finish) {
      try {
        outcome.status = outcome.finish(results());
      } catch (const std::exception& e) {
        error(about(outcome.entry.path) + ": " + e.what());
        outcome.status = kExitError;
      }
      outcome.finish = nullptr;
      outcome.message.reset();
    }
    anyWorked = anyWorked || outcome.worked;
    if (outcome.failed) {
      if (failed)
        failed(results(), outcome.entry.path, reasonOf(outcome.entry.path, outcome.errors));
      outcome.status = kExitError;
    }
    if (outcome.status == kSkippedEntry) return;
    if (outcome.status == kUnmatched) {
      ++tally.unmatched;
      return;
    }
    ++tally.counts[outcome.status];
    status = std::max(status, outcome.status);
  };

  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  size_t jobs = how.jobs ? how.jobs : cores;
  // Past a few threads a core, more only switch among themselves.
  if (jobs > kThreadsACore * cores) {
    jobs = kThreadsACore * cores;
    note("-j " + std::to_string(how.jobs) + ": " + std::to_string(jobs) + " threads (" +
         std::to_string(kThreadsACore) + " a core) are used; more cannot help");
  }
  if (entries.countKnown()) jobs = std::min(jobs, std::max<size_t>(entries.count(), 1));
  if (jobs <= 1) {
    Outcome outcome;
    for (size_t i = 0; !resultsFailed() && entries.next(outcome.entry); ++i) {
      progress.at(i, outcome.entry.path);
      // Held until whole, or until large enough to stream on (a message's
      // results never stand whole in memory): a message that fails leaves
      // no half record.
      HeldResults held(results());
      std::ostream out(&held);
      // A failed allocation in the buffer thrown, not swallowed (below).
      out.exceptions(std::ios::badbit);
      runEntry(ctx, how, work, out, anyWorked ? between : "", outcome);
      if (outcome.failed) {
        held.abandon();
      } else {
        held.commit();
      }
      settle(outcome);
      outcome = Outcome();
    }
    return resultsFailed() ? kExitError : status;
  }

  // Threads take entries in batches and wake the writer only when it waits
  // for one of theirs: a message costs microseconds, and waking a thread
  // for each would cost more than the work.
  const size_t n = entries.countKnown() ? entries.count() : SIZE_MAX;
  const size_t batch = entries.countKnown() ? std::clamp<size_t>(n / (jobs * 16), 1, 64) : 16;
  const size_t window = 4 * jobs * batch;
  std::vector<Outcome> slots(window);
  std::vector<char> done(window, 0);
  std::vector<size_t> weights(window, 0);
  std::mutex lock;
  std::condition_variable ready, room;
  size_t claimed = 0, written = 0, waitingFor = SIZE_MAX, idle = 0;
  // What the finished results waiting for the writer hold: past a bound,
  // no more entries are taken (a few slow messages ahead of many large
  // ones would otherwise hold the results of the whole window).
  size_t held = 0;
  bool stop = false, exhausted = false;
  auto worker = [&] {
    std::vector<Outcome> outcomes;
    for (;;) {
      size_t first;
      {
        std::unique_lock<std::mutex> hold(lock);
        ++idle;
        room.wait(hold, [&] {
          return stop || exhausted ||
                 (claimed < written + window && (held < kHeldAtMost || claimed == written));
        });
        --idle;
        if (stop || exhausted) return;
        // The entries are taken from the source here, one thread at a time;
        // one at a time while the results held near their bound.
        first = claimed;
        outcomes.clear();
        const size_t take = held < kHeldAtMost / 2 ? batch : 1;
        while (outcomes.size() < take && claimed < written + window) {
          outcomes.emplace_back();
          if (!entries.next(outcomes.back().entry)) {
            outcomes.pop_back();
            exhausted = true;
            break;
          }
          ++claimed;
        }
        if (exhausted) ready.notify_one();
      }
      for (size_t k = 0; k < outcomes.size(); ++k) {
        Outcome& outcome = outcomes[k];
        std::ostringstream text;
        // A stream swallows a failed allocation and only stops taking
        // bytes: thrown instead, it is that message's error, not a record
        // cut short.
        text.exceptions(std::ios::badbit);
        runEntry(ctx, how, work, text, "", outcome);
        // A message that failed half-way leaves no half of its results.
        if (!outcome.failed) outcome.text = std::move(text).str();
        const size_t weight =
            outcome.text.size() + (outcome.message ? 3 * outcome.message->bytes.size() : 0);
        bool wake;
        {
          // Each given to the writer as soon as it is done.
          std::lock_guard<std::mutex> hold(lock);
          slots[(first + k) % window] = std::move(outcome);
          done[(first + k) % window] = 1;
          weights[(first + k) % window] = weight;
          held += weight;
          wake = waitingFor == first + k;
        }
        if (wake) ready.notify_one();
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (size_t i = 0; !resultsFailed(); ++i) {
    Outcome outcome;
    bool wake;
    {
      std::unique_lock<std::mutex> hold(lock);
      if (!done[i % window]) {
        waitingFor = i;
        ready.wait(hold, [&] { return done[i % window] != 0 || (exhausted && i >= claimed); });
        waitingFor = SIZE_MAX;
      }
      if (!done[i % window]) break;  // every entry is written
      outcome = std::move(slots[i % window]);
      done[i % window] = 0;
      held -= weights[i % window];
      written = i + 1;
      wake = idle > 0 && (written % batch == 0 || written == n || held < kHeldAtMost);
    }
    if (wake) room.notify_all();
    progress.at(i, outcome.entry.path);
    if (outcome.worked && anyWorked) results() << between;
    settle(outcome);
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
