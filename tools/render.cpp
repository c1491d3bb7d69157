// The parse table and JSON, the check lines and JSON, and the records of a
// JSON stream (see render.h).
#include "render.h"

#include <algorithm>
#include <unordered_map>

#include "output.h"
#include "platform.h"
#include "shown_text.h"

namespace talmo {

namespace {

// The items of the tree beside the items as they stand in the bytes: the
// plug-in makes one element an item, in order. A tree item with no item in
// the bytes (none when read from them) has no offset and no raw text.
template <class F>
void eachItem(const Message& m, F fn) {
  ItemScanner scan(m.bytes);
  for (const tessplug::Element* e : m.items()) {
    RawItem raw;
    fn(e, scan.next(raw) ? &raw : nullptr);
  }
}

std::string offsetJson(size_t offset) {
  return offset == std::string_view::npos ? "null" : std::to_string(offset);
}

}  // namespace

void printParseJson(std::ostream& out, const std::string& file, const Message& m) {
  out << "{\"body_bytes\":" << m.body().size() << ",\"closed\":" << (m.closed ? "true" : "false")
      << ",\"file\":" << jsonString(file) << ",\"header_bytes\":" << m.headerLength
      << ",\"items\":[";
  const char* separator = "";
  eachItem(m, [&](const tessplug::Element* e, const RawItem* raw) {
    const tessplug::Value& v = tessplug::valueOf(e);
    out << separator << "{\"name\":" << jsonString(tessplug::toUtf8(tessplug::nameOf(e)))
        << ",\"offset\":" << offsetJson(raw ? raw->nameAt : std::string_view::npos)
        << ",\"raw\":" << (raw ? jsonString(raw->value) : "null") << ",\"type\":\""
        << typeName(v.type) << "\",\"value\":"
        << (v.type == valueTypeInteger ? std::to_string(v.integer) : jsonString(showValue(v)))
        << "}";
    separator = ",";
  });
  out << "],\"next_parser\":" << jsonString(m.nextParser) << "}\n";
}

// Two passes over the items, so that no row is kept.
void printParseTable(std::ostream& out, const std::string& file, const Message& m,
                     TableStyle style) {
  std::vector<tessplug::Element*> items = m.items();
  auto nameOf = [](const tessplug::Element* e) {
    return shown(tessplug::toUtf8(tessplug::nameOf(e)));
  };
  auto valueOf = [](const tessplug::Element* e) { return shown(showValue(tessplug::valueOf(e))); };
  size_t nameWidth = 4, typeWidth = 4, valueWidth = 5;
  const size_t offsetWidth = std::max<size_t>(6, std::to_string(m.bytes.size()).size());
  for (const tessplug::Element* e : items) {
    nameWidth = std::max(nameWidth, columnsOf(nameOf(e)));
    typeWidth = std::max(typeWidth, typeName(tessplug::valueOf(e).type).size());
    if (style.offsets) valueWidth = std::max(valueWidth, columnsOf(valueOf(e)));
  }
  // The last column is never padded; on a terminal it takes what is left.
  size_t lastWidth = SIZE_MAX;
  if (size_t columns = style.wide ? 0 : platform::terminalColumns(1); columns > 0) {
    nameWidth = std::min(nameWidth, std::max<size_t>(8, columns / 3));
    size_t used = 2 + (style.offsets ? offsetWidth + 2 : 0) + nameWidth + 2 + typeWidth + 2;
    size_t left = columns > used + 1 ? columns - used : 2;
    if (style.offsets) {
      // The value and the raw text share it.
      valueWidth = std::min(valueWidth, std::max<size_t>(2, left / 2 - 1));
      left = left > valueWidth + 2 ? left - valueWidth - 2 : 2;
    }
    lastWidth = left;
  }
  auto pad = [](const std::string& cell, size_t width) {
    return cell + std::string(width - std::min(width, columnsOf(cell)) + 2, ' ');
  };
  auto row = [&](const std::string& offset, const std::string& name, const std::string& type,
                 const std::string& value, const std::string& raw) {
    std::string text = "  ";
    if (style.offsets) text += std::string(offsetWidth - offset.size(), ' ') + offset + "  ";
    text += pad(cutTo(name, nameWidth), nameWidth) + pad(type, typeWidth);
    if (style.offsets) {
      text += pad(cutTo(value, valueWidth), valueWidth) + cutTo(raw, lastWidth);
    } else {
      text += cutTo(value, lastWidth);
    }
    out << text << "\n";
  };
  out << shown(file) << "\n";
  row("OFFSET", "NAME", "TYPE", "VALUE", "RAW");
  eachItem(m, [&](const tessplug::Element* e, const RawItem* raw) {
    row(raw ? std::to_string(raw->nameAt) : "-", nameOf(e), typeName(tessplug::valueOf(e).type),
        valueOf(e), raw ? shown(raw->value) : "-");
  });
  out << "  header: " << m.headerLength << " bytes, "
      << (m.closed ? "closed by \";\"" : "not closed by \";\"") << "\n"
      << "  next parser: " << shown(m.nextParser) << "\n"
      << "  body: " << m.body().size() << " bytes\n";
}

namespace {

// "[unknown-name, at byte 26]", "[rule-pattern, ACME, at byte 26]"
std::string whereText(const Finding& f) {
  std::string text = "[";
  text.append(codeName(f.code));
  if (!f.ruleSet.empty()) text.append(", ").append(f.ruleSet);
  if (f.offset != std::string_view::npos)
    text.append(", at byte ").append(std::to_string(f.offset));
  return text + "]";
}

}  // namespace

namespace {

// What makes findings identical, hashed: the findings of a header of a
// million distinct items are counted, not kept.
uint64_t foldKey(const Finding& w) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::string_view part) {
    for (char c : part) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    h ^= 0xFF;  // no part runs into the next
    h *= 1099511628211ull;
  };
  mix(codeName(w.code)), mix(w.item), mix(w.text), mix(w.ruleSet);
  return h;
}

}  // namespace

