// The display of management variables: type names, icon classes, value texts.
#include <cstdio>
#include <cstring>

#include "management.h"
#include "management_value.h"

// Types without a case here are shown as BIN.
const char* GetMIFVarTypeName(const _vorn_man_var_header* element) {
  switch (element->type) {
    case MIF_DIR: return "DIR";
    case MIF_EXECUTE: return "EXECUTE";
    case MIF_ASCIIZ: return "ASCIIZ";
    case MIF_ASCII: return "ASCII";
    case MIF_NUMBER: return "NUMBER";
    case MIF_TRACE: return "TRACE";
    case MIF_INT: return "INT";
    case MIF_UINT: return "UINT";
    case MIF_HINT: return "HINT";
    case MIF_HSTR: return "HSTR";
    case MIF_BOOLEAN: return "BOOLEAN";
    case MIF_IP: return "IP";
    case MIF_BITFLD: return "BITFLD";
    case MIF_SPID_STATE: return "SPID STATE";
    default: return "BIN";
  }
}

// The attribute bits win over the type, and 0x02 wins over 0x01: a DIR with attribute 0x03 gets
// class 3, and one with neither bit gets 4.
int GetMIFVarIconClass(const _vorn_man_var_header* element) {
  if (element->attribute & 0x02) return 3;
  if (element->attribute & 0x01) return 2;
  if (element->type == MIF_DIR) return 4;
  if (element->type == MIF_EXECUTE) return 5;
  return 1;
}

