// Element lists from outside: the walker, the finder and ComParse never look past the list and
// report only elements inside it. The first three bytes choose the search; the rest is the list.
#include <stdlib.h>
#include <string.h>

#include "vorn_ie.h"
#include "vorn_xdi.h"

namespace {

struct Walk {
  const vorn_u8* begin;
  const vorn_u8* end;
  unsigned sum;
};

int touch(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  Walk* walk = static_cast<Walk*>(context);
  if (element < walk->begin || element + total_length > walk->end || element[0] != code)
    abort();
  if (single != ((code & 0x80) ? 1 : 0))
    abort();
  for (int i = 0; i < total_length; i++)  // every byte of a reported element is readable
    walk->sum += element[i];
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const vorn_u8* input, size_t size) {
  if (size < 3)
    return 0;
  vorn_u8 code = input[0];
  vorn_u8 escape = (input[1] & 1) ? ESC : 0;
  vorn_i32 filter = static_cast<int8_t>(input[2]);
  int length = static_cast<int>(size - 3);
  // A copy of exactly the list's size, so that a read past it is caught.
  vorn_u8* list = static_cast<vorn_u8*>(malloc(length ? length : 1));
  memcpy(list, input + 3, length);

  Walk walk{list, list + length, 0};
  ParseInfoElement(list, length, touch, &walk);

  vorn_kova_parse_ie_ctxt found;
  if (vorn_find_ie(list, length, code, escape, filter, &found)) {
    if (found.element < list || found.element + found.total_length > list + length)
      abort();
    if (found.content && (found.content < found.element ||
                          found.content + found.content_length > found.element + found.total_length))
      abort();
  }

  vorn_u8 plain[256], escaped[256], single[2];
  ComParse(list, length, 3, COM_PARSE_CLEAR | code, plain, (int)sizeof(plain),
           COM_PARSE_CLEAR | COM_PARSE_ESCAPE(code), escaped, (int)sizeof(escaped), COM_PARSE_CLEAR | (code & 0xF0),
           single, (int)sizeof(single));
  free(list);
  return 0;
}
