/*
 * The TALMO header's names, in one place: the sixteen fields with the value
 * type the plug-in reads each as (in the order it searches them; any other
 * name is character text), and the names it registers with. The plug-in's
 * name constants and type table and talmo's knowledge of the fields are
 * made from these lists.
 *
 *   TALMO_FIELDS(X)             X(NAME, valueType), constant constNAME
 *   TALMO_REGISTRATION_NAMES(X) X(constant, "text")
 *   TALMO_CLASS_NAME_UNITS      the longest CLASS value the plug-in reports
 *   TALMO_VALUE_TYPES(X)        X(valueType, "name"): the host's value types
 *                               by the names talmo shows and reads them by
 */
#ifndef TALMO_FIELDS_H
#define TALMO_FIELDS_H

#include "plugin/tessplug.h"

#define TALMO_FIELDS(X)           \
  X(DATATYPE, valueTypeCharacter) \
  X(CLASS, valueTypeCharacter)    \
  X(CONTROLNUM, valueTypeInteger) \
  X(MSGNAME, valueTypeCharacter)  \
  X(MSGSEQNO, valueTypeCharacter) \
  X(RECLEN, valueTypeInteger)     \
  X(RECDLM, valueTypeCharacter)   \
  X(RECFM, valueTypeCharacter)    \
  X(SENDER, valueTypeCharacter)   \
  X(SENDQUAL, valueTypeCharacter) \
  X(RECEIVER, valueTypeCharacter) \
  X(RECVQUAL, valueTypeCharacter) \
  X(FROM, valueTypeCharacter)     \
  X(UNIQUEID, valueTypeCharacter) \
  X(DATE, valueTypeDate)          \
  X(TIME, valueTypeTime)

#define TALMO_REGISTRATION_NAMES(X)                  \
  X(constTALMO, "TALMO")                             \
  X(constParserFactory, "ComVornTALMOParserFactory") \
  X(constNone, "none")

/* A longer CLASS value is kept whole in the tree and cut to this many units
   for the next-parser answer. */
#define TALMO_CLASS_NAME_UNITS 15

/* A name for each of the host's value types; the second code of a kind
   shares its name (the first of a name is the one a name stands for). */
#define TALMO_VALUE_TYPES(X)          \
  X(valueTypeBoolean, "boolean")      \
  X(valueTypeInteger, "integer")      \
  X(valueTypeFloat, "real")           \
  X(valueTypeDecimal, "decimal")      \
  X(valueTypeCharacter, "character")  \
  X(valueTypeTime, "time")            \
  X(valueTypeTime2, "time")           \
  X(valueTypeDate, "date")            \
  X(valueTypeTimestamp, "timestamp")  \
  X(valueTypeTimestamp2, "timestamp") \
  X(valueTypeBinary, "binary")        \
  X(valueTypeBinary2, "binary")

/* The name of a value type, or null for a code with none. */
inline const char* talmoValueTypeName(int valueType) {
#define TALMO_VALUE_TYPE_CASE(code, name) \
  if (valueType == (code)) return name;
  TALMO_VALUE_TYPES(TALMO_VALUE_TYPE_CASE)
#undef TALMO_VALUE_TYPE_CASE
  return 0;
}

#endif
