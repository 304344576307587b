/*
 * Links elements through the vorn_q_link embedded in them, so nothing is allocated here and an
 * element can be in one list for each link it embeds.
 */
#include "vorn_q.h"

void vorn_q_init(vorn_q_header* header) {
  header->first = header->last = nullptr;
}

void vorn_q_add_tail(vorn_q_header* header, vorn_q_link* element) {
  element->next = nullptr;
  element->prev = header->last;
  if (header->last)
    header->last->next = element;
  else
    header->first = element;
  header->last = element;
}

// Returns the successor, saved before the links are cleared, so that a loop can remove elements
// while it walks. The element must be in this list: one whose links are both null, in no list,
// would set first and last to null and lose the others.
vorn_q_link* vorn_q_remove(vorn_q_header* header, vorn_q_link* element) {
  vorn_q_link* next = element->next;
  if (element->prev)
    element->prev->next = next;
  else
    header->first = next;
  if (next)
    next->prev = element->prev;
  else
    header->last = element->prev;
  element->prev = element->next = nullptr;
  return next;
}

vorn_q_link* vorn_q_find(vorn_q_header* header, const void* key, vorn_q_compare compare) {
  for (vorn_q_link* e = header->first; e; e = e->next)
    if (compare(key, e) == 0)
      return e;
  return nullptr;
}

vorn_q_link* vorn_q_get_head(vorn_q_header* header) { return header->first; }
vorn_q_link* vorn_q_get_tail(vorn_q_header* header) { return header->last; }
vorn_q_link* vorn_q_get_next(vorn_q_link* element) { return element ? element->next : nullptr; }
vorn_q_link* vorn_q_get_prev(vorn_q_link* element) { return element ? element->prev : nullptr; }

int vorn_q_get_nr_of_entries(vorn_q_header* header) {
  int n = 0;
  for (vorn_q_link* e = header->first; e; e = e->next)
    n++;
  return n;
}
