// talmo diff: how two messages differ, item by item, as the plug-in reads
// them.
#include "commands.h"
#include "diff.h"
#include "output.h"
#include "shown_text.h"

namespace talmo {

namespace {

// Builds the one-line text for a difference from its kind; any kind other than the six named falls
// to the body line. For example, a "moved" difference named SENDER with positionA 2 and positionB
// 5 reads "moved: SENDER from 2 to 5".
std::string differenceLine(const Difference& d) {
  if (d.kind == "added") return "added: " + d.name + " at " + std::to_string(d.positionB);
  if (d.kind == "removed") return "removed: " + d.name + " at " + std::to_string(d.positionA);
  if (d.kind == "changed") return "changed: " + d.name + " " + d.field + ": " + d.a + " -> " + d.b;
  if (d.kind == "moved") {
    return "moved: " + d.name + " from " + std::to_string(d.positionA) + " to " +
           std::to_string(d.positionB);
  }
  if (d.kind == "next_parser") return "next parser: " + d.a + " -> " + d.b;
  if (d.kind == "closed") return "closed by \";\": " + d.a + " -> " + d.b;
  return "body: differs (" + std::to_string(d.bytesA) + " bytes -> " + std::to_string(d.bytesB) +
         " bytes, from body byte " + std::to_string(d.bodyOffset) + ")";
}

// A body difference carries only its two byte counts and the offset. Other kinds keep just the
// fields that are set, so a position of 0 or an empty name is left out.
nlohmann::json differenceJson(const Difference& d) {
  nlohmann::json one = {{"kind", d.kind}};
  if (d.kind == "body") {
    one["a_bytes"] = d.bytesA;
    one["b_bytes"] = d.bytesB;
    one["offset"] = d.bodyOffset;
    return one;
  }
  if (!d.name.empty()) one["name"] = d.name;
  if (d.positionA) one["position_a"] = d.positionA;
  if (d.positionB) one["position_b"] = d.positionB;
  if (!d.field.empty()) one["field"] = d.field;
  // a and b go out together whenever either is set, so a value changed to or from empty still
  // shows both sides.
  if (!d.a.empty() || !d.b.empty()) {
    one["a"] = d.a;
    one["b"] = d.b;
  }
  return one;
}

// Exit status follows the footer: kExitClean when the list is empty, kExitWarnings when anything
// differs, and kExitError when an input cannot be loaded or opened.
int runDiff(Context& ctx, const std::string& fileA, const std::string& fileB, bool asJson) {
  if (!standardInputOnce({fileA, fileB}) || !ctx.load()) return kExitError;
  auto a = openMessage(ctx, fileA);
  // The second file is opened only when the first opened, so a failure on A stops before B is
  // read.
  auto b = a ? openMessage(ctx, fileB) : nullptr;
  if (!a || !b) return kExitError;
  std::vector<Difference> differences = diffMessages(*a, *b);
  if (asJson) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& d : differences) all.push_back(differenceJson(d));
    // "same" is true exactly when diffMessages returned no differences, so a script can test it
    // without counting.
    results() << jsonText(nlohmann::json{{"a", fileA},
                                         {"b", fileB},
                                         {"same", differences.empty()},
                                         {"differences", all}})
              << "\n";
  } else {
    for (const auto& d : differences) {
      // The line is escaped by shown() before it is painted, so only the message's text is escaped
      // and the paint wraps it. Only added and removed lines get a colour.
      std::string line = shown(differenceLine(d));
      if (d.kind == "removed") line = painted(line, Paint::kRemoved);
      if (d.kind == "added") line = painted(line, Paint::kAdded);
      results() << line << "\n";
    }
  }
  return differences.empty() ? kExitClean : kExitWarnings;
}

// Filled by CLI parsing and shared with the returned lambda through a shared_ptr, so the values
// are still there when the command runs.
struct DiffOptions {
  std::string a, b;
  bool asJson = false;
};

}  // namespace

CommandRun defineDiff(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<DiffOptions>();
  command.add_option("A", o->a, "a message file, - for standard input")->required();
  command.add_option("B", o->b, "the message file to compare it with")->required();
  command.add_flag("--json", o->asJson, "one JSON object with every difference");
  command.footer(
      "Exit status: 0 the same, 1 different, 2 errors.\n"
      "Examples:\n"
      "  talmo diff sent.msg received.msg    what the broker changed\n"
      "  talmo diff --json a.msg b.msg       the differences for a script");
  return [&ctx, o] { return runDiff(ctx, o->a, o->b, o->asJson); };
}

}  // namespace talmo
