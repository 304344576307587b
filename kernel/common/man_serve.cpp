/*
 * Serves management requests for a module: a request's pieces are gathered, decoded and run
 * against a record tree, and results go back through the caller's emitter. Indications reach the
 * client's callback in up to two phases, first a look-ahead and then, if the client supplies
 * buffers, the whole data. A helper fetches structure fields for the read handlers.
 */
#include "vorn_man_serve.h"

#include <string.h>

#include "vorn_dbg.h"

// Requests other than write and execute are treated as reads. A read returns 0 even for an unknown
// path, which shows only in the emitter not being called.
vorn_u8 man_run_request(const man_var* root, vorn_u8 req, vorn_entity* e, vorn_u8* area, int room, int* length,
                        man_request* decoded, man_emitter emit, void* user) {
  *length = vorn_copy_xdescr(area, room, e);
  if (*length < 0 || man_decode_request(area, *length, decoded) != 0)
    return WRONG_COMMAND;
  man_request* r = decoded;
  switch (req) {
    case MAN_WRITE:
      return man_write(root, r->path, r->value, nullptr, user, r->context, &r->depth) ? OK : WRONG_COMMAND;
    case MAN_EXECUTE:
      man_execute(root, r->path, nullptr, user, r->context, &r->depth);
      return OK;
    default:
      man_read(root, r->path, emit, nullptr, user, r->context, &r->depth);
      return 0;
  }
}

static void observe(const man_ind_observer* observer, vorn_entity* e, const char* kind, int number) {
  if (observer && observer->phase)
    observer->phase(observer->context, e, kind, number);
}

void man_deliver_indication(vorn_entity* e, vorn_u8 code, const vorn_u8* data, int length,
                            const man_ind_observer* observer) {
  // The look-ahead starts with its own length, low byte first: 270 bytes give 0x0E, 0x01. It lives
  // on this stack, so RBuffer is valid only during the callback.
  int ahead = length < VORN_LOOKAHEAD_MAX ? length : VORN_LOOKAHEAD_MAX;
  vorn_u8 lookahead[2 + VORN_LOOKAHEAD_MAX];
  lookahead[0] = (vorn_u8)ahead;
  lookahead[1] = (vorn_u8)(ahead >> 8);
  memcpy(lookahead + 2, data, ahead);

  DBG_TRC(("ManUsr: Ind:%02x, IndCh:%02x, length=%d", code, 0, length));
  e->Ind = code;
  e->IndCh = 0;
  e->RLength = (vorn_u16)length;
  // Cleared so that an answer left from an earlier indication is not taken for this one.
  e->RNum = 0;
  e->RNR = 0;
  e->complete = length <= VORN_LOOKAHEAD_MAX ? COMPLETE_PHASE1_WHOLE : COMPLETE_PHASE1_PARTIAL;
  e->RBuffer = lookahead;
  observe(observer, e, "M", 0);
  e->callback(e);
  if (observer && observer->log_answer)
    DBG_TRC(("ManUsr: RNR=%d, RNum=%d", e->RNR, e->RNum));
  // Not ready loses the indication: nothing is queued or repeated here.
  if (e->RNR) {
    observe(observer, e, "M-RNR", e->RNR);
    e->RNR = 0;
    return;
  }
  if (!e->RNum) {
    observe(observer, e, "M", 1);
    return;
  }
  // The block was in the client's hands during phase 1, so the code is set again.
  e->Ind = code;
  vorn_copy_ind_to_user(e, data, length);
  e->complete = COMPLETE_PHASE2;
  observe(observer, e, "M", 2);
  e->callback(e);
}

// Returns `scratch` for numbers, so the result lasts only as long as the caller's scratch.
void* man_read_field(vorn_u32* scratch, void* base, long offset, const man_var* record, int string_in_place) {
  vorn_u8* value = (vorn_u8*)base + offset;
  if (record->type == MIF_ASCIIZ)
    return string_in_place ? value : nullptr;
  if (record->len > 4)
    return nullptr;
  vorn_u32 stored = 0;
  switch (record->type) {
    case MIF_INT:
    case MIF_UINT:
    case MIF_HINT:
    case MIF_BITFLD:
      *scratch = 0;
      memcpy(scratch, value, record->len);
      return scratch;
    case MIF_BOOLEAN:
      // Any nonzero byte counts as true: 0, 2, 0 gives 1.
      memcpy(&stored, value, record->len);
      *scratch = stored ? 1 : 0;
      return scratch;
    default:
      DBG_FTL(("Read of type %02x not supported", record->type));
      return nullptr;
  }
}
