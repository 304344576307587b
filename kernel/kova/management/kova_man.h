/* What the handlers of a virtual adapter's management tree share. Every handler runs in the
 * adapter's worker for the management entity that asks (`user`), whose scratch words hold the
 * values the engine copies out at once. */
#pragma once

#include <stddef.h>

#include "kova_usr_entity.h"
#include "man_usr.h"
#include "vorn_man.h"

/* The limit of every enumerated name of the tree (A, E, N). */
extern const vorn_i32 kova_man_max_enums;

static inline vorn_kova_usr_entity* kova_man_asker(void* user) { return (vorn_kova_usr_entity*)user; }
static inline vorn_kova_adapter* kova_man_adapter(void* user) { return kova_man_asker(user)->adapter; }
static inline vorn_u32* kova_man_value_scratch(void* user) { return &kova_man_asker(user)->man->value_scratch; }
/* The selector a record's argument string starts with. */
static inline char kova_man_selector(const man_ctxt* context) {
  return ((const char*)context->record->argument.pointer)[0];
}
/* The 0-based number of the enumerated directory `levels` above the handler's own entry. */
static inline long kova_man_enclosing(const man_ctxt* context, int levels) { return context[levels].index; }

/* The n-th record (from 0) of a list; NULL when the list is shorter. */
static inline vorn_q_link* kova_man_nth(vorn_q_header* list, long n) {
  for (vorn_q_link* l = vorn_q_get_head(list); l; l = vorn_q_get_next(l))
    if (n-- == 0)
      return l;
  return nullptr;
}

/* A number read into the value scratch; a string is returned in place. */
void* vorn_man_read_value_by_offset_raw(vorn_kova_usr_entity* user, void* base, long offset, const man_var* record);
/* Reads and writes a field of the adapter record at the record's argument. */
void* kova_adapter_rw(void* value, man_ctxt* context, int op, void* user);
/* A 32-bit value as the engine reads it. */
void* kova_man_number(void* user, vorn_u32 value);
/* An identifier of a live object: its address (its low 32 bits), 0 for none. */
void* kova_man_ident(void* user, const void* object);

/* The views of the tree: Info and Status. */
extern const man_var kova_man_info[];
extern const man_var kova_man_status[];

#define KOVA_SELECT(text) {.pointer = text}
#define KOVA_ENUMS {.pointer = &kova_man_max_enums}
#define KOVA_AT(type, field) {.number = (long)offsetof(type, field)}
/* Short names of the record flags, so that a table row stays on one line. */
#define KOVA_HANDLER MAN_FLAG_HANDLER
#define KOVA_WRITABLE MAN_ACCESS_WRITABLE
#define KOVA_LAST MAN_FLAG_LAST
#define KOVA_ENUM MAN_FLAG_ENUMERATED
