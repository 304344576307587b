/* The call-out object: the member it runs on (by the adapter's strategy, then the next usable one
 * for at most three passes), the client's ASSIGN forwarded there, the line status of small
 * members, and how the card's answers are read: a sign of progress, or a clearing cause that
 * points at the member or the network (next member) or at the called side (the end). */
#include <string.h>

#include "kova_adapter.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_wathdog_actions.h"
#include "vorn_dbg.h"

#define SIG_XDI_PASSES 3
#define SIG_XDI_PASS_ABORTED 100
#define SIG_XDI_ESC_CAUSE 0x08
#define SIG_XDI_ESC_MESSAGE 0x7A
#define SIG_XDI_PROGRESS_INDICATOR 0x1E
#define SIG_XDI_LAYER1_ACTIVE 7
/* Network message types of the progress element. */
#define SIG_XDI_MSG_ALERTING 1
#define SIG_XDI_MSG_CALL_PROCEEDING 2
#define SIG_XDI_MSG_PROGRESS 3
#define SIG_XDI_MSG_CONNECT 7
#define SIG_XDI_MSG_SETUP_ACK 13

static int objects_in_use(vorn_kova_xdi_adapter* member, int* net) {
  int n = 0;
  *net = 0;
  for (vorn_q_link* link = vorn_q_get_head(&member->call_objects); link; link = vorn_q_get_next(link)) {
    n++;
    *net += ((vorn_kova_xdi_entity*)link)->net_entity_in_use ? 1 : 0;
  }
  return n;
}

/* Room for one more call object: each object takes a signalling entity and, in use, a network
 * entity; one network entity stays reserved for each B channel not in use yet, and 4 spare. */
int sig_xdi_can_assign_xdi_entity(vorn_kova_xdi_adapter* member, vorn_u32) {
  int b = member->channels;
  if (member->disabled || !member->law_ind.length || b <= 0 || member->request == dummy_xdi_request)
    return 0;
  int u = 0;
  int n = objects_in_use(member, &u);
  int reserved = (b < 3 ? 2 : 31) - u;
  return (b < 3 ? 16 : 254) - (n + u) - ((reserved > 0 ? reserved : 0) + 4) > 0;
}

static vorn_kova_xdi_adapter* next_member(vorn_kova_xdi_adapter* member) {
  return (vorn_kova_xdi_adapter*)vorn_q_get_next(&member->link);
}

static int owned_objects(vorn_kova_xdi_adapter* member) {
  int n = 0;
  for (vorn_q_link* link = vorn_q_get_head(&member->call_objects); link; link = vorn_q_get_next(link))
    n += ((vorn_kova_xdi_entity*)link)->owner ? 1 : 0;
  return n;
}

vorn_kova_xdi_adapter* sig_xdi_get_first_adapter(vorn_kova_adapter* adapter, int) {
  vorn_kova_xdi_adapter* best = nullptr;
  int best_count = 0;
  for (auto* m = (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter->xdi_adapters); m; m = next_member(m)) {
    if (!sig_xdi_can_assign_xdi_entity(m, 0))
      continue;
    if (adapter->Strategy == 0)
      return m;
    int count = owned_objects(m);
    if (!best || count < best_count) {
      best = m;
      best_count = count;
    }
  }
  return best;
}

static vorn_kova_xdi_entity* create_object(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_u32 state,
                                           int kind) {
  vorn_kova_xdi_adapter* member = sig_xdi_get_first_adapter(adapter, kind);
  if (!member)
    return nullptr;
  vorn_kova_xdi_entity* object = vorn_kova_alloc_xdi_entity(adapter, member);
  if (!object) {
    DBG_ERR(("can not alloc xdi callout entity"));
    return nullptr;
  }
  object->sig_xdi->state = state;
  object->owner = user;
  object->pass = 1;
  return object;
}

vorn_kova_xdi_entity* sig_xdi_create_xdi_callout_entity(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user) {
  return create_object(adapter, user, SigXdiCalloutIdle, 0);
}

vorn_kova_xdi_entity* sig_xdi_create_xdi_service_entity(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user) {
  return create_object(adapter, user, SXdiServiceIdle, 1);
}

/* The first usable member after the current one, else one from the head in the next pass. */
int sig_xdi_move_to_next_adapter(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_xdi_adapter* current = object->member;
  if (!current)
    return 0;
  vorn_kova_xdi_adapter* candidate = nullptr;
  for (auto* m = next_member(current); m && !candidate; m = next_member(m))
    if (sig_xdi_can_assign_xdi_entity(m, 0))
      candidate = m;
  if (!candidate) {
    object->pass++;
    for (auto* m = (vorn_kova_xdi_adapter*)vorn_q_get_head(&object->adapter->xdi_adapters); m && !candidate;
         m = next_member(m))
      if (sig_xdi_can_assign_xdi_entity(m, 0))
        candidate = m;
  }
  if (!candidate || object->pass > SIG_XDI_PASSES)
    return 0;
  if (candidate != current) {
    vorn_q_remove(&current->call_objects, &object->link);
    vorn_q_add_tail(&candidate->call_objects, &object->link);
    object->member = candidate;
    object->card_request = candidate->card_request;
  }
  object->discard_ind = 0;
  object->sig_ind_busy = 0;
  if (object->hangup_saved)
    object->prev_member_hangup = object->saved_hangup;
  object->cur_ind = 0;
  object->hangup_saved = 0;
  object->saved_hangup.length = 0;
  object->cur_ind_length = 0;
  return 1;
}

