/*
 * Walks information-element lists and picks elements out of them. vorn_ie_next does the framing
 * and bounds checks on a reader kept by its caller, and both lookup styles build on it.
 * vorn_find_ie runs ParseInfoElement with a callback that records one match as pointers into the
 * list, so the list must outlive the result. ComParse instead copies several contents into caller
 * buffers and follows codeset shifts.
 */
#include "vorn_ie.h"

#include <stdarg.h>

#include "vorn_xdi.h"

int vorn_ie_next(vorn_ie_reader* reader, vorn_ie_element* element) {
  int left = reader->length - reader->position;
  if (left <= 0 || reader->overrun)
    return 0;
  const vorn_u8* at = reader->data + reader->position;
  int total = 1;
  // Other elements keep a total of 1. With four bytes left and a length byte of 3 the total would
  // be 5, so overrun is set and the position stays put.
  if (!(at[0] & 0x80) && (at[0] != 0 || reader->zero_framed)) {
    if (left < 2 || at[1] + 2 > left) {
      reader->overrun = 1;
      return 0;
    }
    total = at[1] + 2;
  }
  element->code = at[0];
  element->single = (at[0] & 0x80) ? 1 : 0;
  element->at = at;
  element->total_length = total;
  reader->position += total;
  return 1;
}

int ParseInfoElement(const vorn_u8* data, int length, vorn_ie_finder finder, void* context) {
  vorn_ie_reader reader;
  vorn_ie_element element;
  int count = 0;
  vorn_ie_reader_init(&reader, data, length);
  while (vorn_ie_next(&reader, &element)) {
    finder(context, element.code, element.at, element.total_length, element.single);
    count++;
  }
  return count;
}

int vorn_kova_parse_ie_callback(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  vorn_kova_parse_ie_ctxt* c = (vorn_kova_parse_ie_ctxt*)context;
  // The walk goes on after a match, so the filled element field is what keeps a later match from
  // replacing the first.
  if (c->element || (c->search_after && element <= c->search_after))
    return 0;
  if (c->length > 0 && total_length != c->length)
    return 0;
  if (c->length < 0 && total_length > -c->length)
    return 0;
  int header;
  if (c->escape == ESC) {
    // An escape element of total length 2 has no sub-code, so its length is tested before
    // element[2] is read.
    if (code != ESC || single || total_length < 3 || element[2] != c->code)
      return 0;
    header = 3;
  } else {
    if (code != c->code)
      return 0;
    header = 2;
  }
  c->element = element;
  c->total_length = total_length;
  // For an escape element a total of 8 leaves 5 content bytes behind the 3-byte header.
  if (!single && total_length - header > 0) {
    c->content = element + header;
    c->content_length = total_length - header;
  }
  return 0;
}

int vorn_find_ie(const vorn_u8* data, int length, vorn_u8 code, vorn_u8 escape, vorn_i32 length_filter,
                 vorn_kova_parse_ie_ctxt* found) {
  *found = vorn_kova_parse_ie_ctxt{};
  found->code = code;
  found->escape = escape;
  found->length = length_filter;
  ParseInfoElement(data, length, vorn_kova_parse_ie_callback, found);
  return found->element != nullptr;
}

#define COM_PARSE_MAX_TRIPLES 8

struct com_triple {
  int code;
  vorn_u8* target;
  int maximum;
  bool found;
};

void ComWRead(vorn_u8* target, const vorn_u8* data, int position, int maximum) {
  int content = data[position + 1];
  // The count takes one byte of the maximum: with 12, a content of 20 is cut to 11.
  if (content > maximum - 1)
    content = maximum - 1;
  if (content < 0)
    content = 0;
  target[0] = (vorn_u8)content;
  for (int i = 0; i < content; i++)
    target[1 + i] = data[position + 2 + i];
}

/* The key a triple is matched against: the code, an escape's sub-code, or a single octet's
 * upper half, with the codeset the element stands in. */
static int com_parse_key(const vorn_ie_element* element, int codeset) {
  // A single octet 0x95 in codeset 6 gives the key 0x690.
  int key = element->code;
  if (element->single)
    key = element->code & 0xF0;
  else if (element->code == ESC && element->total_length >= 3)
    key = COM_PARSE_ESCAPE(element->at[2]);
  return key | (codeset << 8);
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
  vorn_ie_reader reader;
  vorn_ie_element element;
  vorn_ie_reader_init(&reader, data, length);
  reader.zero_framed = 1;
  /* A 0x00 byte that ends the list is its end mark, not an element. */
  while (!(reader.position == reader.length - 1 && data[reader.position] == 0) && vorn_ie_next(&reader, &element)) {
    int key = com_parse_key(&element, codeset);
    for (int i = 0; i < count; i++) {
      // The mask drops COM_PARSE_CLEAR. Found triples are passed over, so a second triple with the
      // same code takes the next such element.
      if (triples[i].found || (triples[i].code & 0xFFF) != key)
        continue;
      triples[i].found = true;
      if (element.single)
        triples[i].target[0] = element.code;
      else
        ComWRead(triples[i].target, element.at, 0, triples[i].maximum);
      break;
    }
    /* A shift names the codeset of the next element only (non-locking) or of all that follow. */
    if (element.single && (element.code & 0xF0) == 0x90) {
      // 0x9E selects codeset 6 for one element; 0x96 keeps it until another locking shift.
      if (element.code & 0x08) {
        codeset = element.code & 0x07;
      } else {
        locked_codeset = element.code & 0x07;
        codeset = locked_codeset;
      }
    } else {
      codeset = locked_codeset;
    }
  }
  return reader.overrun ? 1 : 0;
}
