// talmo write: a message written back through the plug-in, with items
// changed, added or removed on the way.
#include <map>

#include "changes.h"
#include "check_rules.h"
#include "commands.h"
#include "files.h"
#include "output.h"

namespace talmo {

namespace {

// NAME=VALUE, split at the first "=": the text written between the
// parentheses, and the value the tree gets. A character value is taken as
// given (on Windows too, where the plug-in would read each byte as a
// character); a number, a date or a time as the plug-in reads the text.
bool readSetting(const Context& ctx, const std::string& setting, std::string& name,
                 std::string& text, tessplug::Value& value) {
  // Only the first "=" splits, so a value may itself hold "=": "A=B=C" gives the name "A" and the
  // value text "B=C".
  size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    error("--set " + named(setting) + ": expected NAME=VALUE");
    return false;
  }
  name = setting.substr(0, eq);
  std::string why;
  // settingText turns the value as typed into the text written between the parentheses, or fails
  // with its reason in why, which the error passes on after the setting.
  if (!settingText(name, std::string_view(setting).substr(eq + 1), text, why)) {
    error("--set " + named(setting) + ": " + why);
    return false;
  }
  // A character field skips the scratch parse below: its value is built straight from the text.
  if (fieldType(name) == valueTypeCharacter) {
    value = tessplug::Value::ofCharacter(text);
    return true;
  }
  // Any other type is read by parsing a scratch message "NAME(TEXT);" with the same parser class,
  // so the value gets the type the plug-in gives that text.
  auto scratch = readMessage(ctx.parserClass(), name + "(" + text + ");");
  // The scratch must come out as exactly one item; none or several means the text cannot stand as
  // this one setting.
  if (!scratch || scratch->items().size() != 1) {
    error("--set " + named(setting) + ": the plug-in does not read it as one item");
    return false;
  }
  value = tessplug::valueOf(scratch->items().front());
  return true;
}

}  // namespace

namespace {

// Filled by CLI11 from the options defineWrite adds; sets and unsets keep the order they were
// given in.
struct WriteRequest {
  std::string file, out;
  std::vector<std::string> sets, unsets;
  bool force = false;
};

// Every --set is read before the message is opened, so one bad setting stops the command before
// any input is read; the message's items are then paired with their raw bytes, unset, set, and the
// result compared with what was given before anything is written.
int runWrite(Context& ctx, const WriteRequest& request) {
  const std::string& file = request.file;
  // The plug-in must be loaded before readSetting uses the context's parser class, and an output
  // that would write over the input stops the command first.
  if (writesOverInput({file}, request.out) || !ctx.load()) return kExitError;
  struct Setting {
    std::string name, text;
    tessplug::Value value;
  };
  std::vector<Setting> settings;
  for (const std::string& s : request.sets) {
    Setting setting;
    if (!readSetting(ctx, s, setting.name, setting.text, setting.value)) return kExitError;
    settings.push_back(std::move(setting));
  }
  auto message = openMessage(ctx, file);
  if (!message) return kExitError;
  // Header bytes that no item covers would be lost on the rewrite; the count picks the wording, so
  // 1 gives "1 byte" and 5 gives "5 bytes".
  if (Dropped d = droppedBytes(*message); d.count > 0) {
    const std::string dropped = std::to_string(d.count) + (d.count == 1 ? " byte" : " bytes") +
                                " from offset " + std::to_string(d.offset) +
                                " that are not items (the header has no \";\")";
    if (!request.force) {
      error(about(file) + ": writing it would drop " + dropped +
            "; nothing written (--force writes it)");
      return kExitError;
    }
    // Forced, and still said: nothing is dropped in silence.
    warning(about(file), "dropped " + dropped);
  }
  // Each item as it was given: the bytes it was sent with, or --set's text.
  std::map<const tessplug::Element*, GivenItem> given;
  // The scanner steps through the raw header in step with the parsed items; an element it cannot
  // pair gets no entry here, and given[e] makes a default one for it later.
  ItemScanner scan(message->bytes);
  for (const tessplug::Element* e : message->items()) {
    RawItem raw;
    if (scan.next(raw)) given[e] = {std::string(raw.name), std::string(raw.value), true};
  }
  tessplug::Parser& parser = *message->parser;
  // Every item whose name matches exactly, compared in UTF-8, is detached; all --unset names are
  // handled before any --set.
  for (const std::string& name : request.unsets) {
    for (tessplug::Element* e : message->items()) {
      if (tessplug::toUtf8(tessplug::nameOf(e)) == name) parser.detach(e);
    }
  }
  // A setting changes every item of its name and records --set's text as what was given, so the
  // comparison below judges the written value against that text; only when no item has the name is
  // one added under the root.
  for (const Setting& setting : settings) {
    bool found = false;
    for (tessplug::Element* e : message->items()) {
      if (tessplug::toUtf8(tessplug::nameOf(e)) == setting.name) {
        parser.setValue(e, setting.value);
        given[e] = {setting.name, setting.text, true};
        found = true;
      }
    }
    if (!found) {
      given[parser.addChild(parser.root(), setting.name, setting.value)] = {setting.name,
                                                                            setting.text, true};
    }
  }
  // Collected in the message's item order after the edits; operator[] gives a default GivenItem to
  // any element with no entry.
  std::vector<GivenItem> inOrder;
  for (const tessplug::Element* e : message->items()) inOrder.push_back(given[e]);
  std::string header;
  // An exception from writeHeader becomes an error exit, said through outOfMemoryText, instead of
  // leaving runWrite.
  try {
    header = writeHeader(*message);
  } catch (const std::exception& e) {
    error(about(file) + ": " + outOfMemoryText(e));
    return kExitError;
  }
  // refuseChanges, given --force, decides whether a value that would not be written as given stops
  // the write; false stops it here, before the output is opened.
  if (!refuseChanges(file, changesOf(ctx.parserClass(), *message, inOrder, header),
                     request.force)) {
    return kExitError;
  }
  // The new header is followed by the message's body as it stands.
  return writeMessage(request.out, header, message->body()) ? kExitClean : kExitError;
}

}  // namespace

// The request sits in a shared pointer so the returned closure keeps it alive after defineWrite
// returns; ctx is taken by reference and must outlive the run.
CommandRun defineWrite(CLI::App& command, Context& ctx) {
  auto request = std::make_shared<WriteRequest>();
  command.add_option("FILE", request->file, "the message file, - for standard input")->required();
  addPath(command, "-o,--output", request->out, "where to write it, - for standard output")
      ->required();
  command.add_option("--set", request->sets,
                     "change or add an item, NAME=VALUE (typed by the field table; dates "
                     "YYYY-MM-DD, times HH:MM:SS)");
  // Both --set and --unset may be given many times, each collected into its vector.
  command.add_option("--unset", request->unsets, "remove every item of that name");
  command.add_flag("--force", request->force,
                   "write even when bytes that are not items (no \";\") would be dropped, or "
                   "a value would not be written as given");
  command.footer(
      "Examples:\n"
      "  talmo write in.msg -o out.msg --set CLASS=EDIFACT   route the body to another parser\n"
      "  talmo write in.msg -o - --unset SENDER | cat        the message without SENDER\n"
      "  talmo write in.msg -o out.msg --set DATE=2024-01-31  stored as DATE(240131)");
  return [&ctx, request] { return runWrite(ctx, *request); };
}

}  // namespace talmo
