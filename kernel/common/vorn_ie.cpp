#include "vorn_ie.h"

int ParseInfoElement(const vorn_u8* data, int length, vorn_ie_finder finder, void* context) {
  int count = 0;
  int consumed = 0;
  while (consumed < length) {
    const vorn_u8* element = data + consumed;
    int single = 0;
    int total;
    if (element[0] & 0x80) {
      single = 1;
      total = 1;
    } else if (element[0] == 0) {
      total = 1;
    } else {
      if (length - consumed < 2)
        break;
      total = element[1] + 2;
      if (total > length - consumed)
        break;
    }
    finder(context, element[0], element, total, single);
    consumed += total;
    count++;
  }
  return count;
}

#include <stdarg.h>

#include "vorn_xdi.h"

#define COM_PARSE_MAX_TRIPLES 8

struct com_triple {
  int code;
  vorn_u8* target;
  int maximum;
  bool found;
};

void ComWRead(vorn_u8* target, const vorn_u8* data, int position, int maximum) {
  int content = data[position + 1];
  if (content > maximum - 1)
    content = maximum - 1;
  if (content < 0)
    content = 0;
  target[0] = (vorn_u8)content;
  for (int i = 0; i < content; i++)
    target[1 + i] = data[position + 2 + i];
}

int ComParse(const vorn_u8* data, int length, int count, ...) {
  com_triple triples[COM_PARSE_MAX_TRIPLES];
  if (count > COM_PARSE_MAX_TRIPLES)
    count = COM_PARSE_MAX_TRIPLES;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; i++) {
    triples[i].code = va_arg(ap, int);
    triples[i].target = va_arg(ap, vorn_u8*);
    triples[i].maximum = va_arg(ap, int);
    triples[i].found = false;
    if (triples[i].code & COM_PARSE_CLEAR)
      triples[i].target[0] = 0;
  }
  va_end(ap);

  int codeset = 0, locked_codeset = 0;
  int position = 0;
  while (position < length) {
    vorn_u8 b = data[position];
    if (b == 0 && position == length - 1)
      break;
    int key;
    int total;
    bool single = b & 0x80;
    if (single) {
      key = b & 0xF0;
      total = 1;
    } else {
      if (position + 2 > length || position + 2 + data[position + 1] > length)
        return 1;
      key = b;
      if (b == ESC && data[position + 1] >= 1)
        key = COM_PARSE_ESCAPE(data[position + 2]);
      total = data[position + 1] + 2;
    }
    int key_in_codeset = key | (codeset << 8);
    for (int i = 0; i < count; i++) {
      if (triples[i].found || (triples[i].code & 0xFFF) != key_in_codeset)
        continue;
      triples[i].found = true;
      if (single)
        triples[i].target[0] = b;
      else
        ComWRead(triples[i].target, data, position, triples[i].maximum);
      break;
    }
    /* A shift names the codeset of the next element only (non-locking) or of all that follow. */
    if (single && (b & 0xF0) == 0x90) {
      if (b & 0x08) {
        codeset = b & 0x07;
      } else {
        locked_codeset = b & 0x07;
        codeset = locked_codeset;
      }
    } else {
      codeset = locked_codeset;
    }
    position += total;
  }
  return 0;
}
