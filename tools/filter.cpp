// The --where filter (see filter.h): a lexer over the expression's bytes, a
// reader that builds a small tree of and, or, not and tests, and the tests
// evaluated against a message's facts.
#include "filter.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "talmo/fields.h"

namespace talmo {

// ---- The facts of a message ----

MessageFacts::MessageFacts(const std::string& path, const Message& message, Findings findings)
    : path_(path), message_(message), findingsOf_(std::move(findings)) {}

// Builds the list once and caches it; `findings()` clears the cache, so the next call pairs the
// elements again against the tree as it is then.
const std::vector<MessageFacts::Item>& MessageFacts::items() const {
  if (itemsMade_) return items_;
  // The flag is set before building, so a call made after this one returns `items_` as it stands,
  // without a second scan.
  itemsMade_ = true;
  // The plug-in makes one element an item, in order, by the syntax the
  // scanner follows: the two walk in step.
  ItemScanner scan(message_.bytes);
  std::vector<tessplug::Element*> elements = message_.items();
  items_.reserve(elements.size());
  for (const tessplug::Element* e : elements) {
    RawItem raw;
    // The scanner running dry before the elements ends the list, so it is never longer than the
    // shorter of the two walks.
    if (!scan.next(raw)) break;
    // Each item keeps the scanner's name and raw value text, the plug-in element that holds its
    // parsed value, and where its name begins in the bytes.
    items_.push_back({raw.name, raw.value, e, raw.nameAt});
  }
  return items_;
}

// The findings are computed at most once per `MessageFacts`, through the callback given at
// construction; with no callback they stay empty.
const std::vector<std::string>& MessageFacts::findings() const {
  if (!findingsMade_) {
    findingsMade_ = true;
    if (findingsOf_) findings_ = findingsOf_();
    // A check on the way may have read the tree anew: the items point
    // into the tree as it was.
    items_.clear();
    itemsMade_ = false;
  }
  return findings_;
}

// ---- Values and patterns ----

ItemValue::Kind kindOfItems(std::string_view name) {
  // Only a field whose type is integer, date or time compares as that kind; any other name,
  // including every ordinary item name, compares as text.
  switch (fieldType(name)) {
    case valueTypeInteger:
      return ItemValue::kInteger;
    case valueTypeDate:
      return ItemValue::kDate;
    case valueTypeTime:
      return ItemValue::kTime;
    default:
      return ItemValue::kText;
  }
}

// Resets `value`, then reads `text` as `kind`. It returns an empty string on success, or a
// sentence beginning with `shownName` that says why the text is not of that kind.
std::string readItemValue(ItemValue::Kind kind, const std::string& shownName, std::string_view text,
                          ItemValue& value) {
  value = ItemValue();
  value.kind = kind;
  switch (kind) {
    case ItemValue::kText:
      value.text = std::string(text);
      return {};
    case ItemValue::kInteger: {
      // One leading '+' is stepped over before `std::from_chars`, which does not take it: "+42"
      // reads as 42, while "-5" is read by `from_chars` itself.
      const char* first = text.data() + (!text.empty() && text[0] == '+');
      const char* last = text.data() + text.size();
      auto [end, ec] = std::from_chars(first, last, value.number);
      if (ec == std::errc::result_out_of_range) {
        return shownName + " compares as a number: " + std::string(text) +
               " is out of the 64-bit range";
      }
      // Rejects trailing bytes ("12a"), an empty text, and a lone "+", where `first` equals `last`
      // after the sign is skipped.
      if (ec != std::errc() || end != last || first == last) {
        return shownName + " compares as a number: expected a whole number";
      }
      return {};
    }
    case ItemValue::kDate: {
      CciDate d;
      if (std::string why = dateFromText(text, d); !why.empty()) {
        return shownName + " compares as a date: " + inQuotes(text) + " " + why;
      }
      value.date = {d.year, d.month, d.day};
      return {};
    }
    case ItemValue::kTime: {
      CciTime t;
      if (std::string why = timeFromText(text, t); !why.empty()) {
        return shownName + " compares as a time: " + inQuotes(text) + " " + why;
      }
      value.time = {t.hour, t.minute, t.seconds};
      return {};
    }
  }
  // Reached only when `kind` is none of the four handled kinds.
  return "unknown kind";
}

namespace {

template <class T>
int threeWay(const T& a, const T& b) {
  // Uses only `operator<`, so it serves numbers and tuples alike: -1, 1 or 0.
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// Text compares the item's raw bytes. A number, date or time compares the element's parsed value,
// but only when the element's type matches the value's kind; otherwise the result is -2, meaning
// not comparable.
int compareItem(const MessageFacts::Item& item, const ItemValue& value) {
  if (value.kind == ItemValue::kText) {
    int c = item.value.compare(value.text);
    // Folds `std::string::compare`'s sign into -1, 0 or 1, since `c > 0` is 1 or 0.
    return c < 0 ? -1 : c > 0;
  }
  const tessplug::Value& v = tessplug::valueOf(item.element);
  if (value.kind == ItemValue::kInteger && v.type == valueTypeInteger) {
    return threeWay(v.integer, value.number);
  }
  if (value.kind == ItemValue::kDate && v.type == valueTypeDate) {
    // The tuples compare field by field from the year down. With equal years and months 5 against
    // 4, the answer is 1 and the day is never looked at.
    return threeWay(std::make_tuple(v.date.year, v.date.month, v.date.day), value.date);
  }
  if (value.kind == ItemValue::kTime && v.type == valueTypeTime) {
    return threeWay(std::make_tuple(v.time.hour, v.time.minute, v.time.seconds), value.time);
  }
  return -2;
}

struct Pattern::Compiled {
  boost::regex regex;
};

Pattern::~Pattern() = default;

// Compiles with Perl syntax. On failure it returns null, with `at` set to the library's position
// in the pattern's bytes and `why` set to its message.
std::shared_ptr<const Pattern> Pattern::compile(std::string_view text, std::string& why,
                                                size_t& at) {
  std::shared_ptr<Pattern> pattern(new Pattern());
  pattern->text_ = std::string(text);
  try {
    pattern->compiled_ = std::make_unique<Compiled>(
        Compiled{boost::regex(text.begin(), text.end(), boost::regex::perl)});
  } catch (const boost::regex_error& e) {
    // A negative position from the library becomes 0, so `at` is always a valid offset.
    at = static_cast<size_t>(std::max<std::ptrdiff_t>(e.position(), 0));
    // The library's sentence, without its repetition of the pattern.
    why = e.what();
    // Keeps the text before the first period followed by two spaces; with none, `find` gives
    // `npos` and the whole message is kept.
    why = why.substr(0, why.find(".  "));
    return nullptr;
  }
  return pattern;
}

// Returns false only when the library throws, such as when a match runs past its complexity bound;
// `found` is then left as it was. `match_any` lets the search stop at the first match.
bool Pattern::search(std::string_view bytes, bool& found, std::string& why) const {
  try {
    found = boost::regex_search(bytes.begin(), bytes.end(), compiled_->regex,
                                boost::match_default | boost::match_any);
    return true;
  } catch (const std::runtime_error&) {
    why = "matching the regular expression " + inQuotes(text_) +
          " passed the bound of the regular expression library";
    return false;
  }
}

// ---- Names that are not items ----

namespace {

// Each enumerator is an index into `specialNames()`, whose entries must stay in this order.
enum Special { kClass, kPath, kHeaderBytes, kBodyBytes, kClosed, kWarning };

}  // namespace

// The vector is built on the first call and shared by every later one.
const std::vector<SpecialName>& specialNames() {
  // In the order of Special.
  static const std::vector<SpecialName> kNames = {
      {"@class", "the class the body is routed to: the last CLASS value, or none"},
      {"@path", "the message's file, as talmo names it"},
      {"@header_bytes", "the header's size in bytes, \";\" included"},
      {"@body_bytes", "the body's size in bytes"},
      {"@closed", "true when the header ends with \";\", else false"},
      {"@warning", "the code of a finding of check (and of --rules); alone: any finding"},
  };
  return kNames;
}

namespace {

// Joins the names for error messages: "@class, @path, @header_bytes, @body_bytes, @closed and
// @warning".
std::string specialList() {
  std::string list;
  const auto& names = specialNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // The separator before the last name is " and ", before any other it is ", ".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i].name;
  }
  return list;
}

// ---- Lexer ----

struct Token {
  // A default token is `kEnd`, which is what `next` yields once only blanks remain.
  enum Kind { kEnd, kWord, kQuoted, kOperator, kOpen, kClose } kind = kEnd;
  size_t at = 0;             // where it begins in the text
  size_t end = 0;            // and where it ends
  std::string bytes;         // a word, the contents of a quote, an operator
  // Lets an error found inside the unescaped bytes, such as a regular expression's stop, be shown
  // at its place in the expression; an escape maps to its backslash.
  std::vector<size_t> from;  // a quote's: where each of its bytes was written
};

// Bytes from 0x80 up count as word bytes, so a UTF-8 name needs no quotes.
bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-_.:/@", c) != nullptr || c >= 0x80;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns -1 for a byte that is not a hex digit, which the escape reader tests for.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The order must match `kOps` in `opOf`, which picks the `Op` by index in this array.
const char* const kOperators[] = {"==", "!=", "<", "<=", ">", ">=", "~", "!~"};
const char kOperatorList[] = "==, !=, <, <=, >, >=, ~ or !~";

// Reads tokens one at a time from `text_`, with `at_` the offset of the next unread byte.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // `t.end` is taken after the read, so on an error it holds where scanning stopped.
  bool next(Token& t, ExpressionError& error) {
    bool read = nextToken(t, error);
    t.end = at_;
    return read;
  }

 private:
  // At the end of the text the token is `kEnd`, with `at` equal to the text's size.
  bool nextToken(Token& t, ExpressionError& error) {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    t = Token();
    t.at = at_;
    if (at_ >= text_.size()) return true;
    char c = text_[at_];
    if (c == '(' || c == ')') {
      t.kind = c == '(' ? Token::kOpen : Token::kClose;
      t.bytes = std::string(1, c);
      ++at_;
      return true;
    }
    if (c == '\'' || c == '"') return inQuotes(t, error);
    // The operator bytes are taken greedily, then checked as a whole: "<=" is accepted, while
    // "=<", "=" and a lone "!" are refused.
    if (std::strchr("=!<>~", c)) {
      size_t end = at_;
      while (end < text_.size() && std::strchr("=!<>~", text_[end])) ++end;
      t.kind = Token::kOperator;
      t.bytes = std::string(text_.substr(at_, end - at_));
      if (std::find(std::begin(kOperators), std::end(kOperators), t.bytes) ==
          std::end(kOperators)) {
        error = {at_,
                 "unknown operator \"" + t.bytes + "\" (the operators are " + kOperatorList + ")"};
        return false;
      }
      // `at_` moves only on success, so the error reported above points to the operator's first
      // byte.
      at_ = end;
      return true;
    }
    if (isWordByte(static_cast<unsigned char>(c))) {
      size_t end = at_;
      while (end < text_.size() && isWordByte(static_cast<unsigned char>(text_[end]))) ++end;
      t.kind = Token::kWord;
      t.bytes = std::string(text_.substr(at_, end - at_));
      at_ = end;
      return true;
    }
    std::string said(1, c);
    // A doubled "&&" or "||" is echoed whole, so the hint matches what was written.
    if ((c == '&' || c == '|') && at_ + 1 < text_.size() && text_[at_ + 1] == c) said += c;
    std::string hint = c == '&'   ? " (write \"and\")"
                       : c == '|' ? " (write \"or\")"
                                  : " (quote a value that holds it)";
    error = {at_, "unexpected \"" + said + "\"" + hint};
    return false;
  }

  // Either quote opens a string that only the same quote closes, so the other quote needs no
  // escape inside it. An unclosed quote is reported at its opening.
  bool inQuotes(Token& t, ExpressionError& error) {
    const char quote = text_[at_];
    t.kind = Token::kQuoted;
    size_t i = at_ + 1;
    for (;;) {
      if (i >= text_.size()) {
        error = {at_, std::string("the quote ") + quote + " is not closed"};
        return false;
      }
      char c = text_[i];
      if (c == quote) break;
      if (c != '\\') {
        t.bytes += c;
        t.from.push_back(i++);
        continue;
      }
      size_t escape = i;
      // A backslash that is the last byte gets `e = '\0'`, which matches no known escape below.
      char e = i + 1 < text_.size() ? text_[i + 1] : '\0';
      const char* plain = std::strchr("\\'\"nrt", e);
      // The `e != '\0'` test is needed because `std::strchr` finds the terminator when asked for
      // '\0'.
      if (e != '\0' && plain) {
        static const char kMeant[] = "\\'\"\n\r\t";
        // `kMeant` runs parallel to the letters: 'n' sits at index 3 there, so it gives the
        // newline at index 3 here.
        t.bytes += kMeant[plain - "\\'\"nrt"];
        i += 2;
      } else if (e == 'x' && i + 3 < text_.size() && hexDigit(text_[i + 2]) >= 0 &&
                 hexDigit(text_[i + 3]) >= 0) {
        // "\x2f" gives 2*16+15 = 47; the condition above ensures both digit bytes exist before
        // they are read.
        t.bytes += static_cast<char>(hexDigit(text_[i + 2]) * 16 + hexDigit(text_[i + 3]));
        i += 4;
      } else {
        error = {escape,
                 "unknown escape (the escapes are \\\\, \\', \\\", \\n, \\r, \\t and "
                 "\\x followed by two hex digits)"};
        return false;
      }
      // The one byte an escape yields is placed at its backslash in `from`.
      t.from.push_back(escape);
    }
    // `at_` moves past the closing quote.
    at_ = i + 1;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Only an unquoted word can be a keyword, so a quoted 'and' is read as a name.
bool isKeyword(const Token& t, const char* word) {
  return t.kind == Token::kWord && t.bytes == word;
}

// ---- Tests ----

enum class Op { kHas, kEq, kNe, kLt, kLe, kGt, kGe, kMatch, kNoMatch };

// The text must be one of `kOperators`, which the lexer has ensured; its index in that array
// selects the `Op` at the same index in `kOps`.
Op opOf(std::string_view text) {
  static const Op kOps[] = {Op::kEq, Op::kNe, Op::kLt,    Op::kLe,
                            Op::kGt, Op::kGe, Op::kMatch, Op::kNoMatch};
  return kOps[std::find(std::begin(kOperators), std::end(kOperators), text) -
              std::begin(kOperators)];
}

// Whether a three-way comparison's answer satisfies the operator.
bool holds(int compared, Op op) {
  // `kHas`, `kMatch` and `kNoMatch` give false here; callers decide those before a three-way
  // answer is asked for.
  switch (op) {
    case Op::kEq:
      return compared == 0;
    case Op::kNe:
      return compared != 0;
    case Op::kLt:
      return compared < 0;
    case Op::kLe:
      return compared <= 0;
    case Op::kGt:
      return compared > 0;
    case Op::kGe:
      return compared >= 0;
    default:
      return false;
  }
}

}  // namespace

// `special` is an index into `specialNames()`, or -1 for an item named by `name`. `op` stays
// `kHas` for a name standing alone, `truth` holds @closed's value, and `pattern` is set only for ~
// and !~.
struct Filter::Test {
  int special = -1;
  std::string name;  // an item's
  Op op = Op::kHas;
  ItemValue value;  // what it is compared with
  bool truth = false;
  std::shared_ptr<const Pattern> pattern;
};

// Nodes live in one flat vector and name their children by index; `test` indexes the tests vector.
struct Filter::Node {
  enum Kind { kOr, kAnd, kNot, kTest } kind;
  std::vector<size_t> children;  // of or and and; not's one
  size_t test = 0;
};

namespace {

// Deep enough for any expression a person writes; shallow enough for the
// stack of the reader and the evaluator.
const int kDeepest = 200;

// A recursive descent with one token of lookahead in `token_`. Precedence runs from or, through
// and, to not and parentheses, down to tests. Each node is appended after its operands, so
// children come before parents and the root is the last node.
class Reader {
 public:
  Reader(std::string_view text, const std::vector<std::string>& codes,
         std::vector<Filter::Node>& nodes, std::vector<Filter::Test>& tests,
         std::vector<std::string>& notes)
      : lexer_(text), codes_(codes), nodes_(nodes), tests_(tests), notes_(notes) {}

  // Reads the first token, then one or-expression; anything other than the end left after it is an
  // error.
  bool read(ExpressionError& error) {
    if (!advance(error)) return false;
    size_t root;
    if (!orExpression(0, root, error)) return false;
    if (token_.kind == Token::kEnd) return true;
    if (token_.kind == Token::kClose) {
      error = {token_.at, "unexpected \")\": no \"(\" is open"};
    } else {
      // After a name standing alone an operator could also have followed, so the message lists the
      // operators too.
      error = {token_.at, afterTest_ ? "expected an operator (" + std::string(kOperatorList) +
                                           "), \"and\", \"or\" or the end"
                                     : "expected \"and\", \"or\" or the end"};
    }
    return false;
  }

  bool findings() const { return findings_; }

 private:
  bool advance(ExpressionError& error) { return lexer_.next(token_, error); }

  // Returns the new node's index, which its parent stores as a child.
  size_t add(Filter::Node node) {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
  }

  // or and and: a run of operands under one node, so that a long chain
  // makes a wide tree, not a deep one.
  bool orExpression(int depth, size_t& node, ExpressionError& error) {
    // The top level of the grammar: or-chains of and-chains.
    return chain(depth, "or", Filter::Node::kOr, node, error);
  }

  // Serves both levels: or's operands are and-chains, and's are not-expressions, so "a or b and c"
  // becomes or[a, and[b, c]]. A chain of one operand is returned without a node of its own.
  bool chain(int depth, const char* word, Filter::Node::Kind kind, size_t& node,
             ExpressionError& error) {
    // One empty slot for the first operand, filled before the keyword loop.
    std::vector<size_t> operands(1);
    bool ok = kind == Filter::Node::kOr
                  ? chain(depth, "and", Filter::Node::kAnd, operands[0], error)
                  : notExpression(depth, operands[0], error);
    if (!ok) return false;
    while (isKeyword(token_, word)) {
      if (!advance(error)) return false;
      operands.emplace_back();
      ok = kind == Filter::Node::kOr
               ? chain(depth, "and", Filter::Node::kAnd, operands.back(), error)
               : notExpression(depth, operands.back(), error);
      if (!ok) return false;
    }
    // The chain's node is added after all its operands, so its index is larger than theirs.
    node = operands.size() == 1 ? operands[0] : add({kind, std::move(operands), 0});
    return true;
  }

  // `depth` grows only through not and parentheses; a long and/or chain stays at the same depth.
  bool notExpression(int depth, size_t& node, ExpressionError& error) {
    // Bounds the reader's recursion and, through the tree's depth, the evaluator's.
    if (depth >= kDeepest) {
      error = {token_.at, "nested too deep (at most " + std::to_string(kDeepest) +
                              " levels of not and (...))"};
      return false;
    }
    if (isKeyword(token_, "not")) {
      if (!advance(error)) return false;
      size_t operand;
      if (!notExpression(depth + 1, operand, error)) return false;
      // "not not a" yields two not nodes over the test.
      node = add({Filter::Node::kNot, {operand}, 0});
      return true;
    }
    if (token_.kind == Token::kOpen) {
      size_t open = token_.at;
      // Inside parentheses the grammar restarts at or, one level deeper.
      if (!advance(error) || !orExpression(depth + 1, node, error)) return false;
      if (token_.kind != Token::kClose) {
        // The column is 1-based: an opening parenthesis at offset 4 is reported as column 5.
        error = {token_.at,
                 "expected \")\" to close the \"(\" at column " + std::to_string(open + 1)};
        return false;
      }
      // After ")" an operator cannot follow, so the end-of-input message must not offer one.
      afterTest_ = false;
      return advance(error);
    }
    return test(node, error);
  }

  // A name, then either an operator and a value, or nothing, which tests that the name is present.
  bool test(size_t& node, ExpressionError& error) {
    // Unquoted "and", "or" and "not" cannot be names; quoting them makes them item names.
    bool word = token_.kind == Token::kWord && !isKeyword(token_, "and") &&
                !isKeyword(token_, "or") && !isKeyword(token_, "not");
    if (!word && token_.kind != Token::kQuoted) {
      error = {token_.at, token_.kind == Token::kEnd
                              ? "expected a name, \"not\" or \"(\" at the end"
                              : "expected a name, \"not\" or \"(\""};
      return false;
    }
    Filter::Test t;
    const size_t nameAt = token_.at;
    // Only an unquoted word beginning with '@' is a special name; a quoted "@x" names an item.
    if (word && token_.bytes[0] == '@') {
      const auto& names = specialNames();
      auto found = std::find_if(names.begin(), names.end(),
                                [&](const SpecialName& s) { return token_.bytes == s.name; });
      if (found == names.end()) {
        error = {nameAt, "unknown name \"" + token_.bytes +
                             "\": the names that are not items are " + specialList() +
                             " (quote an item's name that begins with \"@\")"};
        return false;
      }
      t.special = static_cast<int>(found - names.begin());
    } else {
      t.name = token_.bytes;
      noteCase(t.name);
    }
    if (!advance(error)) return false;
    if (token_.kind != Token::kOperator) {
      // Only @closed and @warning may stand alone; "@path" by itself is an error reported at the
      // name.
      if (t.special >= 0 && t.special != kClosed && t.special != kWarning) {
        error = {nameAt, std::string(specialNames()[t.special].name) + " needs a comparison (" +
                             kOperatorList + ")"};
        return false;
      }
      // Records whether any test reads @warning, so the caller computes findings only when some
      // test needs them.
      findings_ = findings_ || t.special == kWarning;
      tests_.push_back(std::move(t));
      node = add({Filter::Node::kTest, {}, tests_.size() - 1});
      afterTest_ = true;
      return true;
    }
    // A value error after this point leaves the test unstored, and `read` then fails as a whole.
    t.op = opOf(token_.bytes);
    // Copied because `advance` overwrites `token_` before the error message is built.
    const std::string op = token_.bytes;
    if (!advance(error)) return false;
    if (token_.kind != Token::kWord && token_.kind != Token::kQuoted) {
      error = {token_.at, "expected a value after \"" + op + "\""};
      return false;
    }
    if (!value(t, error)) return false;
    findings_ = findings_ || t.special == kWarning;
    tests_.push_back(std::move(t));
    node = add({Filter::Node::kTest, {}, tests_.size() - 1});
    afterTest_ = false;
    return advance(error);
  }

  // The value after the operator, read as the name's kind compares.
  bool value(Filter::Test& t, ExpressionError& error) {
    // `v` refers into `token_`, which stays unchanged until `test` advances after this returns.
    const std::string& v = token_.bytes;
    auto wrong = [&](std::string what) {
      error = {token_.at, std::move(what)};
      return false;
    };
    // Patterns apply to every name but @closed: @warning is matched against codes, and byte counts
    // against their decimal text.
    if (t.op == Op::kMatch || t.op == Op::kNoMatch) {
      if (t.special == kClosed) return wrong("@closed takes == or != with true or false");
      std::string why;
      size_t stopped = 0;
      t.pattern = Pattern::compile(v, why, stopped);
      if (!t.pattern) {
        // Where the library stopped in the pattern, as written in the
        // expression: past its last byte, the quote that ends it.
        size_t at = token_.end - (token_.kind == Token::kQuoted ? 1 : 0);
        // `stopped` counts unescaped bytes, so a quoted token maps it through `from`. An unquoted
        // word maps by offset instead: a word at offset 10 that stopped at byte 3 is reported at
        // offset 13.
        if (token_.kind == Token::kQuoted && stopped < token_.from.size()) {
          at = token_.from[stopped];
        } else if (token_.kind == Token::kWord && stopped < v.size()) {
          at = token_.at + stopped;
        }
        error = {at, "not a regular expression: " + why};
        return false;
      }
      return true;
    }
    switch (t.special) {
      case kClosed:
        // Only == and != with the bare words true or false are accepted.
        if ((t.op != Op::kEq && t.op != Op::kNe) || (v != "true" && v != "false")) {
          return wrong("@closed takes == or != with true or false");
        }
        t.truth = v == "true";
        return true;
      case kWarning:
        // Ordering operators are refused here; ~ and !~ were handled above.
        if (t.op != Op::kEq && t.op != Op::kNe) return wrong("@warning takes ==, !=, ~ or !~");
        // A duplicate is known only in the walk's order, after the filter
        // has taken the message.
        if (v == "rule-duplicate") {
          return wrong("@warning cannot test rule-duplicate, which is found after --where");
        }
        // `codes_` is the caller's list of known codes, and a code not in it is refused. A code
        // with the "rule-" prefix is given its own hint instead.
        if (std::find(codes_.begin(), codes_.end(), v) == codes_.end()) {
          // `rfind` from position 0 matches only at the start, so this is a starts-with test.
          if (v.rfind("rule-", 0) == 0) {
            return wrong("\"" + v + "\" comes only from partner rules, which need --rules");
          }
          return wrong("unknown warning code \"" + v + "\" (talmo check --help lists them)");
        }
        t.value.text = v;
        return true;
      case kHeaderBytes:
      case kBodyBytes:
        // Byte counts read as integers: "+10" is accepted, "1e3" is refused with a message naming
        // the special name.
        return why(readItemValue(ItemValue::kInteger, specialNames()[t.special].name, v, t.value),
                   error);
      case kClass:
      case kPath:
        // @class and @path compare as plain text.
        t.value.text = v;
        return true;
      default:
        // An item's value is read by its field's kind, with the name shown quoted in any error.
        return why(readItemValue(kindOfItems(t.name), inQuotes(t.name), v, t.value), error);
    }
  }

  // A name that is one of the sixteen fields but for its case is likely
  // meant as the field: said, though an item may be named so.
  void noteCase(const std::string& name) {
    // `fieldInOtherCase` returns the field's proper spelling, or empty when the name matches no
    // field in another case.
    if (std::string field = fieldInOtherCase(name); !field.empty()) {
      notes_.push_back(inQuotes(name) +
                       " is not one of the sixteen fields, which are named in "
                       "capitals (" +
                       field + ")");
    }
  }

  // Turns `readItemValue`'s message into an error at the current value token; returns true when
  // there is none.
  bool why(const std::string& wrong, ExpressionError& error) {
    if (!wrong.empty()) error = {token_.at, wrong};
    return wrong.empty();
  }

  Lexer lexer_;
  const std::vector<std::string>& codes_;
  std::vector<Filter::Node>& nodes_;
  std::vector<Filter::Test>& tests_;
  std::vector<std::string>& notes_;
  Token token_;
  bool findings_ = false;
  bool afterTest_ = false;  // the last thing read was a name alone
};

// Each value of a test's name, until one satisfies it: 1 yes, 0 no, -1 an
// error.
int anyValue(const Filter::Test& t, const MessageFacts& facts, std::string& why) {
  // Item tests try each item of the name in order and return the first nonzero answer. A message
  // without the name gives 0, so "x != 5" does not hold when no x is present.
  const Message& m = facts.message();
  // A bare name gives 1. A pattern gives 1 when whether it was found equals whether the operator
  // is ~. Anything else compares byte-wise through `holds`.
  auto text = [&](std::string_view v) -> int {
    if (t.op == Op::kHas) return 1;
    if (t.pattern) {
      bool found = false;
      if (!t.pattern->search(v, found, why)) return -1;
      return found == (t.op == Op::kMatch);
    }
    int c = v.compare(t.value.text);
    return holds(c < 0 ? -1 : c > 0, t.op);
  };
  switch (t.special) {
    case kClass:
      return text(m.nextParser);
    case kPath:
      return text(facts.path());
    case kHeaderBytes:
    case kBodyBytes: {
      // The sizes are compared as `long long` against the integer read from the expression.
      long long n =
          static_cast<long long>(t.special == kHeaderBytes ? m.header().size() : m.body().size());
      // With a pattern the count is matched as decimal text: a 120-byte header satisfies "~ '^1'".
      if (t.pattern) return text(std::to_string(n));
      return holds(n < t.value.number ? -1 : n > t.value.number, t.op);
    }
    case kClosed:
      // Alone, the test is the closed flag itself. Compared, equality gives 0: with the header
      // closed, "@closed != false" compares 1, so it holds.
      return t.op == Op::kHas ? m.closed : holds(m.closed == t.truth ? 0 : 1, t.op);
    case kWarning:
      // @warning alone holds when there is any finding.
      if (t.op == Op::kHas) return !facts.findings().empty();
      // Each code is tried in turn: "@warning == x" holds when some code is x, and "@warning != x"
      // holds when some code is not x.
      for (const std::string& code : facts.findings()) {
        if (int r = text(code); r != 0) return r;
      }
      return 0;
    default:
      break;
  }
  for (const MessageFacts::Item& item : facts.items()) {
    if (item.name != t.name) continue;
    int r = 0;
    // A bare name or a pattern uses the raw text. Otherwise the parsed value is used, and a value
    // that is not comparable (-2) leaves `r` at 0.
    if (t.op == Op::kHas || t.pattern) {
      r = text(item.value);
    } else if (int c = compareItem(item, t.value); c != -2) {
      r = holds(c, t.op);
    }
    if (r != 0) return r;
  }
  return 0;
}

// Recurses over node indexes and returns 1, 0 or -1 for an error; the reader's depth limit bounds
// the recursion.
int evaluate(const std::vector<Filter::Node>& nodes, const std::vector<Filter::Test>& tests,
             size_t at, const MessageFacts& facts, std::string& why) {
  const Filter::Node& node = nodes[at];
  switch (node.kind) {
    case Filter::Node::kTest:
      return anyValue(tests[node.test], facts, why);
    case Filter::Node::kNot: {
      int r = evaluate(nodes, tests, node.children[0], facts, why);
      // Not swaps 1 and 0 but passes an error through.
      return r < 0 ? r : !r;
    }
    case Filter::Node::kAnd:
    case Filter::Node::kOr: {
      // Or stops at the first child giving 1, and at the first giving 0; an error stops either.
      // Without a stop, or gives 0 and and gives 1.
      const int decides = node.kind == Filter::Node::kOr ? 1 : 0;
      for (size_t child : node.children) {
        int r = evaluate(nodes, tests, child, facts, why);
        if (r < 0 || r == decides) return r;
      }
      return !decides;
    }
  }
  return -1;
}

}  // namespace

Filter::~Filter() = default;

// The reader fills the new filter's vectors directly; on failure the partly filled filter is freed
// and null returned.
std::unique_ptr<Filter> Filter::read(std::string_view text,
                                     const std::vector<std::string>& knownCodes,
                                     ExpressionError& error) {
  std::unique_ptr<Filter> filter(new Filter());
  Reader reader(text, knownCodes, filter->nodes_, filter->tests_, filter->notes_);
  if (!reader.read(error)) return nullptr;
  filter->findings_ = reader.findings();
  return filter;
}

bool Filter::asksForFindings() const {
  return findings_;
}

Filter::Verdict Filter::matches(const MessageFacts& facts, std::string& why) const {
  // The root is the last node made.
  int r = evaluate(nodes_, tests_, nodes_.size() - 1, facts, why);
  // An error (-1) becomes `kError`; every successful read leaves at least one node, so
  // `nodes_.size() - 1` is a valid index.
  return r < 0 ? Verdict::kError : r ? Verdict::kYes : Verdict::kNo;
}

// Reads a single name by the lexer's rules: one word or quoted token, then the end. A special name
// is resolved as the reader does, and special stays -1 for an item.
bool readName(std::string_view text, ReadName& name, ExpressionError& error) {
  Lexer lexer(text);
  Token t, end;
  if (!lexer.next(t, error)) return false;
  if (t.kind != Token::kWord && t.kind != Token::kQuoted) {
    error = {t.at, "expected a name (a word, or quoted)"};
    return false;
  }
  if (!lexer.next(end, error)) return false;
  if (end.kind != Token::kEnd) {
    error = {end.at, "expected the end of the name (quote a name that holds other characters)"};
    return false;
  }
  name = ReadName{t.bytes, -1};
  if (t.kind == Token::kWord && t.bytes[0] == '@') {
    const auto& names = specialNames();
    auto found = std::find_if(names.begin(), names.end(),
                              [&](const SpecialName& s) { return t.bytes == s.name; });
    if (found == names.end()) {
      error = {t.at, "unknown name \"" + t.bytes + "\": the names that are not items are " +
                         specialList() + " (quote an item's name that begins with \"@\")"};
      return false;
    }
    name.special = static_cast<int>(found - names.begin());
  }
  return true;
}

// Special names give one value each, except @warning, which gives every finding and possibly none.
// An item name gives all its values in order, as written when `raw` is set, else as `showValue`
// shows the parsed value.
std::vector<std::string> valuesOf(const ReadName& name, const MessageFacts& facts, bool raw) {
  const Message& m = facts.message();
  switch (name.special) {
    case kClass:
      return {m.nextParser};
    case kPath:
      return {facts.path()};
    case kHeaderBytes:
      return {std::to_string(m.header().size())};
    case kBodyBytes:
      return {std::to_string(m.body().size())};
    case kClosed:
      return {m.closed ? "true" : "false"};
    case kWarning:
      return facts.findings();
    default:
      break;
  }
  std::vector<std::string> values;
  for (const MessageFacts::Item& item : facts.items()) {
    if (item.name != name.bytes) continue;
    values.push_back(raw ? std::string(item.value) : showValue(tessplug::valueOf(item.element)));
  }
  return values;
}

}  // namespace talmo
