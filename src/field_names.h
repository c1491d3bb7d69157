/*
 * The field table as the header reader looks names up in it: the sixteen
 * names as text with their value types, and a lookup that compares a name
 * with one field at most (the reader runs it once an item; sixteen 16-bit
 * string comparisons were a fifth of the parse's own cost).
 */
#ifndef TALMO_FIELD_NAMES_H
#define TALMO_FIELD_NAMES_H

#include <stdint.h>
#include <string.h>

#include "plugin/tessplug.h"
#include "talmo/fields.h"

/* The field table as text: the name constants hold exactly these texts
   (the entry point gives no factory otherwise), so a name equals a constant
   when it equals its text. */
struct FieldName {
  const char* text;
  unsigned length;
  int valueType;
};
#define TALMO_FIELD_TEXT(field, type) {#field, sizeof #field - 1, type},
constexpr FieldName kFieldNames[] = {TALMO_FIELDS(TALMO_FIELD_TEXT)};
#undef TALMO_FIELD_TEXT

constexpr unsigned kFieldCount = sizeof kFieldNames / sizeof kFieldNames[0];

constexpr unsigned longestFieldName() {
  unsigned longest = 0;
  for (const FieldName& f : kFieldNames) longest = f.length > longest ? f.length : longest;
  return longest;
}
constexpr unsigned kLongestFieldName = longestFieldName();

/* The fields by their length, first and last character: no two fields
   share all three, so a name is compared with one field at most. */
constexpr unsigned kFieldSlots = 64;
constexpr unsigned fieldSlot(unsigned length, unsigned first, unsigned last) {
  return (length * 13 + first * 5 + last) % kFieldSlots;
}
struct FieldSlots {
  unsigned char field[kFieldSlots]; /* the field's index + 1, or 0 */
  bool collides;
};
constexpr FieldSlots fieldSlots() {
  FieldSlots slots{};
  for (unsigned i = 0; i < kFieldCount; ++i) {
    const FieldName& f = kFieldNames[i];
    unsigned char& slot = slots.field[fieldSlot(f.length, static_cast<unsigned char>(f.text[0]),
                                                static_cast<unsigned char>(f.text[f.length - 1]))];
    slots.collides = slots.collides || slot != 0;
    slot = static_cast<unsigned char>(i + 1);
  }
  return slots;
}
constexpr FieldSlots kFieldSlotTable = fieldSlots();
static_assert(!kFieldSlotTable.collides, "choose another fieldSlot");

/* The field texts as units, zero-padded to whole 4-unit words, so that a
   name is compared with one a word at a time. */
constexpr unsigned kFieldUnits = (kLongestFieldName + 4) / 4 * 4;
struct FieldUnits {
  CciChar text[kFieldCount][kFieldUnits];
};
constexpr FieldUnits fieldUnits() {
  FieldUnits units{};
  for (unsigned i = 0; i < kFieldCount; ++i) {
    for (unsigned k = 0; k < kFieldNames[i].length; ++k) {
      units.text[i][k] = static_cast<unsigned char>(kFieldNames[i].text[k]);
    }
  }
  return units;
}
constexpr FieldUnits kFieldUnitTable = fieldUnits();

/* The field whose text is the first length units of name (1 to
   kLongestFieldName of them), or null: the one field of that length, first
   and last unit, compared a word at a time. */
inline const FieldName* fieldOfLength(const CciChar* name, unsigned length) {
  unsigned slot = kFieldSlotTable.field[fieldSlot(length, name[0] & 0x7F, name[length - 1] & 0x7F)];
  if (slot == 0 || kFieldNames[slot - 1].length != length) return nullptr;
  const CciChar* text = kFieldUnitTable.text[slot - 1];
  unsigned i = 0;
  for (; i + 4 <= length; i += 4) {
    uint64_t a, b;
    memcpy(&a, name + i, sizeof a);
    memcpy(&b, text + i, sizeof b);
    if (a != b) return nullptr;
  }
  for (; i < length; ++i) {
    if (name[i] != text[i]) return nullptr;
  }
  return &kFieldNames[slot - 1];
}

/* The field whose name this is, or null. Names are compared whole, case
   included; a unit beyond ASCII equals no field's. */
inline const FieldName* fieldNamed(const CciChar* name) {
  unsigned length = 0;
  while (length <= kLongestFieldName && name[length] != 0) ++length;
  if (length == 0 || length > kLongestFieldName) return nullptr;
  return fieldOfLength(name, length);
}

/* The same for a name made from a run of count bytes, which ends at unit
   count at the latest: a name that fills its count units is tried first
   without measuring it, since its last unit is known. A match there is
   exact (no field's text holds a zero unit); anything else is looked up as
   fieldNamed looks it up. */
__attribute__((always_inline)) inline const FieldName* fieldNamedFromRun(const CciChar* name,
                                                                         unsigned count) {
  if (count - 1 < kLongestFieldName && name[count - 1] != 0) {
    if (const FieldName* field = fieldOfLength(name, count)) return field;
  }
  return fieldNamed(name);
}

constexpr int fieldIndex(const char* text) {
  int index = 0;
  for (const FieldName& field : kFieldNames) {
    unsigned i = 0;
    while (text[i] != 0 && text[i] == field.text[i]) ++i;
    if (text[i] == field.text[i]) return index;
    ++index;
  }
  return -1;
}
/* The field whose value routes the message. */
static_assert(fieldIndex("CLASS") >= 0, "CLASS is a field");
constexpr const FieldName* kClassField = &kFieldNames[fieldIndex("CLASS")];

#endif
