// A client's ASSIGN data from outside: finding its KEY and UID and rewriting a network ASSIGN
// list (for the adapter's own ids, and for a member card) stay inside the list and inside the
// output room. The first byte is the output room.
#include <stdlib.h>
#include <string.h>

#include "kova_ie.h"

extern "C" int LLVMFuzzerTestOneInput(const vorn_u8* input, size_t size) {
  if (size < 1 || size > 1 + 2 * KOVA_IE_LIST_SIZE)
    return 0;
  int room = input[0];
  int length = (int)(size - 1);
  vorn_u8* list = (vorn_u8*)malloc(length ? length : 1);
  memcpy(list, input + 1, length);

  vorn_kova_key key = {0, {0}};
  char uid[6];
  ParseInfoElement(list, length, vorn_parse_key_callback, &key);
  ParseInfoElement(list, length, vorn_parse_uid_callback, uid);
  if (key.length > sizeof(key.text))
    abort();

  vorn_u8* out = (vorn_u8*)malloc(room ? room : 1);
  int written = vorn_fix_up_net_assign(out, room, list, length);
  if (written < 0 || written > room)
    abort();
  // What was written is a list of whole elements again.
  vorn_ie_reader reader;
  vorn_ie_element element;
  vorn_ie_reader_init(&reader, out, written);
  while (vorn_ie_next(&reader, &element)) {
  }
  if (reader.overrun)
    abort();

  static const vorn_u8 lli[8] = {LLI, 6, 0xD0, 1, 0, 0x10, 0, 0};
  vorn_kova_ie_list card = {0, {0}};
  vorn_kova_net_assign_rewrite r = {0x42, lli, sizeof(lli), &card, 0, 0, 0, 0, 0, 0};
  vorn_kova_rewrite_net_assign(&r, list, length);
  if (card.length > KOVA_IE_LIST_SIZE)
    abort();
  vorn_ie_reader_init(&reader, card.data, card.length);
  while (vorn_ie_next(&reader, &element)) {
  }
  if (reader.overrun)
    abort();
  free(out);
  free(list);
  return 0;
}
