/* The virtual-switch relay of the joined calls: what one card indicates with VSWITCH_IND or
 * VSWITCH_REQ goes to the other card as VSWITCH_REQ. The VSJOIN handshake brings both parties to
 * state 3 first; only then are other virtual-switch messages relayed. While the relay runs,
 * signalling events of both parties are handled here, outside the machine. */
#include <string.h>

#include "appl_request.h"
#include "ect_appl_actions.h"
#include "kova_ie.h"
#include "vorn_dbg.h"

// Handles the signalling events of two joined calls without passing most of them to the machine.
// ect_appl_vswitch_callback splits them into return codes, which free a party for its next request
// and may finish the join, and indications, which are relayed, noted as the service result or
// turned into a disconnect. Each party may have one request outstanding, and its req buffer
// belongs to that request until the return code arrives. Nearly every decision here rests on this
// flag and on the two vswitch_state values. The machine is run only for
// ECT_APPLICATION_DISCONNECT, and only when neither party has a request outstanding.
#define VSWITCH_ESC 0xED
#define VSJOIN_LENGTH 11
#define VSJOIN_KIND_IND 0x42
#define VSJOIN_KIND_REQ 0x41
#define VSWITCH_JOINED 3
#define VSWITCH_ANNOUNCED 1

static int number(const ect_application* a) { return (int)a->adapter->logical_number; }
static int tracing(const ect_application* a) { return a->adapter->VSwitchTrace != 0; }

static void dump(const ect_application* a, const vorn_u8* data, int length) {
  if (tracing(a) && (myDriverDebugHandle.mask & DBG_MASK_BLK))
    DBG_BLK(((const char*)data, length));
}

static vorn_u16 party_id(const ect_party* party) { return vorn_entity_id(&party->sig.e); }

// A second request while one is outstanding is recorded as an exception and not sent. The flag is
// set before the request is handed over, so that a return code arriving during the call would not
// have its clearing undone.
void ect_appl_send_vswitch_request(ect_party* party, vorn_u8 code) {
  if (party->request_outstanding) {
    ect_appl_exception_w_line(code, party->application, ECT_SITE_REQUEST_OUTSTANDING);
    return;
  }
  party->request_outstanding = 1;
  vorn_kova_appl_request(party->application->adapter, &party->sig.e, &party->req_descr, &party->req, code,
                         party->req.data, party->req.length);
}

void ect_appl_send_ect_request(ect_application* a) {
  ect_party* party = &a->party[ECT_INITIATOR];
  if (a->saved_request.length) {
    party->req = a->saved_request;
  } else {
    // A single zero byte is an empty element list, sent when ect_appl_create kept no request.
    party->req.data[0] = 0;
    party->req.length = 1;
  }
  ect_appl_send_vswitch_request(party, S_SERVICE);
}

/* The other party gets `element` alone as its element list. */
static void relay_element(ect_party* to, const vorn_u8* element, int length) {
  memcpy(to->req.data, element, length);
  // The zero ends the element list and counts in the length: a VSJOIN element of 13 bytes goes out
  // as 14. The buffer must have room for that extra byte.
  to->req.data[length] = 0;
  to->req.length = (vorn_u16)(length + 1);
  ect_application* a = to->application;
  if (tracing(a))
    DBG_TRC(("KOVA(%d) EctApplVSwitch REQ Id:%04x VSWITCH_REQ [%p]", number(a), party_id(to), (void*)a));
  dump(a, to->req.data, to->req.length);
  ect_appl_send_vswitch_request(to, VSWITCH_REQ);
}

static int both_joined(const ect_application* a) {
  return a->party[0].vswitch_state == VSWITCH_JOINED && a->party[1].vswitch_state == VSWITCH_JOINED;
}

