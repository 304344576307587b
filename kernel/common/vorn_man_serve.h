/* Serving management requests to a client entity: the part both management servers share (the
 * module's driver adapter and each virtual adapter's management entity). */
#pragma once

#include "vorn_man.h"
#include "vorn_xdi.h"

/* Runs one request `req` (MAN_READ, MAN_WRITE or MAN_EXECUTE) of entity `e` against `root`: its
 * data is gathered into `area` (`room` bytes; the length goes to `*length`) and decoded into
 * `decoded`. Returns the return code for the client, or 0 after a read, whose elements went to
 * `emit`: the caller then indicates them, or answers WRONG_COMMAND when there were none. */
vorn_u8 man_run_request(const man_var* root, vorn_u8 req, vorn_entity* e, vorn_u8* area, int room, int* length,
                        man_request* decoded, man_emitter emit, void* user);

/* Who watches an indication exchange: `phase` is told "M" 0 before the first call, then "M-RNR"
 * with the client's RNR answer, "M" 1 when the client took the look-ahead data, or "M" 2 before
 * the second call. `log_answer` adds the TRC line of the client's RNR and RNum answer. */
struct man_ind_observer {
  void (*phase)(void* context, vorn_entity* e, const char* kind, int number);
  void* context;
  int log_answer;
};

/* Hands `length` bytes to the client as indication `code` in the two phases of the request
 * interface. A client that answers not ready (or discard) loses the indication. */
void man_deliver_indication(vorn_entity* e, vorn_u8 code, const vorn_u8* data, int length,
                            const man_ind_observer* observer);

/* The value of a record's type at base + offset, as the engine reads it: numbers and booleans of
 * up to four bytes through `*scratch`; a MIF_ASCIIZ in place when `string_in_place`, else NULL.
 * NULL for anything else. */
void* man_read_field(vorn_u32* scratch, void* base, long offset, const man_var* record, int string_in_place);