/* The client's own ASSIGN, on the object's member; 1 when the member's entry point took it. */
static int forward_assign_request(vorn_kova_xdi_entity* object) {
  vorn_kova_usr_entity* user = object->owner;
  vorn_kova_ie_list* list = &object->req_data;
  if (user && user->sig_assign_length) {
    memcpy(list->data, user->sig_assign, user->sig_assign_length);
    list->length = user->sig_assign_length;
  } else {
    list->data[0] = 0;
    list->length = 1;
  }
  save_effective_cai(object, list);
  vorn_entity* e = &object->sig_e;
  e->Id = DSIG_ID;
  e->Rc = e->Ind = e->ReqCh = e->IndCh = 0;
  e->wide_id_high = 0;
  sig_xdi_send_card_request(object, ASSIGN);
  return sig_xdi_assign_req_accepted(0, object);
}

int sig_xdi_forward_assign_request_and_move(vorn_u32 message, vorn_kova_xdi_entity* object) {
  int accepted = forward_assign_request(object);
  while (!accepted && sig_xdi_move_to_next_adapter(message, object))
    accepted = forward_assign_request(object);
  return accepted;
}

int sig_xdi_retry_on_next_adapter(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return sig_xdi_move_to_next_adapter(message, object) && sig_xdi_forward_assign_request_and_move(message, object);
}

int sig_xdi_callout_should_check_adapter_status(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->member && object->member->channels < 3;
}

int sig_xdi_check_callout_adapter_status(vorn_u32, vorn_kova_xdi_entity* object) {
  const vorn_u8* status = sig_xdi_line_status_of_ind(object);
  if (!status)
    return 1;
  if (object->pass <= 2)
    return status[0] == SIG_XDI_LAYER1_ACTIVE;
  return status[0] == 0 && status[1] == 0 && object->member && object->member->layer2_status == 0;
}

/* A clearing before progress that the called side gave: no other member is tried. */
int sig_xdi_final_callout_cause(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_parse_ie_ctxt found;
  if (!object->cur_ind_length ||
      !vorn_find_ie(object->cur_ind_data, object->cur_ind_length, SIG_XDI_ESC_CAUSE, ESC, 5, &found) ||
      !found.content)
    return 0;
  vorn_u8 c = found.content[0] & 0x7F;
  if (c == 2 || c == 3 || c == 88)
    return 1;
  switch (c & 0x70) {
    case 0x20: case 0x30: case 0x40: case 0x50: case 0x60:
      return 0;
    default:
      return !(c == 6 || c == 8 || c == 9 || c == 10 || c == 11 || c == 127);
  }
}

int sig_xdi_is_call_con_or_related_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->cur_ind == CALL_CON)
    return 1;
  vorn_kova_parse_ie_ctxt found;
  if (object->cur_ind != INFO_IND ||
      !vorn_find_ie(object->cur_ind_data, object->cur_ind_length, SIG_XDI_ESC_MESSAGE, ESC, 5, &found) ||
      !found.content || found.content[0] != 1)
    return 0;
  vorn_kova_adapter* adapter = object->adapter;
  switch (found.content[1]) {
    case SIG_XDI_MSG_SETUP_ACK: return !adapter->IgnoreSetupAck;
    case SIG_XDI_MSG_CALL_PROCEEDING: return !adapter->IgnoreCallProceeding;
    case SIG_XDI_MSG_ALERTING:
    case SIG_XDI_MSG_CONNECT: return 1;
    case SIG_XDI_MSG_PROGRESS: {
      if (adapter->IgnoreProgress)
        return 0;
      vorn_kova_parse_ie_ctxt progress;
      if (!vorn_find_ie(object->cur_ind_data, object->cur_ind_length, SIG_XDI_PROGRESS_INDICATOR, 0, 0, &progress) ||
          !progress.content_length)
        return 0;
      DBG_TRC(("I: Found Progress Indicator"));
      DBG_BLK(((char*)progress.element, progress.total_length));
      return 1;
    }
    default: return 0;
  }
}

int sig_xdi_abort_callout(vorn_u32, vorn_kova_xdi_entity* object) {
  object->pass = SIG_XDI_PASS_ABORTED;
  return KOVA_GO_ON;
}
