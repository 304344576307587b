// Form fields from a request path: "key?a=1&name=value".
#include <cstring>
#include <string>

#include "text_copy.h"
#include "value.h"
#include "vorn_exception.h"

static const char* const unit = "src/value";

// The undecoded field text of key, or null: only the first "key=" counts, and it must follow '?' or '&'.
static bool findField(const char* query, const char* key, const char** start, size_t* length) {
  std::string pattern = std::string(key) + "=";
  const char* found = strstr(query, pattern.c_str());
  if (found == nullptr || found == query) return false;
  if (found[-1] != '&' && found[-1] != '?') return false;
  *start = found + pattern.size();
  *length = strcspn(*start, "&");
  return true;
}

char* vornValue::ParseString(const vornNamespace&, const char* query) {
  const char* start;
  size_t length;
  if (!findField(query, name, &start, &length)) return nullptr;
  char* field = vorn_copy_text(start, length, unit);
  for (char* c = field; *c != 0; c++)
    if (*c == '+') *c = ' ';
  return field;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to two hex digits; characters that are not hex digits end the number.
static unsigned char escapedByte(char first, char second) {
  int high = hexDigit(first);
  if (high < 0) return 0;
  int low = hexDigit(second);
  return static_cast<unsigned char>(low < 0 ? high : high * 16 + low);
}

char* ParseString(const char* query, const char* key) {
  const char* start;
  size_t length;
  if (!findField(query, key, &start, &length)) return nullptr;
  char* decoded = vorn_copy_text(start, length, unit);
  size_t out = 0;
  for (size_t i = 0; i < length; i++) {
    if (start[i] == '%') {
      if (i + 2 >= length) {
        delete[] decoded;
        VORN_THROW(unit, vornExcBadArguments, 0, query);
      }
      decoded[out++] = static_cast<char>(escapedByte(start[i + 1], start[i + 2]));
      i += 2;
    } else if (start[i] == '+') {
      decoded[out++] = ' ';
    } else {
      decoded[out++] = start[i];
    }
  }
  decoded[out] = 0;
  return decoded;
}