// The join takes three steps, carried in c[7]. Party A indicates kind 0x42 with c[7] = 1: A goes
// to state 1 and B is sent kind 0x41 with c[7] = 2. B answers with kind 0x41 and c[7] = 3: B goes
// to state 3 and A is sent the same element. When A's request returns OK, return_code finds A in
// state 1 and B in state 3 and moves A to 3. Other combinations are logged and not relayed.
static void process_vsjoin(ect_party* party, vorn_u8* element, int element_length) {
  ect_application* a = party->application;
  vorn_u8 l = element[1];
  vorn_u8* c = element + 3; /* c0 .. c9 after the sub-code */
  if (l != VSJOIN_LENGTH || c[6] != 3) {
    DBG_ERR(("KOVA(%d) EctApplVSwitch VSJOIN Id:%04x length:%d parms[8]:%d in state:%d [%p]", number(a),
             party_id(party), l, c[6], party->vswitch_state, (void*)a));
    return;
  }
  vorn_u8 old = party->vswitch_state;
  if (c[0] == VSJOIN_KIND_IND && c[7] == 1) {
    party->vswitch_state = VSWITCH_ANNOUNCED;
    c[7] = 2;
  } else if (c[0] == VSJOIN_KIND_REQ && c[7] == 3) {
    party->vswitch_state = VSWITCH_JOINED;
  } else {
    DBG_ERR(("KOVA(%d) EctApplVSwitch VSJOIN Id:%04x type:%d state:%d in state:%d [%p]", number(a), party_id(party),
             c[0], c[7], party->vswitch_state, (void*)a));
    return;
  }
  if (tracing(a))
    DBG_TRC(("KOVA(%d) EctApplVSwitch VSJOIN Id:%04x %d -> %d [%p]", number(a), party_id(party), old,
             party->vswitch_state, (void*)a));
  c[0] = VSJOIN_KIND_REQ;
  relay_element(ect_appl_other(party), element, element_length);
}

void process_vswitch_message(ect_application* a, const vorn_u8* data, int length, int is_indication) {
  ect_party* party = a->current;
  if (!party || length <= 0)
    return;
  if (tracing(a))
    DBG_TRC(("KOVA(%d) EctApplVSwitch IND Id:%04x %s [%p]", number(a), party_id(party),
             is_indication ? "VSWITCH_IND" : "VSWITCH_REQ", (void*)a));
  dump(a, data, length);
  ect_party* other = ect_appl_other(party);
  // A first byte other than 0 means an element list, searched for the ESC element. A first byte of
  // 0 means an empty list with a message behind it, which is passed on whole, but only from
  // VSWITCH_IND and after the join.
  if (data[0] != 0) {
    vorn_kova_parse_ie_ctxt esc;
    // More than 6 content bytes are required so that content[2] below and c[6] in process_vsjoin,
    // read even for its error trace, are filled from the message.
    if (!vorn_find_ie(data, length, VSWITCH_ESC, ESC, 0, &esc) || esc.content_length <= 6)
      return;
    /* The element as found, with its code and length, to be changed and relayed. */
    vorn_u8 element[2 + 255];
    // The parser's content leaves out the sub-code, hence the added 1: 10 content bytes give a
    // length byte of 11 and an element of 2 + 10 + 1 = 13 bytes.
    int element_length = 2 + esc.content_length + 1;
    element[0] = ESC;
    element[1] = (vorn_u8)(esc.content_length + 1);
    element[2] = VSWITCH_ESC;
    memcpy(element + 3, esc.content, esc.content_length);
    if (esc.content[2] == 1)
      process_vsjoin(party, element, element_length);
    else if (both_joined(a))
      relay_element(other, element, element_length);
    return;
  }
  if (!is_indication || length < 3 || data[1] == 0 || !both_joined(a))
    return;
  int n = length < KOVA_IE_LIST_SIZE ? length : KOVA_IE_LIST_SIZE;
  memcpy(other->req.data, data, n);
  other->req.length = (vorn_u16)n;
  if (tracing(a))
    DBG_TRC(("KOVA(%d) EctApplVSwitch SMSG REQ Id:%04x VSWITCH_REQ [%p]", number(a), party_id(other), (void*)a));
  ect_appl_send_vswitch_request(other, VSWITCH_REQ);
}

