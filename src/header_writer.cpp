/*
 * Writing a header: each child of the root rendered by its value type, and
 * the children written back as NAME(value) and one blank each, closed by
 * ";", handed to the host in one append.
 *
 * Ownership: the text is assembled on the stack and, past what fits there,
 * in a NodeStringBuffer that the write takes first and frees; names and
 * values fetched from the host into larger blocks are freed before the
 * callback returns.
 *
 * Trust: every host answer is untrusted: a name or value the host does not
 * deliver is written empty, never with bytes an earlier child left, and no
 * text from the host is read past its block.
 */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "node_utils.h"
#include "platform.h"
#include "plugin/tessplug.h"
#include "plugin_rooms.h"
#include "talmo_heap.h"

/* ------------------------------------------------------------------------ */
/* Element value formatting                                                 */
/* ------------------------------------------------------------------------ */

namespace {

const int kValueUnits = 256;

/* Names and values whose UTF-8 fits here are converted on the stack. */
const size_t kTextArea = 3 * kValueUnits + 1;

/* The header text as it is written: on the stack, where any usual header
   fits whole and is handed to the host from, and in the growable buffer for
   what does not fit (the stack part moved there whenever it fills). The
   buffer is taken first, as the write always has, so that no memory for the
   text still ends the process before any item is fetched. */
class HeaderText {
 public:
  HeaderText() : spill_(NodeStringBufferAlloc()) {}
  ~HeaderText() { NodeStringBufferFree(spill_); }
  HeaderText(const HeaderText&) = delete;
  HeaderText& operator=(const HeaderText&) = delete;

  /* A zero-terminated text. */
  void add(const char* text) {
    size_t count = strlen(text);
    if (count >= sizeof stage_ - used_) {
      flush();
      if (count >= sizeof stage_) {
        /* Longer than the stage: straight to the buffer. */
        NodeStringBufferAdd(spill_, text);
        return;
      }
    }
    memcpy(stage_ + used_, text, count);
    used_ += count;
  }
  void addChar(char c) {
    if (used_ + 1 >= sizeof stage_) flush();
    stage_[used_++] = c;
  }

  /* Where the next bytes go, with at least bytes of room (less only when
     bytes is more than the stage holds): texts are converted and numbers
     formatted in place, then taken with commit. */
  char* room(size_t bytes) {
    if (bytes >= sizeof stage_ - used_) flush();
    return stage_ + used_;
  }
  /* The room for a converted text: as much as a stack area gives it, so
     that a text takes the heap exactly when it always has. */
  size_t textRoom() const {
    size_t room = sizeof stage_ - 1 - used_;
    return room < kTextArea ? room : kTextArea;
  }
  void commit(size_t count) { used_ += count; }

  size_t length() const { return spill_->length + used_; }
  /* Back to an earlier length: the item that took the text too far goes. */
  void cut(size_t length) {
    if (length >= spill_->length) {
      used_ = length - spill_->length;
    } else {
      used_ = 0;
      spill_->length = static_cast<unsigned>(length);
      spill_->data[length] = 0;
    }
  }
  /* The whole text, where it stands. */
  const char* text() {
    if (spill_->length == 0) return stage_;
    flush();
    return spill_->data;
  }

 private:
  void flush() {
    if (used_ == 0) return;
    stage_[used_] = 0;
    NodeStringBufferAdd(spill_, stage_);
    used_ = 0;
  }