namespace {

// The value bytes of an element, bounded by what it carries.
struct Value {
  const unsigned char* bytes;
  int length;
  // The size the variable declares; it may differ from length, and it sets the width of numbers.
  int size;
};

Value valueOf(const _vorn_man_var_header* element) {
  return {vorn_man_value(element), vorn_man_value_length(element), element->value_length};
}

// A little-endian number of width bytes; false when the value is shorter.
bool number(const Value& v, int width, unsigned int* out) {
  if (v.length < width) return false;
  *out = 0;
  // The bytes 0x34 0x12 give 0x1234.
  for (int i = 0; i < width; i++) *out |= static_cast<unsigned int>(v.bytes[i]) << (8 * i);
  return true;
}

int copyText(const unsigned char* from, int count, char* text) {
  memcpy(text, from, static_cast<size_t>(count));
  text[count] = 0;
  return count;
}

int management_read_asz(const Value& v, char* text) {
  // A declared size of 0 sets no limit here: the text then runs to its first 0 byte or to the end
  // of the value.
  int limit = v.size != 0 && v.size < v.length ? v.size : v.length;
  const void* nul = memchr(v.bytes, 0, static_cast<size_t>(limit));
  int count = nul ? static_cast<int>(static_cast<const unsigned char*>(nul) - v.bytes) : limit;
  return copyText(v.bytes, count, text);
}

// The first byte is the text's length, cut to the bytes that follow it: a length byte of 9 in a
// 5-byte value gives 4 characters, and an empty value gives an empty text.
int management_read_asc(const Value& v, char* text) {
  int count = v.length > 0 ? v.bytes[0] : 0;
  if (count > v.length - 1) count = v.length > 0 ? v.length - 1 : 0;
  return copyText(v.bytes + 1, count, text);
}

// Bytes as hex items separated by single blanks.
int hexItems(const unsigned char* bytes, int count, const char* format, char* text) {
  int length = 0;
  text[0] = 0;
  for (int i = 0; i < count; i++) {
    if (i != 0) text[length++] = ' ';
    // sprintf returns the characters written without the closing 0, so length stays at the end of
    // the text and the next item overwrites that 0.
    length += sprintf(text + length, format, bytes[i]);
  }
  return length;
}

// Starts with a length byte, cut as in management_read_asc and not shown itself.
int management_read_ie(const Value& v, char* text) {
  int count = v.length > 0 ? v.bytes[0] : 0;
  if (count > v.length - 1) count = v.length > 0 ? v.length - 1 : 0;
  return hexItems(v.bytes + 1, count, "0x%02x", text);
}

// Unlike in management_read_asz, a declared size of 0 shows nothing.
int management_read_hstr(const Value& v, char* text) {
  return hexItems(v.bytes, v.size < v.length ? v.size : v.length, "%02x", text);
}

int management_read_int(const Value& v, char* text) {
  unsigned int raw;
  if ((v.size != 1 && v.size != 2 && v.size != 4) || !number(v, v.size, &raw)) return -1;
  int shift = 32 - 8 * v.size;
  // Shifting the number up to bit 31 and back as a signed one copies its sign: the 2-byte 0xff9c
  // becomes 0xff9c0000 and then -100.
  int value = static_cast<int>(raw << shift) >> shift;
  return sprintf(text, "%d", value);
}

int management_read_uint(const Value& v, char* text) {
  unsigned int value;
  // Takes 3-byte numbers too, which management_read_int refuses.
  if (v.size < 1 || v.size > 4 || !number(v, v.size, &value)) return -1;
  return sprintf(text, "%u", value);
}

int management_read_hint(const Value& v, char* text) {
  unsigned int value;
  if (v.size < 1 || v.size > 4 || !number(v, v.size, &value)) return -1;
  // The digits follow the declared size, but 3 bytes are padded to 8 digits: 0x010203 is shown as
  // 0x00010203.
  return sprintf(text, v.size == 1 ? "0x%02x" : v.size == 2 ? "0x%04x" : "0x%08x", value);
}

int management_read_bool(const Value& v, char* text) {
  unsigned int value;
  if ((v.size != 1 && v.size != 2 && v.size != 4) || !number(v, v.size, &value)) return -1;
  return sprintf(text, "%s", value != 0 ? "1" : "0");
}

int management_read_spid(const Value& v, char* text) {
  // Indexed by the value's first byte, so the order is fixed and the repeated text at index 6 must
  // keep its place.
  static const char* const states[] = {"Idle",
                                       "Layer2 UP",
                                       "Layer2 Disconnecting",
                                       "Layer2 Connecting",
                                       "SPID Initializing",
                                       "SPID Initialised",
                                       "Layer2 Connecting",
                                       "Auto SPID Stopped",
                                       "Auto SPID Idle",
                                       "Auto SPID Requested",
                                       "Auto SPID Delivery",
                                       "Auto SPID Complete"};
  if (v.length < 1) return -1;
  if (v.bytes[0] < sizeof(states) / sizeof(states[0])) return sprintf(text, "%s", states[v.bytes[0]]);
  // A state past the table, 12 or higher, is shown as its number.
  return sprintf(text, "%d", v.bytes[0]);
}

}  // namespace

// Returns the text's length, or -1 with an empty text when a number's size is not supported or its
// bytes are missing. A result of 0 is no error: an empty string gives it, and so do types without
// a reader, such as DIR and IP.
int GetMIFVarValue(const _vorn_man_var_header* element, char* text) {
  text[0] = 0;
  Value v = valueOf(element);
  int result;
  switch (element->type) {
    case MIF_ASCIIZ: result = management_read_asz(v, text); break;
    case MIF_ASCII: result = management_read_asc(v, text); break;
    case MIF_NUMBER: result = management_read_ie(v, text); break;
    case MIF_INT: result = management_read_int(v, text); break;
    case MIF_UINT: result = management_read_uint(v, text); break;
    case MIF_HINT:
    case MIF_BITFLD: result = management_read_hint(v, text); break;
    case MIF_HSTR: result = management_read_hstr(v, text); break;
    case MIF_BOOLEAN: result = management_read_bool(v, text); break;
    case MIF_SPID_STATE: result = management_read_spid(v, text); break;
    default: result = 0;
  }
  if (result < 0) text[0] = 0;
  return result;
}
