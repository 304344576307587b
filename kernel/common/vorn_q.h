/* Intrusive doubly linked list: every queue, pool and registry of the kernel modules.
 * No locking inside; the owner of the list holds whatever lock protects it. */
#pragma once

#include "vorn_types.h"

struct vorn_q_link {
  vorn_q_link* prev;
  vorn_q_link* next;
};

struct vorn_q_header {
  vorn_q_link* first;
  vorn_q_link* last;
};

typedef int (*vorn_q_compare)(const void* key, vorn_q_link* element);

void vorn_q_init(vorn_q_header* header);
void vorn_q_add_tail(vorn_q_header* header, vorn_q_link* element);
vorn_q_link* vorn_q_remove(vorn_q_header* header, vorn_q_link* element);
vorn_q_link* vorn_q_find(vorn_q_header* header, const void* key, vorn_q_compare compare);
vorn_q_link* vorn_q_get_head(vorn_q_header* header);
vorn_q_link* vorn_q_get_tail(vorn_q_header* header);
vorn_q_link* vorn_q_get_next(vorn_q_link* element);
vorn_q_link* vorn_q_get_prev(vorn_q_link* element);
int vorn_q_get_nr_of_entries(vorn_q_header* header);

/* The record that embeds `member` at link `link`: for records kept in several lists at once. */
#define VORN_Q_RECORD(link, type, member) \
  ((type*)((char*)(link) - offsetof(type, member)))