bool printCheckText(std::ostream& out, const std::string& file, const Message& m,
                    const CheckResult& result, const std::vector<Finding>& more, bool quiet) {
  // Identical findings said once (the first one's offset), with how many
  // more there were, in the order they first came: counted in a first pass
  // over the findings, said in a second.
  std::unordered_map<uint64_t, size_t> counts;
  size_t count = 0;
  auto tally = [&](const Finding& w) {
    ++count;
    ++counts[foldKey(w)];
  };
  checkFindings(m, result, tally);
  for (const Finding& w : more) tally(w);
  if (count == 0 && result.roundTrips && quiet) return false;
  out << shown(file) << ": "
      << (result.roundTrips ? "reads back the same" : "DIFFERS when read back") << ", " << count
      << (count == 1 ? " warning" : " warnings") << "\n";
  auto say = [&](const Finding& w) {
    auto it = counts.find(foldKey(w));
    if (it == counts.end() || it->second == 0) return;
    out << "  " << painted("warning:", Paint::kWarning) << " "
        << shown(w.item.empty() ? "" : w.item + ": ") << shown(w.text) << " "
        << painted(shown(whereText(w)), Paint::kCode);
    if (it->second > 1) out << " (and " << grouped(it->second - 1) << " more like it)";
    out << "\n";
    it->second = 0;  // said
  };
  checkFindings(m, result, say);
  for (const Finding& w : more) say(w);
  return count > 0 || !result.roundTrips;
}

bool printCheckJson(std::ostream& out, const std::string& file, const Message& m,
                    const CheckResult& result, const std::vector<Finding>& more) {
  out << "{\"file\":" << jsonString(file)
      << ",\"round_trip\":" << (result.roundTrips ? "true" : "false") << ",\"warnings\":[";
  bool any = false;
  auto record = [&](const Finding& w) {
    out << (any ? "," : "") << "{\"code\":\"" << codeName(w.code)
        << "\",\"item\":" << jsonString(w.item) << ",\"offset\":" << offsetJson(w.offset);
    if (!w.originalFile.empty()) {
      out << ",\"original_file\":" << jsonString(w.originalFile)
          << ",\"original_offset\":" << offsetJson(w.originalOffset);
    }
    if (!w.ruleSet.empty()) out << ",\"rule_set\":" << jsonString(w.ruleSet);
    out << ",\"text\":" << jsonString(w.text) << "}";
    any = true;
  };
  checkFindings(m, result, record);
  for (const Finding& w : more) record(w);
  out << "],\"written\":" << jsonString(result.written) << "}\n";
  return any;
}

void printErrorRecord(std::ostream& out, const std::string& file, const std::string& why) {
  out << "{\"error\":" << jsonString(why) << ",\"file\":" << jsonString(file) << "}\n";
}

void printSummaryRecord(std::ostream& out, const Tally& tally, bool filtered) {
  out << "{\"summary\":{\"clean\":" << tally.counts[kExitClean]
      << ",\"errors\":" << tally.counts[kExitError];
  if (filtered) out << ",\"matched\":" << tally.counts[kExitClean] + tally.counts[kExitWarnings];
  out << ",\"messages\":" << tally.total() << ",\"warnings\":" << tally.counts[kExitWarnings]
      << "}}\n";
}

std::string summaryLine(const Tally& tally, bool filtered) {
  std::string line = grouped(tally.total());
  line.append(tally.total() == 1 ? " message read" : " messages read");
  if (filtered) {
    line.append(", ").append(grouped(tally.counts[kExitClean] + tally.counts[kExitWarnings]));
    line.append(" matched");
  }
  line.append(": ");
  line.append(grouped(tally.counts[kExitClean])).append(" clean, ");
  line.append(grouped(tally.counts[kExitWarnings])).append(" with warnings, ");
  line.append(grouped(tally.counts[kExitError])).append(" with errors");
  return line;
}

}  // namespace talmo
