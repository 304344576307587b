/*
 * Serves management requests for a pseudo-adapter with a single client slot. Requests with Req 0
 * are answered on the spot; others are only noted under the lock in the shared state, and the
 * worker body vorn_man_drv_dpc carries them out. For reads, writes and executes it runs the
 * request engine, which fills the answer buffers through vorn_man_add_ie; these are then delivered
 * as indications before the return code. The state must be cleared and the worker created before
 * the adapter is published.
 */
#include "vorn_man_drv.h"

#include <string.h>

#include "vorn_dbg.h"
#include "vorn_ie.h"
#include "vorn_man_serve.h"

vorn_man_drv vorn_man_drv_state;

static vorn_man_drv* const drv = &vorn_man_drv_state;

static void man_drv_request(vorn_entity* e);

static vorn_adapter_descriptor man_drv_descriptor = {IDI_DRIVER_MANAGEMENT, 0, VORN_MAN_DRV_FEATURES,
                                                     vorn_management_request};

int vorn_start_management(vorn_u32 logical_adapter_number) {
  // This test must precede the memset, which would otherwise wipe the client and buffers of a
  // running adapter.
  if (drv->in_use)
    return -1;
  memset(drv, 0, sizeof(*drv));
  drv->in_use = 1;
  drv->logical_adapter_number = logical_adapter_number;
  if (vorn_man_drv_init_worker(vorn_man_drv_dpc) != 0) {
    drv->in_use = 0;
    return -1;
  }
  // Publishing comes last because requests can arrive from then on and need the worker.
  if (vorn_os_add_adapter_descriptor(&man_drv_descriptor, 1) != 0)
    DBG_ERR(("DRV(%d) failed to publish the management adapter", (int)logical_adapter_number));
  return 0;
}

int vorn_stop_management(void) {
  if (!drv->in_use)
    return 0;
  vorn_man_drv_remove_worker();
  int result = vorn_os_add_adapter_descriptor(&man_drv_descriptor, 0);
  drv->in_use = 0;
  return result;
}

static void sync_request(vorn_entity* e) {
  vorn_sync_req* req = (vorn_sync_req*)e;
  int number = (int)drv->logical_adapter_number;
  // On these requests Rc carries the query code on entry, and the result is written into the same
  // record without a callback. Unknown codes leave the record untouched.
  switch (e->Rc) {
    case IDI_SYNC_REQ_GET_NAME:
      strncpy(req->GetName.name, drv_man_get_driver_name(), sizeof(req->GetName.name) - 1);
      // strncpy adds no NUL when the name fills the field.
      req->GetName.name[sizeof(req->GetName.name) - 1] = 0;
      DBG_LOG(("DRV(%d) GET_NAME=<%s>", number, req->GetName.name));
      break;
    case IDI_SYNC_REQ_GET_SERIAL:
      req->GetSerial.serial = VORN_MAN_DRV_SERIAL;
      DBG_LOG(("DRV(%d) GET_SERIAL=%d", number, VORN_MAN_DRV_SERIAL));
      break;
    case IDI_SYNC_REQ_GET_FEATURES:
      req->GetFeatures.features = VORN_MAN_DRV_FEATURES;
      DBG_LOG(("DRV(%d) GET_FEATURES (%04x)", number, VORN_MAN_DRV_FEATURES));
      break;
    case IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR:
      req->GetLogicalAdapterNr.logical_adapter_number = drv->logical_adapter_number;
      req->GetLogicalAdapterNr.controller = 0;
      req->GetLogicalAdapterNr.total_controllers = 0;
      DBG_LOG(("DRV(%d) GET_LOGICAL_ADAPTER_NR", number));
      break;
    default:
      break;
  }
}

void vorn_management_request(vorn_entity* e) {
  if (e->Req == 0) {
    sync_request(e);
    return;
  }
  man_drv_request(e);
}

