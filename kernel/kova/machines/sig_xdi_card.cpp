/* Where a call object meets its card and its peers: the card callback, which only posts, and
 * the two entry points through which every message reaches the SigXdi machine. */
#include <string.h>

#include "kova_ie.h"
#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_usr_actions.h"
#include "sig_xdi_actions.h"

#define SIG_XDI_ESC_B_CHANNEL 0x18
#define SIG_XDI_B_CHANNEL_MASK 0x1F
#define SIG_XDI_IND_HOLD 0x24
#define SIG_XDI_IND_RETRIEVE 0x25
#define SIG_XDI_SITE_NO_CURRENT_IND 6

static vorn_u32 card_ind_message(vorn_u8 ind) {
  switch (ind) {
    case HANGUP: return SIG_XDI_HANGUP_IND;
    case CALL_IND: return SIG_XDI_CALL_IND;
    case INDICATE_IND: return SIG_XDI_INDICATE_IND;
    default: return SIG_USR_TUNNELING_IND;
  }
}

static void post(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, vorn_u32 message) {
  vorn_kova_send_ipc(object->adapter, slot, vorn_kova_sig_xdi_ipc_input, nullptr, object, object, message, 0, 0);
}

void sig_xdi_entity_callback(vorn_entity* e) {
  vorn_kova_xdi_entity* object = VORN_Q_RECORD(e, vorn_kova_xdi_entity, sig_e);
  if (e->complete == COMPLETE_RC) {
    post(object, &object->rc_ipc, e->Rc == OK ? SIG_XDI_RC_OK : SIG_XDI_RC_FAILED);
    return;
  }
  if (object->discard_ind) {
    e->RNum = 0;
    e->RNR = RNR_DISCARD;
  } else if (object->sig_ind_busy || object->sig_ind_susp) {
    e->RNum = 0;
    e->RNR = RNR_NOT_READY;
  } else if (e->complete != COMPLETE_PHASE2) {
    object->cur_ind = e->Ind;
    object->rcv_descr.length = KOVA_IE_LIST_SIZE;
    object->rcv_descr.data = object->cur_ind_data;
    e->R = &object->rcv_descr;
    e->RNum = 1;
    e->RNR = RNR_TAKEN;
  } else {
    object->sig_ind_busy = 1;
    /* No more than the room the card was given, whatever it says it wrote. */
    object->cur_ind_length = e->R[0].length > KOVA_IE_LIST_SIZE ? KOVA_IE_LIST_SIZE : e->R[0].length;
    if (object->cur_ind == HANGUP && !object->hangup_saved) {
      memcpy(object->saved_hangup.data, object->cur_ind_data, object->cur_ind_length);
      object->saved_hangup.length = object->cur_ind_length;
      object->hangup_saved = 1;
    }
    post(object, &object->ind_ipc, card_ind_message(object->cur_ind));
  }
  e->Ind = 0;
}

/* A card indication on its way into the machine: the owner in service mode takes a HANGUP as
 * any other indication; the B channel and the hold state are noted. */
static vorn_u32 preprocess_card_ind(vorn_kova_xdi_entity* object, vorn_u32 message) {
  if (message == SIG_XDI_HANGUP_IND && object->owner && object->owner->in_service_mode)
    return SIG_USR_TUNNELING_IND;
  vorn_kova_parse_ie_ctxt found;
  if (vorn_find_ie(object->cur_ind_data, object->cur_ind_length, SIG_XDI_ESC_B_CHANNEL, ESC, 0, &found) &&
      found.content) {
    object->b_channel_known = 1;
    object->b_channel = found.content[0] & SIG_XDI_B_CHANNEL_MASK;
  }
  if (message == SIG_USR_TUNNELING_IND && object->cur_ind == SIG_XDI_IND_HOLD)
    object->held = 1;
  if (message == SIG_USR_TUNNELING_IND && object->cur_ind == SIG_XDI_IND_RETRIEVE)
    object->held = 0;
  return message;
}

void vorn_kova_sig_xdi_ipc_input(vorn_kova_ipc* slot) {
  vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)slot->destination;
  vorn_u32 message = slot->msg;
  object->current_ipc = slot;
  if (slot == &object->ind_ipc)
    message = preprocess_card_ind(object, message);
  vorn_kova_fsm_step(object->adapter, &SigXdi_ops, object->sig_xdi, message, "SigXdiMsg", object, 0, 1);
  object->current_ipc = nullptr;
}

void vorn_kova_ipc_sig_xdi_ipc_ack(vorn_kova_ipc* slot) {
  vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)slot->source;
  object->current_ipc = slot;
  vorn_kova_fsm_step(object->adapter, &SigXdi_ops, object->sig_xdi, slot->msg, "SigXdiAck", object, 0, 1);
  object->current_ipc = nullptr;
}

#define SIG_XDI_CALL_DETECTOR_ELEMENT 0x22

/* What is copied of an area's claimed length: never more than an indication area holds. */
static vorn_u16 bounded(vorn_u16 length) { return length > KOVA_IE_LIST_SIZE ? KOVA_IE_LIST_SIZE : length; }

int sig_xdi_get_indicate_ind(vorn_kova_xdi_entity* object, vorn_u8* buffer) {
  const vorn_kova_ie_list* offered = &object->indicate_data;
  if (!object->call_det_op) {
    memcpy(buffer, offered->data, bounded(offered->length));
    return bounded(offered->length);
  }
  /* The element's length is one byte: longer data is cut to what it can name. */
  int length = offered->length > 0xFF ? 0xFF : offered->length;
  buffer[0] = SIG_XDI_CALL_DETECTOR_ELEMENT;
  buffer[1] = (vorn_u8)length;
  memcpy(buffer + 2, offered->data, length);
  return length + 2;
}

int sig_xdi_get_call_ind_data(vorn_kova_xdi_entity* object, vorn_u8* buffer) {
  memcpy(buffer, object->call_ind_data.data, bounded(object->call_ind_data.length));
  return bounded(object->call_ind_data.length);
}

int sig_xdi_get_last_hangup_ind(vorn_kova_xdi_entity* object, vorn_u8* buffer, vorn_u16* length) {
  if (!object->hangup_saved)
    return -1;
  *length = bounded(object->saved_hangup.length);
  memcpy(buffer, object->saved_hangup.data, *length);
  return 0;
}

vorn_u8 sig_xdi_get_current_ind(vorn_kova_xdi_entity* object, vorn_u8* buffer, vorn_u16* length) {
  int handled = object->sig_ind_busy || object->discard_ind || object->sig_ind_susp;
  if (!object->cur_ind || !handled) {
    object->cur_ind = HANGUP;
    sig_xdi_exception_w_line(SigXdi_sdl_fsm_debug_get_current_message(object->sig_xdi), object,
                             SIG_XDI_SITE_NO_CURRENT_IND);
    *length = 0;
    return HANGUP;
  }
  *length = bounded(object->cur_ind_length);
  memcpy(buffer, object->cur_ind_data, *length);
  return object->cur_ind;
}
