/* The driver's own bounded formatter: flags - + space # 0, width and precision (also *),
 * lengths h l ll q, conversions d i D o O u U x X p c s; any other character after % is
 * printed as it is. */
#include "sys.h"

namespace {

// Collects the characters of one kprintf call. The last place of the buffer stays free for the
// caller's terminator: with size 8, seven characters fit, and an eighth sets *overflow and is
// lost.
struct Output {
  char* buffer;
  int size;
  int length;
  int* overflow;

  void put(char c) {
    if (length < size - 1)
      buffer[length++] = c;
    else
      *overflow = 1;
  }
  void pad(char c, int n) {
    while (n-- > 0)
      put(c);
  }
};

struct Conversion {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  // -1 means that no precision was given, which differs from an explicit 0.
  int precision = -1;
  int longs = 0;  // 0 int, 1 long, 2 long long
  bool half = false;
};

// The precision cuts the text, the width pads it; pad ignores a negative count, so text wider than
// the field is not shortened.
void put_text(Output& out, const Conversion& conv, const char* text, int length) {
  if (conv.precision >= 0 && length > conv.precision)
    length = conv.precision;
  if (!conv.left)
    out.pad(' ', conv.width - length);
  for (int i = 0; i < length; i++)
    out.put(text[i]);
  if (conv.left)
    out.pad(' ', conv.width - length);
}

void put_number(Output& out, const Conversion& conv, unsigned long long value, bool negative, int base, bool upper,
                const char* prefix) {
  // The longest case is a 64-bit value in octal, 22 digits. They are produced lowest first and
  // printed backwards.
  char digits[24];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[value % base];
    value /= base;
  } while (value);
  // Zero with precision 0 prints no digits, except for octal with #, which keeps its single 0.
  if (conv.precision == 0 && n == 1 && digits[0] == '0' && !(base == 8 && conv.alternate))
    n = 0;
  char sign = negative ? '-' : conv.plus ? '+' : conv.space ? ' ' : 0;
  int prefix_length = prefix ? str_len(prefix) : 0;
  int zeros = conv.precision > n ? conv.precision - n : 0;
  int total = (sign ? 1 : 0) + prefix_length + zeros + n;
  // The 0 flag turns the padding into zeros between sign or prefix and digits, and yields to - or
  // a precision. For %05d and -42, total is 3, two zeros are added and -0042 comes out.
  if (conv.zero && !conv.left && conv.precision < 0 && conv.width > total) {
    zeros += conv.width - total;
    total = conv.width;
  }
  if (!conv.left)
    out.pad(' ', conv.width - total);
  if (sign)
    out.put(sign);
  for (int i = 0; i < prefix_length; i++)
    out.put(prefix[i]);
  out.pad('0', zeros);
  while (n > 0)
    out.put(digits[--n]);
  if (conv.left)
    out.pad(' ', conv.width - total);
}

// Takes the list by pointer so that the caller's position moves on. A short arrives promoted to
// int and is cut back here.
long long signed_argument(const Conversion& conv, va_list* ap) {
  if (conv.longs == 2)
    return va_arg(*ap, long long);
  if (conv.longs == 1)
    return va_arg(*ap, long);
  int v = va_arg(*ap, int);
  return conv.half ? (short)v : v;
}

unsigned long long unsigned_argument(const Conversion& conv, va_list* ap) {
  if (conv.longs == 2)
    return va_arg(*ap, unsigned long long);
  if (conv.longs == 1)
    return va_arg(*ap, unsigned long);
  unsigned int v = va_arg(*ap, unsigned int);
  return conv.half ? (unsigned short)v : v;
}

}  // namespace