  NodeStringBuffer* spill_;
  size_t used_ = 0;
  char stage_[2048];
};

/* Room for any double in "%.16f": 309 integer digits, sign, point and 16
   decimals. */
const int kNumberText = 352;

/* Appends a 16-bit text as UTF-8, converted in place when it fits. */
__attribute__((always_inline)) inline void appendText(HeaderText& out, const CciChar* text) {
  char* room = out.room(kTextArea);
  char* bytes = utf8Into(text, room, out.textRoom());
  if (!bytes) return;
  if (bytes == room) return out.commit(strlen(room));
  out.add(bytes);
  talmoFree(bytes);
}

/* The hundred two-digit texts "00" to "99", end to end: numbers are
   written two digits at a time. */
struct PairDigits {
  char text[200];
};
constexpr PairDigits pairDigits() {
  PairDigits digits{};
  for (int i = 0; i < 100; ++i) {
    digits.text[2 * i] = static_cast<char>('0' + i / 10);
    digits.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}
constexpr PairDigits kPairDigits = pairDigits();

/* Room a number takes at most where formatInteger writes it: the sign, 20
   digits and the terminator, and the whole 8-byte moves it copies in. */
const size_t kIntegerRoom = 32;

/* Decimal digits of v, at least minDigits (1 or 2) of them, after a "-"
   when v is negative: what "%lld" (minDigits 1) and "%.2d" (minDigits 2)
   print. Writes the text and a terminator within kIntegerRoom bytes at out;
   returns the end. */
__attribute__((always_inline)) inline char* formatInteger(char* out, long long v, int minDigits) {
  unsigned long long magnitude =
      v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  /* Written backwards to the end of the first 24 bytes, and copied in
     three whole 8-byte moves that stay within digits (cleared, so that
     what they carry past the number is never stack left-overs). */
  char digits[48] = {};
  char* first = digits + 24;
  while (magnitude >= 100) {
    unsigned pair = static_cast<unsigned>(magnitude % 100);
    magnitude /= 100;
    first -= 2;
    memcpy(first, &kPairDigits.text[2 * pair], 2);
  }
  if (magnitude >= 10 || (minDigits == 2 && first == digits + 24)) {
    first -= 2;
    memcpy(first, &kPairDigits.text[2 * magnitude], 2);
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  if (v < 0) *--first = '-';
  size_t count = static_cast<size_t>(digits + 24 - first);
  memcpy(out, first, 24);
  out[count] = 0;
  return out + count;
}

/* "%.2d%.2d%.2d" of three numbers: YYMMDD and HHMMSS. */
void appendPairs(HeaderText& out, long long a, long long b, long long c) {
  char* text = out.room(3 * kIntegerRoom);
  if (a >= 0 && a < 100 && b >= 0 && b < 100 && c >= 0 && c < 100) {
    /* Every date and time the parse makes. */
    memcpy(text, &kPairDigits.text[2 * a], 2);
    memcpy(text + 2, &kPairDigits.text[2 * b], 2);
    memcpy(text + 4, &kPairDigits.text[2 * c], 2);
    return out.commit(6);
  }
  char* end = formatInteger(text, a, 2);
  end = formatInteger(end, b, 2);
  end = formatInteger(end, c, 2);
  out.commit(static_cast<size_t>(end - text));
}

/* Fetches a character value, growing the buffer while the host reports it
   too small, and appends it when the host delivers it. The growth stops,
   appending nothing, where the capacity would leave the int range or memory
   runs out; the host's last code is returned. */
int writeCharacterValue(HeaderText& out, CciElement* element) {
  int rc = 0;
  CciChar first[kValueUnits];
  CciChar* buffer = first;
  int capacity = kValueUnits;
  cpiElementCharacterValue(&rc, element, buffer, capacity);
  while (rc == rcBufferTooSmall && capacity <= INT_MAX / 2) {
    capacity *= 2;
    if (buffer != first) talmoFree(buffer);
    buffer = static_cast<CciChar*>(talmoAlloc(static_cast<size_t>(capacity) * sizeof(CciChar)));
    if (!buffer) return rc;
    cpiElementCharacterValue(&rc, element, buffer, capacity);
  }
  if (rc == 0) {
    buffer[capacity - 1] = 0;
    appendText(out, buffer);
  }
  if (buffer != first) talmoFree(buffer);
  return rc;
}

void writeReal(HeaderText& out, double value) {
  if (isnan(value)) return out.add("NAN");
  if (isinf(value)) return out.add(value < 0 ? "-INF" : "INF");
  char number[kNumberText];
  snprintf(number, sizeof number, "%16.16f", value);
  out.add(number);
}

/* Whole seconds, truncated toward zero; a count the host gives outside the
   int range (or not a number) is held at the range's edge (or 0). */
int wholeSeconds(float seconds) {
  if (isnan(seconds)) return 0;
  if (seconds >= 2147483648.0f) return INT_MAX;
  if (seconds <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(seconds);
}

int WriteElementValue(HeaderText& out, CciElement* element) {
  int rc = 0;
  int valueType = cniElementValueType(&rc, element);
  switch (valueType) {
    case valueTypeBoolean: {
      int value = cpiElementBooleanValue(&rc, element);
      out.add(platTruth(value) ? "TRUE" : "FALSE");
      break;
    }
    case valueTypeInteger: {
      long long value = cpiElementIntegerValue(&rc, element);
      if (rc != 0) break;
      char* number = out.room(kIntegerRoom);
      out.commit(static_cast<size_t>(formatInteger(number, value, 1) - number));
      break;
    }
    case valueTypeFloat: {
      double value = cpiElementRealValue(&rc, element);
      if (rc == 0) writeReal(out, value);
      break;
    }
    case valueTypeDecimal: {
      CciChar text[kValueUnits];
      text[0] = 0;
      cpiElementDecimalValue(&rc, element, text, kValueUnits);
      if (rc != 0) break;
      text[kValueUnits - 1] = 0;
      appendText(out, text);
      break;
    }
    case valueTypeCharacter:
      rc = writeCharacterValue(out, element);
      break;
    case valueTypeTime:
    case valueTypeTime2: {
      CciTime time = cpiElementTimeValue(&rc, element);
      if (rc != 0) {
        out.add("<time>");
        break;
      }
      appendPairs(out, time.hour, time.minute, wholeSeconds(time.seconds));
      break;
    }
    case valueTypeDate: {
      CciDate date = cpiElementDateValue(&rc, element);
      if (rc != 0) {
        out.add("<date>");
        break;
      }
      /* In 64 bits, so that no year the host holds overflows. */
      appendPairs(out, date.year - 2000ll, date.month, date.day);
      break;
    }
    case valueTypeTimestamp:
    case valueTypeTimestamp2:
      out.add("<timestamp>");
      break;
    case valueTypeBinary:
    case valueTypeBinary2:
      out.add("<binary>");
      break;
    default:
      out.add("<unknown>");
      break;
  }
  return rc;
}

}  // namespace

/* ------------------------------------------------------------------------ */
/* Header writer                                                            */
/* ------------------------------------------------------------------------ */

namespace {

/* The item: its name (already in place at the text's end when inPlace),
   its value in parentheses, a blank. */
int WriteElement(HeaderText& out, CciElement* element, const char* name, bool inPlace) {
  if (!element || !name) return 0;
  if (inPlace) {
    out.commit(strlen(name));
  } else {
    out.add(name);
  }
  out.addChar('(');
  int rc = WriteElementValue(out, element);
  out.addChar(')');
  out.addChar(' ');
  return rc;
}

/* The child's name as UTF-8, in area when it fits (else in a new block the
   caller frees), or null when no memory. A name too long for the 256 units
   of the first fetch is fetched again into a larger buffer, so that it is
   written whole; a name the host does not deliver at all is written empty,
   never with what an earlier child left. */
char* itemName(int* rc, CciElement* child, char* area, size_t areaBytes) {
  CciChar first[kValueUnits];
  CciChar* name = first;
  int capacity = kValueUnits;
  name[0] = 0;
  cpiElementName(rc, child, name, capacity);
  while (*rc == rcBufferTooSmall && capacity <= INT_MAX / 2) {
    capacity *= 2;
    if (name != first) talmoFree(name);
    name = static_cast<CciChar*>(talmoAlloc(static_cast<size_t>(capacity) * sizeof(CciChar)));
    if (!name) return nullptr;
    name[0] = 0;
    cpiElementName(rc, child, name, capacity);
  }
  if (*rc != 0) name[0] = 0;
  name[capacity - 1] = 0;
  char* bytes = utf8Into(name, area, areaBytes);
  if (name != first) talmoFree(name);
  return bytes;
}

}  // namespace

extern "C" {

/* The longest header text handed to the host, ";" included: the host counts
   it in an int. A constant for the product; visible (like talmoHeap) so that
   a test can lower it instead of building a 2 GiB tree. */
size_t talmoLongestHeader = INT_MAX;

/* Only a failing first-child or next-sibling fetch ends the loop early: the
   one return code is overwritten by every call, and those two fetches are
   the last calls before each test. An item that would take the text past
   talmoLongestHeader is left out with every item after it: the host gets
   the items that fit, then ";", and never a negative count. */
int cpiWriteBuffer(CciParser* parser, CciContext*) {
  int rc = -1;
  CciElement* root = cpiRootElement(&rc, parser);
  HeaderText text;
  CciElement* child = cpiFirstChild(&rc, root);
  while (child && rc == 0) {
    size_t before = text.length();
    /* The name is converted where it is to stand in the text. */
    char* room = text.room(kTextArea);
    char* name = itemName(&rc, child, room, text.textRoom());
    WriteElement(text, child, name, name == room);
    if (name != room) talmoFree(name);
    if (text.length() >= talmoLongestHeader) {
      text.cut(before);
      break;
    }
    child = cpiNextSibling(&rc, child);
  }
  text.addChar(';');
  int length = static_cast<int>(text.length());
  cpiAppendToBuffer(&rc, parser, text.text(), length);
  return length;
}
}
