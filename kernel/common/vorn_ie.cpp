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
