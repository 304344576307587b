/*
 * Stores the state, message and line of a state-machine exception in a record, and can also print
 * them as one error line.
 */
#include "kova_fsm.h"

#include "vorn_dbg.h"

void vorn_kova_fsm_note_exception(vorn_kova_fsm_exception* record, const char* state, const char* message,
                                  vorn_i32 line, const char* prev_state, const char* prev_message) {
  // Only the pointers are kept, so the strings must outlive the record, as the machines' literal
  // names do.
  record->state = state;
  record->message = message;
  record->line = line;
  record->prev_state = prev_state;
  record->prev_message = prev_message;
}

void vorn_kova_fsm_exception_logged(vorn_kova_fsm_exception* record, const char* machine, vorn_u32 number,
                                    const void* owner, vorn_i32 line, const char* state, const char* message,
                                    const char* prev_state, const char* prev_message) {
  vorn_kova_fsm_note_exception(record, state, message, line, prev_state, prev_message);
  // The line number is not printed; it stays in the record.
  DBG_ERR(("KOVA(%d) %s exception (%s : %s)(%s,%s) [%p]", (int)number, machine, state, message, prev_state,
           prev_message, owner));
}
