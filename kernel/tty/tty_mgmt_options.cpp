/* GlobalOptions of the management tree "TTY": the option bits, the init line, the cause for calls
 * no port takes and the hang-up delay. */
#include "tty_mgmt.h"
#include "tty_module.h"

// One handler serves all the single-bit records, whose argument is the bit mask. It works on the
// same word that GlobalOptionsRaw exposes, so a change through either shows in the other.
static void* global_options_proc(void* value, man_ctxt* c, int op, void*) {
  vorn_u32 bit = (vorn_u32)c->record->argument.number;
  if (op == MAN_OP_READ)
    return mgmt_byte(global_options & bit ? 1 : 0);
  if (op == MAN_OP_WRITE) {
    // Any non-zero byte sets the bit, and the other options are kept: with 0x05 stored, clearing
    // 0x04 leaves 0x01.
    if (*static_cast<vorn_u8*>(value))
      global_options |= bit;
    else
      global_options &= ~bit;
  }
  return nullptr;
}

static void* cause_proc(void* value, man_ctxt*, int op, void*) {
  if (op == MAN_OP_READ)
    return &ports_unavailable_cause;
  // The top bit is cut off, so a written 0x90 is stored as 0x10.
  if (op == MAN_OP_WRITE)
    ports_unavailable_cause = *static_cast<vorn_u8*>(value) & 0x7F;
  return nullptr;
}

// The masks here must match those that read_configuration in tty_module.cpp passes for the same
// names, or a stored option would set a different bit than the tree shows.
const man_var global_options_table[] = {
    {"GlobalOptionsRaw", MIF_HINT, MAN_ACCESS_WRITABLE, 0, 4, {.data = &global_options}},
    {"FAX_FORCE_ECM", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x01}},
    {"FAX_FORCE_V34", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x02}},
    {"FAX_FORCE_SEP_SUB_PWD", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x04}},
    {"VORN_FAX_ALLOW_V34_CODES", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x08}},
    {"VORN_FAX_ALLOW_HIRES", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x10}},
    {"VORN_ISDN_IGNORE_NUMBER_TYPE", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x20}},
    {"TTY_INIT", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 0, 64, {.data = vorn_tty_init_prm}},
    {"Cause", MIF_HINT, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = cause_proc}},
    {"WaitSigDisc", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_LAST, 4, {.data = &vorns_tty_wait_sig_disc}},
};
