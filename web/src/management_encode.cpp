// Form texts as the value bytes of a management write, by the variable's type and declared size.
#include <cstdlib>
#include <cstring>

#include "management_value.h"

namespace {

// The number a text starts with (blanks and a sign allowed, a "0x" prefix in base 16), 0 without one.
long long leadingNumber(const char* text, int base) {
  if (base == 10) return strtoll(text, nullptr, 10);
  return static_cast<long long>(strtoull(text, nullptr, 16));
}

// The low bytes of a 32-bit number: size bytes, or 1 for a size of 0 or 1; bytes past the fourth
// repeat the sign of a negative INT and are 0 otherwise.
unsigned short numberBytes(unsigned int number, unsigned char size, bool signExtend, unsigned char* value) {
  unsigned short length = size <= 1 ? 1 : size;
  for (unsigned short i = 0; i < length; i++)
    value[i] = i < 4 ? static_cast<unsigned char>(number >> (8 * i))
                     : (signExtend && (number & 0x80000000u) ? 0xFF : 0x00);
  return length;
}

// n = the smaller of text length + 1 and size, at least 1.
unsigned short textRoom(const char* text, unsigned char size) {
  size_t n = strlen(text) + 1;
  if (n > size) n = size;
  return static_cast<unsigned short>(n < 1 ? 1 : n);
}

}  // namespace

vornManEncoding vorn_man_encode_value(unsigned char type, unsigned char size, const char* text,
                                      unsigned char* value, unsigned short* length) {
  switch (type) {
    case MIF_ASCIIZ: {
      unsigned short n = textRoom(text, size);
      memcpy(value, text, n - 1u);
      value[n - 1] = 0;
      *length = n;
      return vornManEncoded;
    }
    case MIF_ASCII: {
      unsigned short n = textRoom(text, size);
      value[0] = static_cast<unsigned char>(n - 1);
      memcpy(value + 1, text, n - 1u);
      *length = n;
      return vornManEncoded;
    }
    case MIF_INT:
      *length = numberBytes(static_cast<unsigned int>(leadingNumber(text, 10)), size, true, value);
      return vornManEncoded;
    case MIF_UINT:
      *length = numberBytes(static_cast<unsigned int>(leadingNumber(text, 10)), size, false, value);
      return vornManEncoded;
    case MIF_HINT:
    case MIF_BITFLD:
      *length = numberBytes(static_cast<unsigned int>(leadingNumber(text, 16)), size, false, value);
      return vornManEncoded;
    case MIF_BOOLEAN:
      *length = numberBytes(leadingNumber(text, 10) != 0 ? 1 : 0, size, false, value);
      return vornManEncoded;
    case MIF_DIR:
    case MIF_EXECUTE:
    case MIF_NUMBER:
    case MIF_TRACE:
    case MIF_HSTR:
    case MIF_IP:
    case MIF_SPID_STATE:
      *length = 0;
      return vornManNothingToSend;
    default:
      *length = 0;
      return vornManRefused;
  }
}
