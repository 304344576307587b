/* CallFilter of the management tree "TTY": the table of incoming-call filters, 200 entries in four
 * range directories, each a number and the protocol table row that calls from it get. */
#include <string.h>

#include "isdn.h"
#include "sys.h"
#include "tty_mgmt.h"

// A data record needs an address to read from, so the constant is kept in a variable.
static vorn_u32 n_call_filters = N_CALL_FILTERS;

// Finds the filter behind a numbered entry, which lies "up" levels above the current record, with
// its range one level higher. Entry 3 of F51-100 gives 50 + 3 - 1 = index 52. Numbers above 50
// must be refused: the enumeration limit is 99, and they would show filters of the next range a
// second time.
static vorn_call_filter_entry* filter_of(man_ctxt* c, int up) {
  int n = mgmt_entry_number(c, up);
  long e = mgmt_range_base(c, up + 1) + n - 1;
  return n <= MGMT_RANGE && e >= 0 && e < N_CALL_FILTERS ? &vorn_tty_call_filter.entries[e] : nullptr;
}

// Serves the four records of one filter, told apart by their argument: 0 the position, 1 the
// calling number, 2 the protocol, and 3 the reset, which is the default case.
static void* filter_value(void* value, man_ctxt* c, int op, void*) {
  vorn_call_filter_entry* f = filter_of(c, 1);
  if (!f)
    return nullptr;
  switch (c->record->argument.number) {
    case 0:
      return op == MAN_OP_READ ? mgmt_number((vorn_u32)(f - vorn_tty_call_filter.entries) + 1) : nullptr;
    case 1:
      if (op == MAN_OP_READ)
        return f->number;
      if (op == MAN_OP_WRITE) {
        const char* v = static_cast<const char*>(value);
        // The active count is the number of entries with a non-empty number, so it moves only when
        // a number appears or disappears; replacing one number by another leaves it alone. This
        // has to come before the copy, which overwrites the old number.
        if (!f->number[0] && v[0])
          vorn_tty_call_filter.count++;
        else if (f->number[0] && !v[0] && vorn_tty_call_filter.count > 0)
          vorn_tty_call_filter.count--;
        vorn_snprintf(f->number, 46, "%s", v);
      }
      return nullptr;
    case 2:
      if (op == MAN_OP_READ) {
        const char* name = vorn_tty_isdn_get_protocol_name(f->protocol_index);
        // An index whose row has no name is set back to row 0 in the entry itself, so a read can
        // change the filter.
        if (!name || !name[0])
          f->protocol_index = 0;
        return mgmt_text(vorn_tty_isdn_get_protocol_name(f->protocol_index));
      }
      if (op == MAN_OP_WRITE) {
        const char* name;
        // The table ends at a null name, while rows with an empty name are skipped but still count
        // as an index. A name that matches no row leaves the protocol as it was.
        for (int i = 0; (name = vorn_tty_isdn_get_protocol_name(i)); i++) {
          if (name[0] && !str_i_cmp(name, static_cast<const char*>(value))) {
            f->protocol_index = (vorn_u8)i;
            break;
          }
        }
      }
      return nullptr;
    default:
      if (op == MAN_OP_EXECUTE) {
        // The count is lowered before the number is emptied, as the number tells whether this
        // entry was counted.
        if (f->number[0] && vorn_tty_call_filter.count > 0)
          vorn_tty_call_filter.count--;
        f->number[0] = 0;
        f->protocol_index = 0;
      }
      return nullptr;
  }
}

static const man_var filter_entry_table[] = {
    {"Nr", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = filter_value}, {.number = 0}},
    {"Number", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 46, {.handler = filter_value}, {.number = 1}},
    {"Protocol", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 24, {.handler = filter_value}, {.number = 2}},
    {"Reset", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = filter_value}, {.number = 3}},
};

static void* filter_dir(void*, man_ctxt* c, int op, void*) {
  // Here the context is the numbered entry itself, hence level 0; filter_value runs one level
  // deeper and passes 1.
  return mgmt_directory(op, filter_entry_table, filter_of(c, 0) != nullptr);
}

static const man_var filter_range_table[] = {
    {"F", MIF_DIR, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 0, {.handler = filter_dir},
     {.pointer = &kova_man_max_enums}},
};

static void* filter_range(void*, man_ctxt* c, int op, void*) {
  // The index is the range's base, so a range is present while its first filter lies within the
  // table.
  return mgmt_directory(op, filter_range_table, c->index < N_CALL_FILTERS);
}

static void* filter_info(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  if (c->record->argument.number == 0)
    return mgmt_number(vorn_tty_call_filter.count);
  mgmt_scratch[0] = 0;
  int n = 0;
  for (int i = 0; vorn_tty_isdn_get_protocol_name(i); i++) {
    const char* name = vorn_tty_isdn_get_protocol_name(i);
    // The separator is written only once some text is there, so unnamed rows leave no stray
    // commas.
    if (name[0])
      n += vorn_snprintf(mgmt_scratch + n, (int)sizeof(mgmt_scratch) - n, "%s%s", n ? ", " : "", name);
  }
  return mgmt_scratch;
}

static void* reset_filters(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE) {
    unsigned long saved = quarn_splimp();
    // The count is part of the cleared record, so it drops to 0 together with the entries it
    // describes.
    memset(&vorn_tty_call_filter, 0, sizeof(vorn_tty_call_filter));
    quarn_splx(saved);
  }
  return nullptr;
}

const man_var call_filter_table[] = {
    {"TotalFilters", MIF_UINT, 0, 0, 4, {.data = &n_call_filters}},
    {"ActiveFilters", MIF_INT, 0, MAN_FLAG_HANDLER, 4, {.handler = filter_info}, {.number = 0}},
    {"AvailableProtocols", MIF_ASCIIZ, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_info}, {.number = 1}},
    {"F1-50", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 0}},
    {"F51-100", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 50}},
    {"F101-150", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 100}},
    {"F151-200", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 150}},
    {"Reset", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = reset_filters}},
};
