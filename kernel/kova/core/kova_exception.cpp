/* The first exception of an adapter and the first saved machine exception. */
#include "kova_diag.h"
#include "vorn_dbg.h"

void vorn_kova_set_exception(vorn_kova_adapter* adapter, const char* file, const char* message, vorn_i32 line,
                             const char* note, const void* originator) {
  if (!file)
    return;
  vorn_kova_exception* x = &adapter->exception;
  if (!x->file) {
    x->file = file;
    x->message = message;
    x->line = line;
    x->note = note;
    x->originator = originator;
  }
  DBG_ERR(("KOVA(%d) exception in %s at %d msg:%s note:%s origin:%p", (int)adapter->logical_number, file,
           (int)line, message ? message : "", note ? note : "", originator));
}

void vorn_kova_save_exception(vorn_kova_adapter* adapter, const char* kind, const char* last_state,
                              const char* prev_state, const char* last_message, const char* prev_message,
                              const void* ident, vorn_i32 line) {
  if (!adapter || !kind || !last_state || adapter->saved_exception.kind)
    return;
  vorn_kova_saved_exception* s = &adapter->saved_exception;
  s->kind = kind;
  s->last_state = last_state;
  s->prev_state = prev_state;
  s->last_message = last_message;
  s->prev_message = prev_message;
  s->ident = ident;
  s->line = line;
}
