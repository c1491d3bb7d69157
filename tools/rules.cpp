// Partner rules (see rules.h): the rule files read with toml++, every key
// checked before any message is read; the rules applied to a message; and
// the compact record of the values that must be unique.
#include "rules.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cstring>
#include <sstream>

#include "files.h"
#include "output.h"
#include "shown_text.h"

namespace talmo {

// One [[partner]] table, read.
struct RuleSet {
  std::string name;
  std::unique_ptr<Filter> where;  // null: every message
  std::vector<std::string> require, forbid;
  // By item name: what its values may be, and how the rule said them.
  struct Values {
    std::string name;
    std::vector<ItemValue> allowed;
    std::string said;  // "NEXT, EDIFACTBODY, BLOB"
  };
  struct Patterned {
    std::string name;
    std::shared_ptr<const Pattern> pattern;
  };
  struct Range {
    std::string name;
    ItemValue low, high;
    std::string said;  // "1 to 999999999"
  };
  std::vector<Values> values;
  std::vector<Patterned> patterns;
  std::vector<Range> ranges;
  std::vector<std::string> unique;
  std::optional<int64_t> maxHeaderBytes;
};

namespace {

// toml++ 3.3 (Debian 12's) reaches a point its code marks unreachable, in
// its test for white space beyond ASCII, on some code points beyond ASCII:
// U+00A1 to U+0499, U+2C5E to U+3057 but U+3000, U+FB26 to U+FEFE. It asks
// that test of every character of a value it records, strings included
// (later releases answer "not white space" there). For the parse those
// code points are lent code points of the private-use area from U+E000 on,
// which the test answers at once, and each key, string and message the
// parse gives has them back: a partner named "Müller" reads as written.
namespace TomlSafe {

const char32_t kLentFrom = 0xE000, kLentTo = 0xEBFF;

bool trips(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
         (c >= 0xFB26 && c <= 0xFEFE);
}

// The code points lent, in order: the index of one is what it is lent as.
const std::vector<char32_t>& tripping() {
  static const std::vector<char32_t> all = [] {
    std::vector<char32_t> v;
    for (char32_t c = 0xA1; c <= 0xFEFE; ++c) {
      if (trips(c)) v.push_back(c);
    }
    return v;
  }();
  return all;
}

void appendUtf8(std::string& to, char32_t c) {
  if (c < 0x80) {
    to += static_cast<char>(c);
  } else if (c < 0x800) {
    to += static_cast<char>(0xC0 | (c >> 6));
    to += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    to += static_cast<char>(0xE0 | (c >> 12));
    to += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text with each tripping code point lent its stand-in; where the text
// holds a code point of the lent range itself, where it stands.
std::optional<toml::source_position> lend(std::string_view text, std::string& lent) {
  lent.clear();
  lent.reserve(text.size());
  toml::source_position at{1, 1};
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode(text, i);
    size_t length = d.length ? d.length : 1;
    if (d.length && d.code >= kLentFrom && d.code <= kLentTo) return at;
    if (d.length && trips(d.code)) {
      const auto& all = tripping();
      appendUtf8(
          lent, kLentFrom + static_cast<char32_t>(std::lower_bound(all.begin(), all.end(), d.code) -
                                                  all.begin()));
    } else {
      lent.append(text.substr(i, length));
    }
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
    i += length;
  }
  return std::nullopt;
}

// What the parse gave, its lent code points given back.
std::string back(std::string_view text) {
  std::string out;
  const auto& all = tripping();
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode(text, i);
    size_t length = d.length ? d.length : 1;
    if (d.length && d.code >= kLentFrom && d.code < kLentFrom + all.size()) {
      appendUtf8(out, all[d.code - kLentFrom]);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace TomlSafe

// toml++ follows a dotted key ("a.b.c = 1", "[a.b.c]") by recursion, a
// level a part: a key of a few hundred thousand parts overflows the stack.
// A line with more dots than any rule file needs outside its strings and
// comments is refused first: where, or none.
std::optional<toml::source_position> tooDotted(std::string_view text) {
  const size_t kMostDots = 100;
  enum { kBare, kComment, kBasic, kLiteral, kLongBasic, kLongLiteral } in = kBare;
  toml::source_position at{1, 1};
  size_t dots = 0, lineStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    auto three = [&](char q) { return text.compare(i, 3, std::string(3, q)) == 0; };
    switch (in) {
      case kBare:
        if (c == '.' && ++dots > kMostDots) {
          at.column = static_cast<toml::source_index>(i - lineStart + 1);
          return at;
        }
        if (c == '#') in = kComment;
        if (c == '"') in = three('"') ? (i += 2, kLongBasic) : kBasic;
        if (c == '\'') in = three('\'') ? (i += 2, kLongLiteral) : kLiteral;
        break;
      case kComment:
        if (c == '\n') in = kBare;
        break;
      case kBasic:
      case kLongBasic:
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          ++i;  // what it escapes (a line break is counted below)
        } else if (in == kBasic ? c == '"' || c == '\n' : three('"')) {
          if (in == kLongBasic) i += 2;
          in = kBare;
        }
        break;
      case kLiteral:
      case kLongLiteral:
        if (in == kLiteral ? c == '\'' || c == '\n' : three('\'')) {
          if (in == kLongLiteral) i += 2;
          in = kBare;
        }
        break;
    }
    if (c == '\n') {
      ++at.line;
      dots = 0;
      lineStart = i + 1;
    }
  }
  return std::nullopt;
}

// A string of the rule file, and a key, as written.
std::string textOf(const toml::node& node) {
  return TomlSafe::back(*node.value<std::string>());
}
std::string textOf(const toml::key& key) {
  return TomlSafe::back(key.str());
}

// A rule file's mistake: where it is and what.
struct Wrong {
  toml::source_position at;
  std::string what;
};

// A partner's keys, each with an example and what it means: what the reader
// takes, and the help.
struct Key {
  const char* name;
  const char* example;
  const char* meaning;
};
const Key kPartnerKeys[] = {
    {"name", "name = \"ACME\"", "its name, in each of its findings"},
    {"where", "where = \"SENDER == ACME\"", "the messages it governs (--where's grammar)"},
    {"require", "require = [\"CONTROLNUM\", \"DATE\"]", "items each governed message has"},
    {"forbid", "forbid = [\"COMMENT\"]", "items none has"},
    {"values", "values.CLASS = [\"NEXT\", \"BLOB\"]", "the values every such item may have"},
    {"patterns", "patterns.UNIQUEID = '^[0-9a-f]+$'", "a regular expression each such value holds"},
    {"ranges", "ranges.CONTROLNUM = [1, 999999999]", "the least and the most, both included"},
    {"unique", "unique = [\"CONTROLNUM\"]", "no two governed messages share a value"},
    {"max_header_bytes", "max_header_bytes = 512", "the longest header, \";\" included"},
};

std::string keyList() {
  std::string list;
  for (const Key& k : kPartnerKeys) {
    if (!list.empty()) list += &k == std::end(kPartnerKeys) - 1 ? " and " : ", ";
    list += k.name;
  }
  return list;
}

bool isPartnerKey(std::string_view key) {
  return std::any_of(std::begin(kPartnerKeys), std::end(kPartnerKeys),
                     [&](const Key& k) { return key == k.name; });
}

// What TOML calls a node's type, for the errors.
std::string typeOf(const toml::node& node) {
  std::ostringstream said;
  said << node.type();
  std::string name = said.str();
  return (std::strchr("aeiou", name[0]) ? "an " : "a ") + name;
}

// Reads one rule file's tables into rule sets, or says the first mistake.
class Reader {
 public:
  Reader(std::vector<std::unique_ptr<RuleSet>>& sets, bool& requirePartner)
      : sets_(sets), requirePartner_(requirePartner) {}

  std::optional<Wrong> read(const toml::table& file) {
    for (auto&& [key, node] : file) {
      if (key == "require_partner") {
        if (!node.is_boolean()) return wrong(node, "require_partner is true or false");
        requirePartner_ = requirePartner_ || *node.value<bool>();
      } else if (key == "partner") {
        const toml::array* tables = node.as_array();
        if (!tables) return wrong(node, "partner is a list of tables: write [[partner]]");
        for (const toml::node& table : *tables) {
          if (!table.is_table()) return wrong(table, "a partner is a table: write [[partner]]");
          if (auto w = partner(*table.as_table())) return w;
        }
      } else {
        return Wrong{key.source().begin, "unknown key \"" + textOf(key) +
                                             "\" (the keys are require_partner and [[partner]])"};
      }
    }
    return std::nullopt;
  }

  // The position of an expression's mistake inside its string, for a
  // caret: the expression and the byte.
  std::string expression;
  size_t expressionAt = std::string::npos;

 private:
  static Wrong wrong(const toml::node& node, std::string what) {
    return Wrong{node.source().begin, std::move(what)};
  }

  std::optional<Wrong> partner(const toml::table& table) {
    auto set = std::make_unique<RuleSet>();
    for (auto&& [key, node] : table) {
      if (!isPartnerKey(key.str())) {
        return Wrong{key.source().begin, "unknown key \"" + textOf(key) +
                                             "\" (a partner's keys are " + keyList() + ")"};
      }
    }
    const toml::node* name = table.get("name");
    if (!name || !name->is_string() || name->value<std::string>()->empty()) {
      return Wrong{name ? name->source().begin : table.source().begin,
                   "a partner has a name: name = \"...\""};
    }
    set->name = textOf(*name);
    for (const auto& other : sets_) {
      if (other->name == set->name) {
        return wrong(*name, "a second partner named \"" + set->name + "\"");
      }
    }
    if (const toml::node* where = table.get("where")) {
      if (!where->is_string()) return wrong(*where, "where is an expression in a string");
      ExpressionError error;
      std::vector<std::string> codes = allFindingCodes();
      set->where = Filter::read(textOf(*where), codes, error);
      if (!set->where) {
        expression = textOf(*where);
        expressionAt = error.at;
        return wrong(*where, "where: " + error.what);
      }
    }
    if (auto w = names(table, "require", set->require)) return w;
    if (auto w = names(table, "forbid", set->forbid)) return w;
    if (auto w = names(table, "unique", set->unique)) return w;
    for (const std::string& n : set->require) {
      if (std::find(set->forbid.begin(), set->forbid.end(), n) != set->forbid.end()) {
        return wrong(*table.get("forbid"), talmo::inQuotes(n) + " is both required and forbidden");
      }
    }
    if (const toml::node* most = table.get("max_header_bytes")) {
      if (!most->is_integer() || *most->value<int64_t>() < 1) {
        return wrong(*most, "max_header_bytes is a whole number of bytes, 1 or more");
      }
      set->maxHeaderBytes = *most->value<int64_t>();
    }
    if (auto w = values(table, *set)) return w;
    if (auto w = patterns(table, *set)) return w;
    if (auto w = ranges(table, *set)) return w;
    sets_.push_back(std::move(set));
    return std::nullopt;
  }

  std::optional<Wrong> names(const toml::table& table, const char* key,
                             std::vector<std::string>& into) {
    const toml::node* node = table.get(key);
    if (!node) return std::nullopt;
    const toml::array* list = node->as_array();
    if (!list) return wrong(*node, std::string(key) + " is a list of item names");
    for (const toml::node& n : *list) {
      if (!n.is_string()) return wrong(n, std::string(key) + " is a list of item names");
      into.push_back(textOf(n));
      if (auto w = itemName(n, key, into.back())) return w;
    }
    return std::nullopt;
  }

  // A rule names items: never an empty name, nor one of --where's names
  // for what is not an item, which no rule could find in a message.
  std::optional<Wrong> itemName(const toml::node& at, const std::string& key,
                                const std::string& name) {
    if (name.empty()) return wrong(at, key + ": an item's name is never empty");
    for (const SpecialName& special : specialNames()) {
      if (name == special.name) {
        return wrong(at, key + ": " + talmo::inQuotes(name) +
                             " names no item (it is one of --where's names); a rule set tests "
                             "it in its where");
      }
    }
    return std::nullopt;
  }

  // A table of item names, each with a node read by each().
  template <class Each>
  std::optional<Wrong> byName(const toml::table& table, const char* key, Each each) {
    const toml::node* node = table.get(key);
    if (!node) return std::nullopt;
    const toml::table* names = node->as_table();
    if (!names)
      return wrong(*node, std::string(key) + " is a table by item name: " + key + ".NAME = ...");
    for (auto&& [name, value] : *names) {
      if (auto w = itemName(value, key, textOf(name))) return w;
      if (auto w = each(textOf(name), value)) return w;
    }
    return std::nullopt;
  }

  // One value a rule gives for items of that name: a TOML integer for an
  // integer field, a string for every other.
  std::optional<Wrong> itemValue(const std::string& name, const toml::node& node,
                                 const std::string& where, ItemValue& value, std::string& said) {
    ItemValue::Kind kind = kindOfItems(name);
    if (kind == ItemValue::kInteger) {
      if (!node.is_integer()) {
        return wrong(node, where + ": " + talmo::inQuotes(name) +
                               " compares as a number: give whole numbers, not " + typeOf(node));
      }
      said = std::to_string(*node.value<int64_t>());
    } else {
      if (!node.is_string()) {
        const char* form = kind == ItemValue::kDate   ? "a date in a string (\"2024-01-31\")"
                           : kind == ItemValue::kTime ? "a time in a string (\"10:15:30\")"
                                                      : "a string";
        return wrong(node, where + ": a value of " + talmo::inQuotes(name) + " is " + form +
                               ", not " + typeOf(node));
      }
      said = textOf(node);
    }
    if (std::string why = readItemValue(kind, talmo::inQuotes(name), said, value); !why.empty()) {
      return wrong(node, where + ": " + why);
    }
    return std::nullopt;
  }

  std::optional<Wrong> values(const toml::table& table, RuleSet& set) {
    return byName(table, "values", [&](const std::string& name, const toml::node& node) {
      const toml::array* list = node.as_array();
      if (!list) return std::optional<Wrong>(wrong(node, "values." + name + " is a list"));
      // An empty list would allow no value: a rule no message could keep.
      if (list->empty()) {
        return std::optional<Wrong>(
            wrong(node, "values." + name + " is empty: it would allow no value (forbid = [\"" +
                            name + "\"] keeps the item out)"));
      }
      RuleSet::Values v{name, {}, {}};
      for (const toml::node& one : *list) {
        ItemValue value;
        std::string said;
        if (auto w = itemValue(name, one, "values." + name, value, said)) return w;
        v.allowed.push_back(std::move(value));
        v.said += (v.said.empty() ? "" : ", ") + said;
      }
      set.values.push_back(std::move(v));
      return std::optional<Wrong>();
    });
  }

  std::optional<Wrong> patterns(const toml::table& table, RuleSet& set) {
    return byName(table, "patterns", [&](const std::string& name, const toml::node& node) {
      if (!node.is_string()) {
        return std::optional<Wrong>(
            wrong(node, "patterns." + name + " is a regular expression in a string"));
      }
      std::string why;
      size_t at = 0;
      auto pattern = Pattern::compile(textOf(node), why, at);
      if (!pattern) {
        return std::optional<Wrong>(
            wrong(node, "patterns." + name + ": not a regular expression: " + why));
      }
      set.patterns.push_back({name, std::move(pattern)});
      return std::optional<Wrong>();
    });
  }

  std::optional<Wrong> ranges(const toml::table& table, RuleSet& set) {
    return byName(table, "ranges", [&](const std::string& name, const toml::node& node) {
      const toml::array* ends = node.as_array();
      const std::string where = "ranges." + name;
      if (!ends || ends->size() != 2) {
        return std::optional<Wrong>(wrong(node, where + " is [least, most]"));
      }
      RuleSet::Range r{name, {}, {}, {}};
      std::string low, high;
      if (auto w = itemValue(name, *ends->get(0), where, r.low, low)) return w;
      if (auto w = itemValue(name, *ends->get(1), where, r.high, high)) return w;
      if (compareValues(r.low, r.high) > 0) {
        return std::optional<Wrong>(wrong(node, where + ": the least is more than the most"));
      }
      r.said = low + " to " + high;
      set.ranges.push_back(std::move(r));
      return std::optional<Wrong>();
    });
  }

  static int compareValues(const ItemValue& a, const ItemValue& b) {
    switch (a.kind) {
      case ItemValue::kInteger:
        return a.number < b.number ? -1 : a.number > b.number;
      case ItemValue::kDate:
        return a.date < b.date ? -1 : b.date < a.date;
      case ItemValue::kTime:
        return a.time < b.time ? -1 : b.time < a.time;
      default:
        return a.text.compare(b.text);
    }
  }

  std::vector<std::unique_ptr<RuleSet>>& sets_;
  bool& requirePartner_;
};

}  // namespace

std::string rulesHelp() {
  std::string help =
      "Partner rules (--rules FILE, in TOML; every key is checked, and none names a file):\n";
  auto row = [&](const std::string& example, const std::string& meaning) {
    help.append("  ").append(example);
    help.append(example.size() < 38 ? 38 - example.size() : 1, ' ').append(meaning) += '\n';
  };
  row("require_partner = true", "a message no rule set governs is a finding");
  row("[[partner]]", "a rule set, as many as needed");
  for (const Key& k : kPartnerKeys) row(k.example, k.meaning);
  help +=
      "  Integer fields take TOML integers; DATE and TIME, dates and times in strings\n"
      "  (\"2024-01-31\", \"10:15:30\"); every other name, strings.\n";
  return help;
}

Rules::Rules() = default;
Rules::~Rules() = default;
Rules::Rules(Rules&&) noexcept = default;
Rules& Rules::operator=(Rules&&) noexcept = default;

bool Rules::read(const std::string& file) {
  // The same sets twice would be refused as sets of the same names, which
  // would not say why.
  for (const std::string& before : files_) {
    if (before == file || sameFile(before, file)) {
      error(about(file) + ": given to --rules more than once");
      return false;
    }
  }
  files_.push_back(file);
  std::string text;
  if (!readFile(file, text)) return false;
  return readText(text, file);
}

bool Rules::readText(std::string_view text, const std::string& file) {
  auto say = [&](const toml::source_position& at, const std::string& what) {
    error(about(file) + ": line " + std::to_string(at.line) + ", column " +
          std::to_string(at.column) + ": " + what);
  };
  if (std::optional<toml::source_position> at = tooDotted(text)) {
    say(*at,
        "not taken: more than 100 dots outside strings on one line (keys nested that "
        "deep are no rules)");
    return false;
  }
  std::string lent;
  if (std::optional<toml::source_position> at = TomlSafe::lend(text, lent)) {
    say(*at, "not TOML here: a character of the private-use area U+E000 to U+EBFF");
    return false;
  }
  toml::table table;
  try {
    table = toml::parse(lent, file);
  } catch (const toml::parse_error& e) {
    say(e.source().begin, "not TOML: " + TomlSafe::back(e.description()));
    return false;
  }
  const size_t before = sets_.size();
  Reader reader(sets_, requirePartner_);
  if (std::optional<Wrong> wrong = reader.read(table)) {
    sets_.resize(before);
    if (reader.expressionAt != std::string::npos) {
      errorAt(about(file) + ": line " + std::to_string(wrong->at.line) + ", column " +
                  std::to_string(wrong->at.column) + ": " + wrong->what,
              reader.expression, reader.expressionAt);
    } else {
      say(wrong->at, wrong->what);
    }
    return false;
  }
  for (size_t s = before; s < sets_.size(); ++s) {
    for (const std::string& name : sets_[s]->unique) uniqueKeys_.emplace_back(s, name);
  }
  return true;
}

bool Rules::wantsUnique() const {
  return !uniqueKeys_.empty();
}

const std::string& Rules::nameOf(size_t set) const {
  return sets_[set]->name;
}

const std::string& Rules::uniqueSet(uint32_t key) const {
  return sets_[uniqueKeys_[key].first]->name;
}

const std::string& Rules::uniqueName(uint32_t key) const {
  return uniqueKeys_[key].second;
}

bool Rules::apply(const MessageFacts& facts, Applied& applied, std::string& why) const {
  const Message& m = facts.message();
  const size_t headerEnd = m.header().size();
  // Where a missing item would go: at the ";", or the end of an unclosed
  // header.
  const size_t missingAt = m.closed && headerEnd > 0 ? headerEnd - 1 : headerEnd;
  uint32_t key = 0;
  for (size_t s = 0; s < sets_.size(); ++s) {
    const RuleSet& set = *sets_[s];
    const uint32_t firstKey = key;
    key += static_cast<uint32_t>(set.unique.size());
    if (set.where) {
      Filter::Verdict verdict = set.where->matches(facts, why);
      if (verdict == Filter::Verdict::kError) return false;
      if (verdict == Filter::Verdict::kNo) continue;
    }
    applied.governedBy.push_back(s);
    auto add = [&](Code code, const std::string& item, std::string text, size_t at) {
      applied.findings.push_back({code, item, std::move(text), at, set.name});
    };
    const auto& items = facts.items();
    auto each = [&](const std::string& name, auto fn) -> bool {
      for (const MessageFacts::Item& item : items) {
        if (item.name == name && !fn(item)) return false;
      }
      return true;
    };
    for (const std::string& name : set.require) {
      bool has = std::any_of(items.begin(), items.end(),
                             [&](const MessageFacts::Item& i) { return i.name == name; });
      if (!has) add(Code::kRuleMissingItem, name, "required, and the message has none", missingAt);
    }
    for (const std::string& name : set.forbid) {
      each(name, [&](const MessageFacts::Item& item) {
        add(Code::kRuleForbiddenItem, name, "forbidden", item.at);
        return true;
      });
    }
    for (const RuleSet::Values& v : set.values) {
      each(v.name, [&](const MessageFacts::Item& item) {
        bool allowed = std::any_of(v.allowed.begin(), v.allowed.end(),
                                   [&](const ItemValue& a) { return compareItem(item, a) == 0; });
        if (!allowed) {
          add(Code::kRuleValue, v.name,
              "the value " + talmo::inQuotes(item.value) + " is not one of " + v.said, item.at);
        }
        return true;
      });
    }
    for (const RuleSet::Patterned& p : set.patterns) {
      bool searched = each(p.name, [&](const MessageFacts::Item& item) {
        bool found = false;
        if (!p.pattern->search(item.value, found, why)) return false;
        if (!found) {
          add(Code::kRulePattern, p.name,
              "the value " + talmo::inQuotes(item.value) + " does not match " +
                  talmo::inQuotes(p.pattern->text()),
              item.at);
        }
        return true;
      });
      if (!searched) return false;
    }
    for (const RuleSet::Range& r : set.ranges) {
      each(r.name, [&](const MessageFacts::Item& item) {
        int low = compareItem(item, r.low), high = compareItem(item, r.high);
        if (low != -2 && (low < 0 || high > 0)) {
          add(Code::kRuleRange, r.name,
              "the value " + talmo::inQuotes(item.value) + " is outside " + r.said, item.at);
        }
        return true;
      });
    }
    if (set.maxHeaderBytes && headerEnd > static_cast<uint64_t>(*set.maxHeaderBytes)) {
      add(Code::kRuleHeaderTooLong, "",
          "the header is " + std::to_string(headerEnd) + " bytes, longer than " +
              std::to_string(*set.maxHeaderBytes),
          static_cast<size_t>(*set.maxHeaderBytes));
    }
    for (size_t u = 0; u < set.unique.size(); ++u) {
      each(set.unique[u], [&](const MessageFacts::Item& item) {
        // Compared as the name's kind compares: 000123 and 123 are one
        // control number.
        std::string value = kindOfItems(item.name) == ItemValue::kText
                                ? std::string(item.value)
                                : showValue(tessplug::valueOf(item.element));
        applied.unique.push_back({firstKey + static_cast<uint32_t>(u), std::move(value), item.at});
        return true;
      });
    }
  }
  if (requirePartner_ && applied.governedBy.empty()) {
    applied.findings.push_back(
        {Code::kRuleNoPartner, "", "no rule set governs the message", 0, ""});
  }
  return true;
}

std::vector<std::string> findingCodes(const tessplug::ParserClass& parserClass, Message& message,
                                      const Rules& rules, const std::string& file) {
  std::vector<std::string> codes = findingCodes(parserClass, message);
  MessageFacts facts(file, message, [&] { return findingCodes(parserClass, message); });
  Rules::Applied applied;
  std::string why;
  // A pattern past its bound is said by the work that follows.
  rules.apply(facts, applied, why);
  for (const Finding& f : applied.findings) codes.push_back(codeName(f.code));
  return codes;
}

// ---- Duplicates ----

namespace {

void putNumber(std::string& to, uint64_t n) {
  do {
    unsigned char b = n & 0x7F;
    n >>= 7;
    to += static_cast<char>(n ? b | 0x80 : b);
  } while (n);
}

uint64_t getNumber(std::string_view from, size_t& at) {
  uint64_t n = 0;
  for (int shift = 0; at < from.size(); shift += 7) {
    unsigned char b = static_cast<unsigned char>(from[at++]);
    n |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  return n;
}

// FNV-1a over the key and the value: spread enough for a table whose
// slots also keep a check of it.
uint64_t hashOf(uint32_t key, std::string_view value) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](unsigned char b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>(key >> (8 * i)));
  for (char c : value) mix(static_cast<unsigned char>(c));
  return h ^ (h >> 29);
}

// A slot: the hash's top 24 bits as a check, and the place of the value's
// record plus one (0: empty) in the low 40 bits.
const int kPlaceBits = 40;
const uint64_t kPlaceMask = (uint64_t(1) << kPlaceBits) - 1;
// A path written whole every so many messages, so that reading one back
// decodes at most that many.
const uint64_t kRestartEvery = 32;

}  // namespace

Duplicates::Duplicates() : slots_(1024, 0) {}
Duplicates::~Duplicates() = default;

size_t Duplicates::bytes() const {
  return slots_.capacity() * sizeof(uint64_t) + values_.capacity() + paths_.capacity() +
         restarts_.capacity() * sizeof(uint64_t);
}

bool Duplicates::find(uint32_t key, std::string_view value, uint64_t hash, First& first) const {
  const uint64_t mask = slots_.size() - 1;
  for (uint64_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = slots_[i];
    if (slot == 0) return false;
    if ((slot >> kPlaceBits) != (hash >> kPlaceBits)) continue;
    // A record: key, message, offset, the value's length, its bytes.
    size_t at = static_cast<size_t>((slot & kPlaceMask) - 1);
    if (getNumber(values_, at) != key) continue;
    uint64_t message = getNumber(values_, at), offset = getNumber(values_, at);
    uint64_t length = getNumber(values_, at);
    if (std::string_view(values_).substr(at, length) != value) continue;
    first = {message, offset};
    return true;
  }
}

void Duplicates::insert(uint32_t key, std::string_view value, uint64_t hash, First first) {
  if ((used_ + 1) * 10 > slots_.size() * 7) {
    // Grown before it is too full for short probes; each record is placed
    // again by its hash, read back from its bytes.
    std::vector<uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const uint64_t mask = slots_.size() - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t at = static_cast<size_t>((slot & kPlaceMask) - 1);
      uint32_t k = static_cast<uint32_t>(getNumber(values_, at));
      getNumber(values_, at), getNumber(values_, at);
      uint64_t length = getNumber(values_, at);
      uint64_t h = hashOf(k, std::string_view(values_).substr(at, length));
      uint64_t i = h & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  const uint64_t mask = slots_.size() - 1;
  uint64_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = (hash >> kPlaceBits << kPlaceBits) | (values_.size() + 1);
  putNumber(values_, key);
  putNumber(values_, first.message);
  putNumber(values_, first.at);
  putNumber(values_, value.size());
  values_.append(value);
  ++used_;
}

uint64_t Duplicates::addPath(const std::string& path) {
  // What this path adds to the one before it (a walk's paths share most of
  // their folders), with the whole path every kRestartEvery messages.
  size_t shared = 0;
  if (messages_ % kRestartEvery == 0) {
    restarts_.push_back(paths_.size());
  } else {
    size_t most = std::min(path.size(), lastPath_.size());
    while (shared < most && path[shared] == lastPath_[shared]) ++shared;
  }
  putNumber(paths_, shared);
  putNumber(paths_, path.size() - shared);
  paths_.append(path, shared, std::string::npos);
  lastPath_ = path;
  return messages_++;
}

std::string Duplicates::pathOf(uint64_t message) const {
  size_t at = static_cast<size_t>(restarts_[message / kRestartEvery]);
  std::string path;
  for (uint64_t m = message / kRestartEvery * kRestartEvery; m <= message; ++m) {
    uint64_t shared = getNumber(paths_, at), added = getNumber(paths_, at);
    path.resize(static_cast<size_t>(shared));
    path.append(paths_, at, static_cast<size_t>(added));
    at += static_cast<size_t>(added);
  }
  return path;
}

void Duplicates::check(const Rules& rules, const std::string& path,
                       const std::vector<UniqueValue>& values, std::vector<Finding>& findings) {
  std::optional<uint64_t> self;
  for (const UniqueValue& v : values) {
    uint64_t hash = hashOf(v.key, v.value);
    First first{};
    if (find(v.key, v.value, hash, first)) {
      if (self && first.message == *self) continue;
      const std::string original = pathOf(first.message);
      findings.emplace_back(Code::kRuleDuplicate, rules.uniqueName(v.key),
                            "the value " + talmo::inQuotes(v.value) + " is also in " +
                                talmo::inQuotes(original) + " at byte " + std::to_string(first.at),
                            v.at, rules.uniqueSet(v.key));
      findings.back().originalFile = original;
      findings.back().originalOffset = static_cast<size_t>(first.at);
      continue;
    }
    if (!self) self = addPath(path);
    insert(v.key, v.value, hash, {*self, v.at});
  }
}

}  // namespace talmo
