/* Statistics\FAX of the management tree "TTY": fax counts and shares by speed and by hang-up code;
 * a counter that is 0 is not listed. */
#include "sys.h"
#include "tty_fax_stats.h"
#include "tty_mgmt.h"

/* Fax statistics: every counter record names its speed or code through its argument. */
enum { FAX_TOTAL = -1, FAX_OTHER = -2 };

// Serves both speed tables: the record's argument names the speed, and its length tells a share (1
// byte) from a count (4 bytes). build_fax_tables must keep to these lengths.
static void* fax_speed(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  long speed = c->record->argument.number;
  int percent = c->record->len == 1;
  vorn_u32 value = speed == FAX_TOTAL ? vorn_get_fax_speed_statistics_total(-1)
                   : percent          ? vorn_get_fax_speed_statistics_percent((int)speed)
                                      : vorn_get_fax_speed_statistics_total((int)speed);
  // A null answer keeps the entry out of the listing. That also drops a share that rounds down to
  // 0, such as 1 fax of 300, while the total is shown even when it is 0.
  if (speed != FAX_TOTAL && !value)
    return nullptr;
  // The scratch must be as wide as the record's length: a byte for a share, four bytes otherwise.
  return percent && speed != FAX_TOTAL ? mgmt_byte((vorn_u8)value) : mgmt_number(value);
}

// Works as fax_speed does, with the hang-up code as the argument and one more special value for
// the codes without a counter of their own.
static void* fax_fhng(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  long code = c->record->argument.number;
  int percent = c->record->len == 1;
  // 0xFFFF lies beyond the 120 listed codes, so the statistics answer with their shared counter
  // for other codes.
  vorn_u32 which = code == FAX_OTHER ? 0xFFFF : (vorn_u32)code;
  vorn_u32 value = code == FAX_TOTAL ? vorn_get_fax_speed_statistics_total(-1)
                   : percent         ? vorn_fax_get_fax_cls2_err_statistics_percent(which)
                                     : vorn_fax_get_fax_cls2_err_statistics_total(which);
  if (code != FAX_TOTAL && !value)
    return nullptr;
  return percent && code != FAX_TOTAL ? mgmt_byte((vorn_u8)value) : mgmt_number(value);
}

// Each of the four tables ends in this entry, and it wipes the whole record: clearing from the
// speed side empties the hang-up codes as well.
static void* fax_clear(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE)
    vorn_clear_fax_speed_statistics();
  return nullptr;
}

// Fastest first, which is the listing order. Each value must fall in a class of its own: 33600 /
// 2400 is 14, 31200 / 2400 is 13, and so on down to 0.
static const int fax_speeds[FAX_SPEED_CLASSES] = {33600, 31200, 28800, 26400, 24000, 21600, 19200, 16800,
                                                  14400, 12000, 9600,  7200,  4800,  2400,  0};
// The total, 120 codes, the unknown entry and Clear make 123 records.
#define FAX_RECORDS (1 + FAX_FHNG_CODES + 1 + 1)
static char fax_names[2][FAX_RECORDS][16];
static man_var speed_tables[2][1 + FAX_SPEED_CLASSES + 1];
static man_var fhng_tables[2][FAX_RECORDS];

void build_fax_tables(void) {
  // The first record's name doubles as the mark that the tables are built, as static storage
  // starts out null.
  if (speed_tables[0][0].name)
    return;
  for (int percent = 0; percent < 2; percent++) {
    vorn_u8 len = percent ? 1 : 4;
    const char* suffix = percent ? " (%)" : "";
    man_var* s = speed_tables[percent];
    s[0] = {"Total", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = fax_speed}, {.number = FAX_TOTAL}};
    man_var* f = fhng_tables[percent];
    f[0] = {"Total", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = fax_fhng}, {.number = FAX_TOTAL}};
    for (int i = 0; i < FAX_SPEED_CLASSES; i++) {
      char* name = fax_names[percent][i];
      // The record keeps a pointer to the name, so the text has to live in static storage. The
      // longest, "33600 (%)", takes 10 of the 16 bytes with its terminator.
      vorn_snprintf(name, 16, "%d%s", fax_speeds[i], suffix);
      s[1 + i] = {name, MIF_UINT, 0, MAN_FLAG_HANDLER, len, {.handler = fax_speed}, {.number = fax_speeds[i]}};
    }
    s[1 + FAX_SPEED_CLASSES] = {"Clear", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = fax_clear}};
    static char code_names[2][FAX_FHNG_CODES][16];
    for (int code = 0; code < FAX_FHNG_CODES; code++) {
      vorn_snprintf(code_names[percent][code], 16, "%d%s", code, suffix);
      f[1 + code] = {code_names[percent][code], MIF_UINT, 0, MAN_FLAG_HANDLER, len, {.handler = fax_fhng}, {.number = code}};
    }
    f[1 + FAX_FHNG_CODES] = {percent ? "unknown (%)" : "unknown", MIF_UINT, 0, MAN_FLAG_HANDLER, len,
                             {.handler = fax_fhng}, {.number = FAX_OTHER}};
    // This fills the last of the 123 records, index 122, and its flag ends the table.
    f[2 + FAX_FHNG_CODES] = {"Clear", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = fax_clear}};
  }
}

static const man_var fax_speed_table[] = {
    {"Total", MIF_DIR, 0, 0, 0, {.table = speed_tables[0]}},
    {"Percent", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = speed_tables[1]}},
};
static const man_var fax_fhng_table[] = {
    {"Total", MIF_DIR, 0, 0, 0, {.table = fhng_tables[0]}},
    {"Percent", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = fhng_tables[1]}},
};
static const man_var fax_table[] = {
    {"Speed", MIF_DIR, 0, 0, 0, {.table = fax_speed_table}},
    {"FHNG", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = fax_fhng_table}},
};
const man_var statistics_table[] = {
    {"FAX", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = fax_table}},
};
