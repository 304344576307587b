/* The driver's own bounded formatter: flags - + space # 0, width and precision (also *),
 * lengths h l ll q, conversions d i D o O u U x X p c s; any other character after % is
 * printed as it is. */
#include "sys.h"

namespace {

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

struct Spec {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;
  int longs = 0;  // 0 int, 1 long, 2 long long
  bool half = false;
};

void put_text(Output& out, const Spec& spec, const char* text, int length) {
  if (spec.precision >= 0 && length > spec.precision)
    length = spec.precision;
  if (!spec.left)
    out.pad(' ', spec.width - length);
  for (int i = 0; i < length; i++)
    out.put(text[i]);
  if (spec.left)
    out.pad(' ', spec.width - length);
}

void put_number(Output& out, const Spec& spec, unsigned long long value, bool negative, int base, bool upper,
                const char* prefix) {
  char digits[24];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[value % base];
    value /= base;
  } while (value);
  if (spec.precision == 0 && n == 1 && digits[0] == '0' && !(base == 8 && spec.alternate))
    n = 0;
  char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
  int prefix_length = prefix ? str_len(prefix) : 0;
  int zeros = spec.precision > n ? spec.precision - n : 0;
  int total = (sign ? 1 : 0) + prefix_length + zeros + n;
  if (spec.zero && !spec.left && spec.precision < 0 && spec.width > total) {
    zeros += spec.width - total;
    total = spec.width;
  }
  if (!spec.left)
    out.pad(' ', spec.width - total);
  if (sign)
    out.put(sign);
  for (int i = 0; i < prefix_length; i++)
    out.put(prefix[i]);
  out.pad('0', zeros);
  while (n > 0)
    out.put(digits[--n]);
  if (spec.left)
    out.pad(' ', spec.width - total);
}

long long signed_argument(const Spec& spec, va_list* ap) {
  if (spec.longs == 2)
    return va_arg(*ap, long long);
  if (spec.longs == 1)
    return va_arg(*ap, long);
  int v = va_arg(*ap, int);
  return spec.half ? (short)v : v;
}

unsigned long long unsigned_argument(const Spec& spec, va_list* ap) {
  if (spec.longs == 2)
    return va_arg(*ap, unsigned long long);
  if (spec.longs == 1)
    return va_arg(*ap, unsigned long);
  unsigned int v = va_arg(*ap, unsigned int);
  return spec.half ? (unsigned short)v : v;
}

}  // namespace

int kprintf(int size, int* overflow, const char* format, char* buffer, va_list arguments) {
  Output out{buffer, size, 0, overflow};
  *overflow = 0;
  if (!buffer || !format || size <= 1)
    return 0;
  va_list ap;
  va_copy(ap, arguments);
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    Spec spec;
    for (f++;; f++) {
      if (*f == '-') spec.left = true;
      else if (*f == '+') spec.plus = true;
      else if (*f == ' ') spec.space = true;
      else if (*f == '#') spec.alternate = true;
      else if (*f == '0') spec.zero = true;
      else break;
    }
    if (*f == '*') {
      spec.width = va_arg(ap, int);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == -2147483647 - 1 ? 0 : -spec.width;
      }
      f++;
    } else {
      for (; *f >= '0' && *f <= '9'; f++)
        spec.width = spec.width < 100000 ? spec.width * 10 + (*f - '0') : spec.width;
    }
    if (*f == '.') {
      f++;
      spec.precision = 0;
      if (*f == '*') {
        spec.precision = va_arg(ap, int);
        if (spec.precision < 0)
          spec.precision = -1;
        f++;
      } else {
        for (; *f >= '0' && *f <= '9'; f++)
          spec.precision = spec.precision < 100000 ? spec.precision * 10 + (*f - '0') : spec.precision;
      }
    }
    if (*f == 'h') {
      spec.half = true;
      f++;
    } else if (*f == 'q') {
      spec.longs = 2;
      f++;
    } else if (*f == 'l') {
      spec.longs = 1;
      if (*++f == 'l') {
        spec.longs = 2;
        f++;
      }
    }
    switch (*f) {
      case 0:
        f--;  // the format ends here
        break;
      case 'D':
        spec.longs = spec.longs ? spec.longs : 1;
        [[fallthrough]];
      case 'd':
      case 'i': {
        long long v = signed_argument(spec, &ap);
        unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        put_number(out, spec, magnitude, v < 0, 10, false, nullptr);
        break;
      }
      case 'O':
      case 'U':
        spec.longs = spec.longs ? spec.longs : 1;
        [[fallthrough]];
      case 'o':
      case 'u': {
        unsigned long long v = unsigned_argument(spec, &ap);
        bool octal = *f == 'o' || *f == 'O';
        put_number(out, spec, v, false, octal ? 8 : 10, false, octal && spec.alternate && v ? "0" : nullptr);
        break;
      }
      case 'x':
      case 'X': {
        unsigned long long v = unsigned_argument(spec, &ap);
        const char* prefix = spec.alternate && v ? (*f == 'X' ? "0X" : "0x") : nullptr;
        put_number(out, spec, v, false, 16, *f == 'X', prefix);
        break;
      }
      case 'p': {
        unsigned long long v = (unsigned long long)(unsigned long)va_arg(ap, void*);
        put_number(out, spec, v, false, 16, false, "0x");
        break;
      }
      case 'c': {
        char c = (char)va_arg(ap, int);
        put_text(out, spec, &c, 1);
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (!s)
          s = "(null)";
        int length = 0;
        while (s[length] && (spec.precision < 0 || length < spec.precision))
          length++;
        put_text(out, spec, s, length);
        break;
      }
      default:
        out.put(*f);
        break;
    }
  }
  va_end(ap);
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
  buffer[n] = 0;
  return n;
}