static void service_result(ect_application* a, ect_party* party, vorn_u8 ind, const vorn_u8* data, int length) {
  if (ind == S_SERVICE_REJ)
    a->s_service_rejected = 1;
  vorn_kova_parse_ie_ctxt cai;
  // The result is the second content byte, so a CAI of one byte or none leaves the earlier result
  // untouched.
  int has = length > 0 && vorn_find_ie(data, length, CAI, 0, 0, &cai) && cai.content_length > 1;
  if (has) {
    a->s_service_result_seen = 1;
    a->s_service_result = cai.content[1];
  }
  if (!tracing(a))
    return;
  const char* name = ind == S_SERVICE ? "S_SERVICE" : "S_SERVICE_REJ";
  if (has)
    DBG_TRC(("KOVA(%d) EctApplVSwitch IND Id:%04x %s, %x [%p]", number(a), party_id(party), name,
             a->s_service_result, (void*)a));
  else
    DBG_TRC(("KOVA(%d) EctApplVSwitch IND Id:%04x %s [%p]", number(a), party_id(party), name, (void*)a));
  dump(a, data, length);
}

static void return_code(ect_application* a, ect_party* party, vorn_entity* e) {
  vorn_u8 rc = e->Rc;
  party->request_outstanding = 0;
  e->Rc = 0;
  ect_party* other = ect_appl_other(party);
  // A disconnect put off by a hangup or by management runs here. With requests outstanding at both
  // parties, the first return code leaves it waiting and the second delivers it.
  if (a->disconnect_requested && !other->request_outstanding) {
    ect_appl_delivery_message(ECT_APPLICATION_DISCONNECT, a);
    return;
  }
  if (rc == OK && party->vswitch_state == VSWITCH_ANNOUNCED && other->vswitch_state == VSWITCH_JOINED) {
    if (tracing(a))
      DBG_TRC(("KOVA(%d) EctApplVSwitch VSJOIN RC Id:%04x %d -> %d [%p]", number(a), party_id(party),
               party->vswitch_state, VSWITCH_JOINED, (void*)a));
    party->vswitch_state = VSWITCH_JOINED;
  }
}

static void indication(ect_application* a, ect_party* party, vorn_entity* e) {
  e->RNum = 0;
  e->RNR = RNR_DISCARD;
  if (e->complete != COMPLETE_PHASE1_WHOLE)
    return;
  static const vorn_u8 empty[1] = {0};
  const vorn_u8* data = e->RBuffer ? e->RBuffer + 2 : empty;
  int length = e->RBuffer ? (e->RBuffer[0] | e->RBuffer[1] << 8) : 0;
  ect_party* other = ect_appl_other(party);
  switch (e->Ind) {
    case HANGUP:
      if (party->request_outstanding || other->request_outstanding) {
        // A hangup put off here does not keep its elements; return_code later delivers the
        // disconnect without them. Only the immediate case below hands data and length to the
        // machine.
        a->disconnect_requested = 1;
      } else {
        a->data = data;
        a->length = (vorn_u16)length;
        ect_appl_delivery_message(ECT_APPLICATION_DISCONNECT, a);
      }
      break;
    case S_SERVICE:
    case S_SERVICE_REJ:
      service_result(a, party, e->Ind, data, length);
      break;
    case VSWITCH_REQ:
    case VSWITCH_IND:
      // Relaying would overwrite the other party's req buffer while its request is still under
      // way, so the indication is answered with RNR_NOT_READY instead of being discarded.
      if (other->request_outstanding)
        e->RNR = RNR_NOT_READY;
      else
        process_vswitch_message(a, data, length, e->Ind == VSWITCH_IND);
      break;
    default:
      break;
  }
}

void ect_appl_vswitch_callback(ect_party* party, vorn_entity* e) {
  ect_application* a = party->application;
  a->current = party;
  if (e->complete == COMPLETE_RC)
    return_code(a, party, e);
  else
    indication(a, party, e);
  e->Ind = 0;
  a->current = nullptr;
  a->data = nullptr;
  a->length = 0;
}
