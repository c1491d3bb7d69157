// talmo fields: chosen items of each message as columns, one row a message
// in the walk's order, the file's path first: TSV (tab, line breaks and
// backslash escaped) or CSV (quoted as RFC 4180 does, CRLF line ends), for a
// spreadsheet or a shell loop. Bytes go into a pipe or file as they are
// (the spreadsheet's import chooses the encoding); on a terminal every cell
// is shown escaped, as parse shows text.
#include "check_rules.h"
#include "commands.h"
#include "output.h"
#include "platform.h"
#include "shown_text.h"

namespace talmo {

namespace {

struct FieldsOptions {
  Walking how;
  std::vector<std::string> names;  // as given to -e
  bool csv = false, tsv = false, header = false, raw = false;
  std::string occurrence = "first";
  std::string separator = ";";
};

// How one cell is written: its values, joined by the separator where all
// are asked for (then a separator or backslash inside a value is escaped
// with a backslash).
struct CellStyle {
  bool csv = false;
  bool terminal = false;
  bool all = false;
  std::string separator;
};

std::string cell(const std::vector<std::string>& values, const CellStyle& style) {
  std::string text;
  for (size_t v = 0; v < values.size(); ++v) {
    if (v > 0) text += style.separator;
    // On a terminal, what shown() makes (which escapes tab, line breaks and
    // backslash as TSV does, and whatever else a terminal would take).
    const std::string value = style.terminal ? shown(values[v]) : values[v];
    for (size_t i = 0; i < value.size(); ++i) {
      char c = value[i];
      if (style.all && value.compare(i, style.separator.size(), style.separator) == 0) {
        text.append("\\").append(style.separator);
        i += style.separator.size() - 1;
      } else if (style.terminal) {
        text += c;
      } else if (c == '\\' && (style.all || !style.csv)) {
        text += "\\\\";
      } else if (style.csv) {
        text += c;
      } else if (c == '\t') {
        text += "\\t";
      } else if (c == '\n') {
        text += "\\n";
      } else if (c == '\r') {
        text += "\\r";
      } else {
        text += c;
      }
    }
  }
  if (style.csv && text.find_first_of(",\"\r\n") != std::string::npos) {
    std::string quotedCell = "\"";
    for (char c : text) quotedCell.append(c == '"' ? 2 : 1, c);
    return quotedCell + "\"";
  }
  return text;
}

// Whether a column may join several values: an item's (it may repeat) and
// the findings'; every other @ name has one value.
bool joins(const ReadName& name) {
  return name.special < 0 || std::string_view(specialNames()[name.special].name) == "@warning";
}

int runFields(Context& ctx, FieldsOptions& o) {
  std::vector<ReadName> names;
  for (const std::string& given : o.names) {
    ReadName name;
    ExpressionError wrong;
    if (!readName(given, name, wrong)) {
      // "-e A,B" is a list some tools take: say how this one takes it.
      if (wrong.at < given.size() && given[wrong.at] == ',') {
        wrong.what =
            "unexpected \",\": one name an -e (-e NAME -e NAME; quote a name that "
            "holds \",\")";
      }
      errorAt("-e: " + wrong.what, given, wrong.at);
      return kExitError;
    }
    names.push_back(std::move(name));
  }
  if (o.separator.empty() || o.separator.find('\\') != std::string::npos) {
    error("--separator: a separator is not empty and holds no backslash (which escapes it)");
    return kExitError;
  }
  // A separator whose start is also its end ("aa", "aba") meets itself
  // across two values: "a" joined to "" and "" to "a" would read alike.
  for (size_t k = 1; k < o.separator.size(); ++k) {
    if (o.separator.compare(0, k, o.separator, o.separator.size() - k, k) == 0) {
      error("--separator: " + named(o.separator) +
            " begins as it ends, so joined values could read two ways; give one whose start "
            "is not its end");
      return kExitError;
    }
  }
  // TSV has no quoting: a tab or a line break would end the cell or the row.
  if (!o.csv && o.separator.find_first_of("\t\r\n") != std::string::npos) {
    error(
        "--separator: in TSV a separator holds no tab or line break (they end cells and rows; "
        "--csv quotes them)");
    return kExitError;
  }
  if (!readyToWalk(o.how)) return kExitError;
  CellStyle style{o.csv, platform::isTerminal(1), o.occurrence == "all", o.separator};
  // The cells that never join values (the path, the names, the @ names)
  // escape no separator: a backslash in a path stays one in CSV.
  CellStyle single = style;
  single.all = false;
  const char* const lineEnd = o.csv ? "\r\n" : "\n";
  const char* const between = o.csv ? "," : "\t";
  if (o.header && ctx.load()) {
    std::string row = cell({"path"}, single);
    for (const ReadName& name : names) row.append(between).append(cell({name.bytes}, single));
    results() << row << lineEnd;
  }
  Tally tally;
  return walkMessages(
      ctx, o.how,
      [&](const std::string& file, Message& m, std::ostream& out, Finish&) {
        MessageFacts facts(file, m, [&] {
          return o.how.findings ? o.how.findings(file, m) : findingCodes(ctx.parserClass(), m);
        });
        std::string row = cell({file}, single);
        for (const ReadName& name : names) {
          std::vector<std::string> values = valuesOf(name, facts, o.raw);
          if (values.size() > 1 && o.occurrence != "all") {
            values = {o.occurrence == "first" ? values.front() : values.back()};
          }
          row.append(between).append(cell(values, joins(name) ? style : single));
        }
        out << row << lineEnd;
        return kExitClean;
      },
      EntryFailed(), tally);
}

}  // namespace

CommandRun defineFields(CLI::App& command, Context& ctx) {
  auto o = std::make_shared<FieldsOptions>();
  command
      .add_option("-e,--field", o->names,
                  "an item's name (quoted where it holds other characters than a word does), "
                  "or one of the names that are not items (@path, @class, ...); a column each")
      ->required()
      ->allow_extra_args(false);
  addWalkingOptions(command, o->how, kQuietWalk);
  auto* csv = command.add_flag("--csv", o->csv,
                               "comma-separated, quoted as RFC 4180 does, lines ended by CRLF");
  command
      .add_flag("--tsv", o->tsv,
                "tab-separated (the default): tab, line breaks and backslash as \\t, \\n, "
                "\\r, \\\\")
      ->excludes(csv);
  command.add_flag("--header", o->header, "first a row of the column names");
  command.add_flag("--raw", o->raw,
                   "each item's bytes between its parentheses, as sent, not its value as parse "
                   "shows it");
  addChoice(command, "--occurrence", o->occurrence, {"first", "last", "all"},
            "which of a repeated item's values: first, last, or all joined by --separator");
  command.add_option("--separator", o->separator,
                     "what joins the values of --occurrence all (default \";\"; in TSV, no tab or "
                     "line break); inside a value it is escaped as \\; (and a backslash as "
                     "\\\\)");
  command.footer(
      "A row a message, in the walk's order whatever -j: the path, then each -e column; a\n"
      "message without the item has an empty cell.\n"
      "Examples:\n"
      "  talmo fields -e SENDER -e CONTROLNUM -e DATE spool/ > sent.tsv\n"
      "  talmo fields --csv --header -e SENDER -e @class spool/ > routes.csv\n"
      "  talmo fields -e CLASS --occurrence all --where 'not @closed' spool/");
  return [&ctx, o] { return runFields(ctx, *o); };
}

}  // namespace talmo
