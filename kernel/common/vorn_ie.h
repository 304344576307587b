/* Information-element lists: {code, length, content} elements, single-octet elements with bit 7
 * set, one-byte 0x00 elements and the escape element 0x7F. Everything that reads a list goes
 * through the bounded reader below, so no reader ever looks past the list's end. */
#pragma once

#include "vorn_types.h"

/* One element as the reader sees it. */
struct vorn_ie_element {
  vorn_u8 code;           /* the first byte */
  vorn_u8 single;         /* 1: a single-octet element (bit 7 set) */
  const vorn_u8* at;      /* its first byte */
  int total_length;       /* 1 for single-octet and 0x00 elements, else L + 2 */
};

/* A position in a list of `length` bytes. */
struct vorn_ie_reader {
  const vorn_u8* data;
  int length;
  int position;
  int overrun; /* set when an element's length byte or content runs past the end */
  int zero_framed; /* 1: a 0x00 byte starts {0x00, L, content} (ComParse); 0: it is one byte */
};

static inline void vorn_ie_reader_init(vorn_ie_reader* reader, const vorn_u8* data, int length) {
  reader->data = data;
  reader->length = data && length > 0 ? length : 0;
  reader->position = 0;
  reader->overrun = 0;
  reader->zero_framed = 0;
}

/* Takes the next element whole. 0 at the end of the list, and at an element that would run past
 * it (which sets `overrun` and ends the walk). */
int vorn_ie_next(vorn_ie_reader* reader, vorn_ie_element* element);

/* Called for each element: code is its first byte, element points at it, total_length is 1 for
 * single-octet and 0x00 elements and L + 2 otherwise. The result is ignored. */
typedef int (*vorn_ie_finder)(void* context, vorn_u8 code, const vorn_u8* element, int total_length,
                              int single);

/* Walks `length` bytes and returns the number of elements reported. An element whose length
 * byte or content would run past the end is not reported and ends the walk, so a finder never
 * sees bytes outside the list. */
int ParseInfoElement(const vorn_u8* data, int length, vorn_ie_finder finder, void* context);

/* The element finder both modules use with ParseInfoElement. The caller zeroes the outputs (or
 * uses vorn_find_ie); the first matching element wins. */
struct vorn_kova_parse_ie_ctxt {
  vorn_u8 code;     /* element code, or the escape sub-code */
  vorn_u8 escape;   /* 0x7F: seek an escape element with that sub-code; 0: a plain code */
  vorn_i32 length;  /* > 0: total length must equal it; < 0: at most its absolute value; 0: any */
  const vorn_u8* search_after; /* only elements located after it count; NULL: all */
  const vorn_u8* content;      /* out: first content byte, NULL when the content is empty */
  const vorn_u8* element;      /* out: the element found */
  vorn_i32 total_length;       /* out */
  vorn_i32 content_length;     /* out */
};

/* A single-octet element matches a plain search for its own code, with no content. */
int vorn_kova_parse_ie_callback(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single);

/* Finds the first element of a plain code (escape 0) or of an escape sub-code (escape 0x7F)
 * whose total length passes `length_filter`; fills `found` and returns 1, or 0 when none. */
int vorn_find_ie(const vorn_u8* data, int length, vorn_u8 code, vorn_u8 escape, vorn_i32 length_filter,
                 vorn_kova_parse_ie_ctxt* found);

/* ComParse code word: bit 0x1000 clears the target's length byte before the walk; the low
 * twelve bits are the element key (its code, or 0x800 + sub-code for an escape element) with
 * the codeset in bits 8..10. */
#define COM_PARSE_CLEAR 0x1000
#define COM_PARSE_ESCAPE(sub_code) (0x800 | (sub_code))

/* Finds elements of a list: `count` triples {int code word, vorn_u8* target, int maximum} follow.
 * Each triple takes the first matching element: a single octet whole into target[0], any other
 * element as its content bytes behind target[0] = their number, at most `maximum` bytes in all.
 * Returns 0, or 1 when an element runs past the end of the data. */
int ComParse(const vorn_u8* data, int length, int count, ...);
/* Copies the element at data[position] (code, length, content) into target as above. */
void ComWRead(vorn_u8* target, const vorn_u8* data, int position, int maximum);
