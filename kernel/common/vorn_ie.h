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
