// Partner rules: what a site agreed with each partner, read from TOML files
// (--rules) before any message, and applied to each message as findings
// with the same codes, offsets and records as check's. Duplicates are found
// across the whole run in the walk's order, whatever the number of threads.
//
//   require_partner = true              a message no rule set governs is a
//                                        finding (rule-no-partner)
//   [[partner]]                         a rule set, as many as needed
//   name = "ACME"                       its name, in each of its findings
//   where = "SENDER == ACME"            the messages it governs, in --where's
//                                        grammar (every message without it)
//   require = ["CONTROLNUM", "DATE"]    items each governed message has
//   forbid = ["COMMENT"]                items none has
//   values.CLASS = ["NEXT", "BLOB"]     the values every item of that name
//                                        may have
//   patterns.UNIQUEID = '^[0-9a-f]+$'   a regular expression every value of
//                                        that name holds (searched)
//   ranges.CONTROLNUM = [1, 999999999]  the least and the most a value may
//   ranges.DATE = ["2020-01-01", "2030-12-31"]   be, both included
//   unique = ["CONTROLNUM"]             no two governed messages share a value
//   max_header_bytes = 512              the longest header, ";" included
//
// Values compare as --where compares them: integer fields as numbers (give
// TOML integers), DATE and TIME as dates and times (give strings in the
// forms write --set takes), every other name as the bytes sent (give
// strings). Every key is checked; none names another file.
#ifndef TALMO_TOOLS_RULES_H
#define TALMO_TOOLS_RULES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_rules.h"
#include "filter.h"

namespace talmo {

struct RuleSet;

// The keys of a rule file, with examples, for the help.
std::string rulesHelp();

// A value of a message that a rule set wants unique: which rule set and
// name (key), the value as it compares, and where the item stands.
struct UniqueValue {
  uint32_t key = 0;
  std::string value;
  size_t at = 0;
};

class Rules {
 public:
  Rules();
  ~Rules();
  Rules(Rules&&) noexcept;
  Rules& operator=(Rules&&) noexcept;

  // Reads a rule file and adds its rule sets; false, with the file, line
  // and column and what is wrong said, when it does not read.
  bool read(const std::string& file);
  // The same from text (file names it in errors): for the fuzzer.
  bool readText(std::string_view text, const std::string& file);
  bool empty() const { return sets_.empty() && !requirePartner_; }
  bool wantsUnique() const;
  size_t size() const { return sets_.size(); }
  const std::string& nameOf(size_t set) const;

  // The findings of the rules on one message (but duplicates, found in
  // order by Duplicates), the rule sets that govern it, and the values it
  // gives that must be unique. False with why when a regular expression
  // passed the library's bound.
  struct Applied {
    std::vector<Finding> findings;
    std::vector<size_t> governedBy;
    std::vector<UniqueValue> unique;
  };
  bool apply(const MessageFacts& facts, Applied& applied, std::string& why) const;
  // What a unique value is called in a finding: its rule set and name.
  const std::string& uniqueSet(uint32_t key) const;
  const std::string& uniqueName(uint32_t key) const;

 private:
  std::vector<std::unique_ptr<RuleSet>> sets_;
  std::vector<std::pair<size_t, std::string>> uniqueKeys_;  // (set, name)
  bool requirePartner_ = false;
  std::vector<std::string> files_;  // the rule files read, to refuse one twice
};

// The codes of a message's findings, check's and the rules' but
// duplicates (which are known only in the walk's order): what --where's
// @warning tests when rules are given. The message keeps a tree of the same
// items.
std::vector<std::string> findingCodes(const tessplug::ParserClass& parserClass, Message& message,
                                      const Rules& rules, const std::string& file);

// The values seen so far that must be unique, each with the first message
// that had it, kept compactly (about 45 bytes a message with one unique
// value, measured on ten million): a flat table of 8-byte slots into one
// block of the values, and each message's path once, written as what it
// adds to the path before it. Used by the one thread that writes, in the
// walk's order.
class Duplicates {
 public:
  Duplicates();
  ~Duplicates();
  // The findings for a message's unique values that an earlier message had
  // (one message repeating a value is not a duplicate).
  void check(const Rules& rules, const std::string& path, const std::vector<UniqueValue>& values,
             std::vector<Finding>& findings);
  // The bytes it holds, for the figures.
  size_t bytes() const;

 private:
  struct First {
    uint64_t message;
    uint64_t at;
  };
  bool find(uint32_t key, std::string_view value, uint64_t hash, First& first) const;
  void insert(uint32_t key, std::string_view value, uint64_t hash, First first);
  uint64_t addPath(const std::string& path);
  std::string pathOf(uint64_t message) const;

  std::vector<uint64_t> slots_;
  size_t used_ = 0;
  std::string values_;
  std::string paths_;
  std::vector<uint64_t> restarts_;
  std::string lastPath_;
  uint64_t messages_ = 0;
};

}  // namespace talmo

#endif