static void man_drv_request(vorn_entity* e) {
  vorn_man_drv_enter_lock("man_req");
  // pending holds one code and is no queue: until the worker has fetched it, further requests are
  // logged and dropped.
  if (drv->pending) {
    vorn_man_drv_leave_lock("man_req");
    DBG_FTL(("M-REQ: ignore request"));
    return;
  }
  // Even a first request that is no valid ASSIGN takes the slot, so that the worker knows whom to
  // answer; it frees the slot again under MAN_DRV_NOT_ASSIGN.
  if (!drv->assigned) {
    drv->assigned = e;
    if (e->Id == MAN_ID && e->Req == ASSIGN) {
      drv->pending = MAN_DRV_ASSIGN;
    } else {
      drv->pending = MAN_DRV_NOT_ASSIGN;
      DBG_ERR(("M-ASSIGN failed Id:%02x, Req:%02x", e->Id, e->Req));
    }
  } else if (drv->assigned == e) {
    drv->pending = MAN_DRV_REQUEST;
  } else if (!drv->refused) {
    // A second client goes into its own field and pending stays idle, so its refusal does not
    // disturb the assigned client.
    drv->refused = e;
    DBG_FTL(("M-REQ Id:%02x, Req:%02x failed. ASSIGNED:%p, REQUESTED:%p", e->Id, e->Req, drv->assigned, e));
  }
  vorn_man_drv_schedule_worker();
  vorn_man_drv_leave_lock("man_req");
}

static void answer(vorn_entity* e, vorn_u8 rc) {
  // The result fields are filled first because the callback is given nothing but the entity.
  e->complete = COMPLETE_RC;
  e->Rc = rc;
  e->callback(e);
}

/* Appends an element to the current answer buffer, moving on to the next in multi-indication mode. */
static int vorn_man_add_ie(const vorn_u8* element, void*, void*) {
  if (!element) {
    DBG_FTL(("Unhandled I.E."));
    return 0;
  }
  int n = element[1] + 2;
  vorn_man_drv_buffer* buffer = &drv->answer[drv->current_buffer];
  // The last byte is kept free for the zero appended before delivery, so a buffer takes 2151 bytes
  // of elements. At length 2100 an element of 60 bytes no longer fits and goes whole into the next
  // buffer.
  if (buffer->length + n > VORN_MAN_DRV_BUFFER_SIZE - 1) {
    if (!drv->multi_indication || drv->current_buffer >= VORN_MAN_DRV_BUFFERS - 1) {
      DBG_FTL(("I.E. ignored due to buffer overflow"));
      return 0;
    }
    buffer = &drv->answer[++drv->current_buffer];
    // Only the first buffer is reset per request; this one may still hold the length of an earlier
    // answer.
    buffer->length = 0;
  }
  memcpy(buffer->data + buffer->length, element, n);
  buffer->length += n;
  return n;
}

static void man_fill_ind_count_element(vorn_man_drv* state, int index, int count) {
  // The length byte 0x11 is 17: six more header bytes, nine of name, the count and a closing zero.
  // With the first two bytes the element is 19 long, as set below.
  static const vorn_u8 head[] = {0x7F, 0x11, 0x80, MIF_UINT, 0x04, 0x00, 0x01, 0x09};
  vorn_man_drv_buffer* buffer = &state->answer[index];
  memcpy(buffer->data, head, sizeof(head));
  memcpy(buffer->data + sizeof(head), "ind_count", 9);
  buffer->data[sizeof(head) + 9] = (vorn_u8)count;
  buffer->data[sizeof(head) + 10] = 0;
  buffer->length = sizeof(head) + 11;
}

static void man_usr_delivery_ind(vorn_man_drv* state, int index) {
  vorn_man_drv_buffer* buffer = &state->answer[index];
  man_deliver_indication(state->assigned, state->indication_code, buffer->data, buffer->length, nullptr);
}

static void man_usr_process_req(vorn_u8 req, vorn_man_drv* state) {
  vorn_entity* e = state->assigned;
  int length = 0;
  state->current_buffer = 0;
  state->answer[0].length = 0;
  vorn_u8 rc = man_run_request(drv_man_get_driver_root(), req, e, state->request.data, MAN_REQUEST_AREA, &length,
                               &state->decoded, vorn_man_add_ie, state);
  if (length >= 0)
    state->request.length = (vorn_u16)length;
  // A nonzero code ends the request here, without indications, even if elements were already
  // gathered.
  if (rc) {
    answer(e, rc);
    return;
  }
  if (!state->answer[0].length) {
    answer(e, WRONG_COMMAND);
    return;
  }
  int used = (int)state->current_buffer + 1;
  state->indication_code = MAN_INFO_IND;
  // The count goes out ahead of the data, so the client knows how many indications follow. It uses
  // the extra buffer behind the eight that hold answers.
  if (state->multi_indication && used > 1) {
    man_fill_ind_count_element(state, VORN_MAN_DRV_BUFFERS, used);
    man_usr_delivery_ind(state, VORN_MAN_DRV_BUFFERS);
  }
  for (int i = 0; i < used; i++) {
    state->answer[i].data[state->answer[i].length++] = 0;
    man_usr_delivery_ind(state, i);
  }
  state->indication_code = 0;
  answer(e, OK);
}