int kprintf(int size, int* overflow, const char* format, char* buffer, va_list arguments) {
  Output out{buffer, size, 0, overflow};
  *overflow = 0;
  if (!buffer || !format || size <= 1)
    return 0;
  // Where va_list is an array type, the parameter has decayed to a pointer and its address would
  // have the wrong type for the helpers; a local copy has the right one.
  va_list ap;
  va_copy(ap, arguments);
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    Conversion conv;
    for (f++;; f++) {
      if (*f == '-') conv.left = true;
      else if (*f == '+') conv.plus = true;
      else if (*f == ' ') conv.space = true;
      else if (*f == '#') conv.alternate = true;
      else if (*f == '0') conv.zero = true;
      else break;
    }
    if (*f == '*') {
      conv.width = va_arg(ap, int);
      if (conv.width < 0) {
        conv.left = true;
        // The smallest int has no positive counterpart, so negating it would overflow; it counts
        // as no width.
        conv.width = conv.width == -2147483647 - 1 ? 0 : -conv.width;
      }
      f++;
    } else {
      // Growth stops once the value reaches 100000, which rules out overflow, while further digits
      // are still skipped: 12345678 ends as 123456.
      for (; *f >= '0' && *f <= '9'; f++)
        conv.width = conv.width < 100000 ? conv.width * 10 + (*f - '0') : conv.width;
    }
    if (*f == '.') {
      f++;
      conv.precision = 0;
      if (*f == '*') {
        conv.precision = va_arg(ap, int);
        // A negative precision from an argument counts as none given.
        if (conv.precision < 0)
          conv.precision = -1;
        f++;
      } else {
        for (; *f >= '0' && *f <= '9'; f++)
          conv.precision = conv.precision < 100000 ? conv.precision * 10 + (*f - '0') : conv.precision;
      }
    }
    if (*f == 'h') {
      conv.half = true;
      f++;
    } else if (*f == 'q') {
      conv.longs = 2;
      f++;
    } else if (*f == 'l') {
      conv.longs = 1;
      if (*++f == 'l') {
        conv.longs = 2;
        f++;
      }
    }
    switch (*f) {
      case 0:
        // Stepping back lets the loop's own increment land on the terminator and not beyond it.
        f--;  // the format ends here
        break;
      case 'D':
        // The capital forms D, O and U mean long unless a length was given.
        conv.longs = conv.longs ? conv.longs : 1;
        [[fallthrough]];
      case 'd':
      case 'i': {
        long long v = signed_argument(conv, &ap);
        // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude
        // no signed type here holds.
        unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        put_number(out, conv, magnitude, v < 0, 10, false, nullptr);
        break;
      }
      case 'O':
      case 'U':
        conv.longs = conv.longs ? conv.longs : 1;
        [[fallthrough]];
      case 'o':
      case 'u': {
        unsigned long long v = unsigned_argument(conv, &ap);
        bool octal = *f == 'o' || *f == 'O';
        put_number(out, conv, v, false, octal ? 8 : 10, false, octal && conv.alternate && v ? "0" : nullptr);
        break;
      }
      case 'x':
      case 'X': {
        unsigned long long v = unsigned_argument(conv, &ap);
        const char* prefix = conv.alternate && v ? (*f == 'X' ? "0X" : "0x") : nullptr;
        put_number(out, conv, v, false, 16, *f == 'X', prefix);
        break;
      }
      case 'p': {
        // The prefix does not depend on the value, so a null pointer prints as 0x0.
        unsigned long long v = (unsigned long long)(unsigned long)va_arg(ap, void*);
        put_number(out, conv, v, false, 16, false, "0x");
        break;
      }
      case 'c': {
        char c = (char)va_arg(ap, int);
        put_text(out, conv, &c, 1);
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (!s)
          s = "(null)";
        int length = 0;
        // The scan stops at the precision, so text of bounded length needs no terminator.
        while (s[length] && (conv.precision < 0 || length < conv.precision))
          length++;
        put_text(out, conv, s, length);
        break;
      }
      default:
        // This also serves %%. No argument is consumed for the character itself.
        out.put(*f);
        break;
    }
  }
  va_end(ap);
  // Counts what was stored, not what the full text would have needed; *overflow tells the two
  // apart.
  return out.length;
}

int vorn_snprintf(char* buffer, int size, const char* format, ...) {
  if (!buffer)
    return 0;
  if (size <= 1 || !format) {
    if (size == 1)
      *buffer = 0;
    return 0;
  }
  va_list ap;
  va_start(ap, format);
  int overflow = 0;
  int n = kprintf(size, &overflow, format, buffer, ap);
  va_end(ap);
  // kprintf stores at most size - 1 characters, so n is a valid index.
  buffer[n] = 0;
  return n;
}
