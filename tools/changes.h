// What writing a tree would change: each item whose written form is not
// what it was given, for write and make, which refuse to change a value in
// silence. An item was given as bytes (a message's name and value as sent,
// or the text of --set) or as a value (make's JSON); it is changed when
//   - its name or character value is written with other bytes,
//   - an integer reads back as another number (one outside the plug-in's
//     32 bits is read as the limit),
//   - a date or time reads back as another (a negative part, a year outside
//     2000 to 2099, a fraction of a second),
//   - its value cannot be written at all (a timestamp, binary bytes, a type
//     the plug-in does not know: it writes a placeholder),
//   - or the item would not read back as one item.
// Integers in other forms (leading zeros, "+", blanks) and booleans, reals
// and decimals written as their text are the same values.
#ifndef TALMO_TOOLS_CHANGES_H
#define TALMO_TOOLS_CHANGES_H

#include <string>
#include <vector>

#include "check_rules.h"
#include "message.h"

namespace talmo {

// How an item of the tree was given: the bytes of its name and, where it
// was given as text, of its value; empty value for one given as a value.
struct GivenItem {
  std::string name;
  std::string value;
  bool asText = false;
};

// The changes a write of header (the text the plug-in wrote for the
// message's tree) would make, one finding an item, in order; and the items
// written as given that this build's plug-in reads back otherwise (the
// Windows build reads each byte as a character), which are only said.
struct Changes {
  std::vector<Finding> made;
  std::vector<Finding> readBackOtherwise;
};
Changes changesOf(const tessplug::ParserClass& parserClass, const Message& message,
                  const std::vector<GivenItem>& given, const std::string& header);

// Says the changes: as errors and false, unless force (then as warnings,
// and true); what reads back otherwise as warnings. what names the input.
bool refuseChanges(const std::string& what, const Changes& changes, bool force);

}  // namespace talmo

#endif
