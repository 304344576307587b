/* Card-side call objects as far as the core creates and releases them. */
#include "kova_xdi_entity.h"

#include <string.h>

#include "kova_machines.h"
#include "kova_member.h"
#include "sig_xdi.h"
#include "vorn_dbg.h"

#define KOVA_WITHDRAW_POLLS 50
#define KOVA_WITHDRAW_POLL_MS 10

vorn_kova_xdi_entity* vorn_kova_alloc_xdi_entity(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member) {
  vorn_u32 fixed = VORN_KOVA_ROUND4(sizeof(vorn_kova_xdi_entity));
  vorn_u32 sig = VORN_KOVA_ROUND4(SigXdi_get_fsm_size());
  vorn_u32 size = fixed + sig + VORN_KOVA_ROUND4(NetXdi_get_fsm_size());
  vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)vorn_os_malloc(nullptr, size);
  if (!object)
    return nullptr;
  memset(object, 0, size);
  object->sig_xdi = (vorn_kova_fsm*)((char*)object + fixed);
  object->net_xdi = (vorn_kova_fsm*)((char*)object + fixed + sig);
  SigXdi_init_fsm(0, object->sig_xdi, object);
  NetXdi_init_fsm(0, object->net_xdi, object);
  object->adapter = adapter;
  object->member = member;
  object->card_request = member->card_request;
  vorn_q_add_tail(&member->call_objects, &object->link);
  return object;
}

static int card_holds(const vorn_entity* e) { return e->Id && (e->Id & 0x1F) != 0 && (e->Id & 0x1F) != GL_ERR_ID; }

/* Answers to the withdrawal, and whatever the card sends a parked object, land here, not in
 * the machines: indications are discarded. */
static void withdraw_callback(vorn_entity* e) {
  if (e->complete == COMPLETE_RC)
    return;
  e->RNum = 0;
  e->RNR = RNR_DISCARD;
  e->Ind = 0;
}

/* The answer to the REMOVE itself: the card clears the Id with it. The answer to a request sent
 * before the REMOVE leaves the Id as it was, and does not count. */
static int removed(const vorn_entity* e) { return e->complete == COMPLETE_RC && e->Id == 0; }

static int withdraw(vorn_request_fn request, vorn_entity* e) {
  if (!card_holds(e))
    return 0;
  e->callback = withdraw_callback;
  e->Req = REMOVE;
  e->ReqCh = 0;
  e->XNum = 0;
  e->complete = 0;
  e->Rc = 0;
  request(e);
  for (int polls = 0; polls < KOVA_WITHDRAW_POLLS && !removed(e); polls++)
    vorn_os_sleep(KOVA_WITHDRAW_POLL_MS);
  return removed(e) ? 0 : -1;
}

int vorn_kova_withdraw_card_entities(vorn_kova_xdi_entity* object) {
  if (!object->card_request)
    return 0;
  int result = withdraw(object->card_request, &object->net_e);
  result |= withdraw(object->card_request, &object->sig_e);
  if (result)
    DBG_ERR(("KOVA(%d) EXdi(%d:%d) kept: the card did not give its entities back",
             (int)object->adapter->logical_number, object->sig_e.Id, object->net_e.Id));
  return result;
}

int vorn_kova_park_held_object(vorn_kova_xdi_entity* object) {
  if (!object->card_request || (!card_holds(&object->sig_e) && !card_holds(&object->net_e)))
    return 0;
  object->sig_e.callback = withdraw_callback;
  object->net_e.callback = withdraw_callback;
  DBG_ERR(("KOVA(%d) EXdi(%d:%d) kept: the card still holds its entities", (int)object->adapter->logical_number,
           object->sig_e.Id, object->net_e.Id));
  return 1;
}

/* The card's entities went with it: nothing may be sent to it any more. */
static void forget_card(vorn_q_header* objects, vorn_request_fn request) {
  for (vorn_q_link* link = vorn_q_get_head(objects); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)link;
    if (object->card_request == request)
      object->card_request = nullptr;
  }
}

void vorn_kova_forget_card(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member, vorn_request_fn request) {
  if (member)
    forget_card(&member->call_objects, request);
  forget_card(&adapter->cleanup, request);
}

/* An object of a dropped member waiting for the card's answer to its ASSIGN, request or REMOVE. */
static int awaits_card(const vorn_kova_xdi_entity* object) {
  vorn_u32 state = object->sig_xdi->state;
  return state == SXWAssignRc2Rm || state == SXRcP2Remove || state == SXRemP2Del;
}

/* A parked object whose card left the directory has nothing left that could write into it; one
 * that waited for that card's answer hears that the card is gone. */
void vorn_kova_free_forgotten_objects(vorn_kova_adapter* adapter) {
  vorn_q_link* link = vorn_q_get_head(&adapter->cleanup);
  while (link) {
    vorn_q_link* next = vorn_q_get_next(link);
    vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)link;
    if (!object->card_request && awaits_card(object)) {
      SigXdi_call_fsm(SIG_XDI_ADAPTER_REMOVED, object->sig_xdi);
      link = next;
      continue;
    }
    if (!object->card_request && object->sig_xdi->state == SigXdiDeleted) {
      vorn_q_remove(&adapter->cleanup, link);
      vorn_kova_defer_free(adapter, link);
    }
    link = next;
  }
}
