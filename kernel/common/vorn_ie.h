/* Information-element lists: {code, length, content} elements, single-octet elements with bit 7
 * set, one-byte 0x00 elements and the escape element 0x7F. */
#pragma once

#include "vorn_types.h"

/* Called for each element: code is its first byte, element points at it, total_length is 1 for
 * single-octet and 0x00 elements and L + 2 otherwise. The result is ignored. */
typedef int (*vorn_ie_finder)(void* context, vorn_u8 code, const vorn_u8* element, int total_length,
                              int single);

/* Walks `length` bytes and returns the number of elements reported. An element whose length
 * byte or content would run past the end is not reported and ends the walk, so a finder never
 * sees bytes outside the list. */
int ParseInfoElement(const vorn_u8* data, int length, vorn_ie_finder finder, void* context);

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