/* Multi-indication answers, asked for by bit 0 of the first byte of an LLI in the ASSIGN. */
static vorn_u32 wants_multi_indication(const vorn_entity* e) {
  if (!e->XNum || !e->X || !e->X[0].data)
    return 0;
  vorn_u8 lli[12] = {0};
  ComParse(e->X[0].data, e->X[0].length, 1, COM_PARSE_CLEAR | LLI, lli, (int)sizeof(lli));
  // lli[0] is the number of content bytes copied and lli[1] the first of them. Without an LLI the
  // count stays 0 and the answer is no.
  return lli[0] >= 1 && (lli[1] & 0x01);
}

void vorn_man_drv_dpc(void) {
  vorn_man_drv_enter_lock("man_dpc");
  // Both notes are taken and cleared in one locked step, before any callback runs. A client that
  // issues its next request from its callback therefore does not find pending still set.
  vorn_entity* refused = drv->refused;
  vorn_u32 pending = drv->pending;
  drv->refused = nullptr;
  drv->pending = MAN_DRV_IDLE;
  vorn_man_drv_leave_lock("man_dpc");

  // Zero in the low five bits of Id marks an entity without an assigned id, which gets the assign
  // form of the code.
  if (refused)
    answer(refused, (refused->Id & 0x1F) == 0 ? (vorn_u8)(ASSIGN_RC + OUT_OF_RESOURCES) : (vorn_u8)OUT_OF_RESOURCES);
  vorn_entity* e = drv->assigned;
  if (!pending || !e || !e->callback)
    return;
  switch (pending) {
    case MAN_DRV_ASSIGN:
      drv->multi_indication = wants_multi_indication(e);
      // The Id is set before the answer so that the callback already sees it.
      e->Id = 2;
      answer(e, ASSIGN_OK);
      break;
    case MAN_DRV_NOT_ASSIGN:
      drv->assigned = nullptr;
      answer(e, ASSIGN_RC + OUT_OF_RESOURCES);
      break;
    case MAN_DRV_REQUEST:
      if (e->Req == MAN_READ || e->Req == MAN_WRITE || e->Req == MAN_EXECUTE) {
        man_usr_process_req(e->Req, drv);
      } else if (e->Req == REMOVE) {
        // The slot is freed before the answer, so the callback can already assign anew.
        drv->assigned = nullptr;
        e->Id = 0;
        answer(e, OK);
      } else {
        answer(e, WRONG_COMMAND);
      }
      break;
  }
}

void* vorn_man_read_value_by_offset(vorn_man_drv* state, void* base, long offset, const man_var* record) {
  // Numbers come back through the one scratch field, so a value must be used before the next is
  // read.
  return man_read_field(&state->scratch, base, offset, record, 0);
}

int vorn_man_write_value_by_offset(const void* source, void* base, long offset, const man_var* record) {
  vorn_u8* value = (vorn_u8*)base + offset;
  switch (record->type) {
    case MIF_INT:
    case MIF_UINT:
    case MIF_HINT:
    case MIF_BITFLD:
      if (record->len > 4)
        return -1;
      memcpy(value, source, record->len);
      return 0;
    case MIF_BOOLEAN: {
      // flag is four bytes, so a longer record would overrun it in the copy below.
      if (record->len > 4)
        return -1;
      vorn_u32 flag = 0;
      memcpy(&flag, source, record->len);
      // Any nonzero value is stored as 1; a source byte of 5 becomes 1.
      flag = flag ? 1 : 0;
      /* Stored in the variable's own width; a three-byte flag is three bytes, not four. */
      memcpy(value, &flag, record->len);
      return 0;
    }
    case MIF_ASCIIZ:
      return -1;
    default:
      DBG_FTL(("Read of type %02x not supported", record->type));
      return -1;
  }
}
