/* What the files of the management tree "TTY" share: the values read handlers hand back (the
 * adapter is served one request at a time, so one scratch of each kind serves all), the answer of
 * a directory record, and the subtrees the root table lists. */
#pragma once

#include "vorn_man.h"
#include "vorn_types.h"

#define MGMT_RANGE 50 /* entries of one range directory (TTY1-50, F1-50, ...) */

extern char mgmt_scratch[128];
void* mgmt_number(vorn_u32 value);
void* mgmt_byte(vorn_u8 value);
void* mgmt_text(const char* value);

/* The handler's answer for a directory: its table when opened, present or absent when read. An
 * absent directory cannot be opened either, so nothing below it is found. */
void* mgmt_directory(int op, const man_var* table, int present);

/* The enclosing enumerated entry (its number) and the range directory above it (its base). */
static inline int mgmt_entry_number(man_ctxt* c, int up) { return c[up].number; }
static inline long mgmt_range_base(man_ctxt* c, int up) { return c[up].index; }

/* How many entries an enumerated directory may have. */
extern vorn_i32 kova_man_max_enums;

extern const man_var global_options_table[];
extern const man_var call_filter_table[];
extern const man_var tty_table[];
extern const man_var statistics_table[];
/* Builds the fax statistic tables, whose names are numbers, once: at the first use of the tree. */
void build_fax_tables(void);
