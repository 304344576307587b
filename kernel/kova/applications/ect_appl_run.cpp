/* The transfer application's life: made and started for a client's transfer request, its four
 * entity blocks calling back into its machine, and management's disconnect. */
#include <string.h>

#include "ect_appl_actions.h"
#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_os.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

// Sets up a call transfer with two parties, the initiator and the peer, and turns their entity
// events into messages for the EctAppl machine. One callback serves the signalling and network
// blocks of both parties and finds the party through the block itself. The details of an event are
// held in the application while the machine runs, so its actions can read them there. Once the
// virtual-switch relay is active, signalling events go to ect_appl_vswitch_callback instead, while
// network events still reach the machine. ect_appl_create must come before ect_appl_start, which
// fills in the adapter that traces and exceptions read.
#define ECT_IND_RETRIEVE_ACK 37
#define ECT_IND_RETRIEVE_REJ 39

const vorn_kova_fsm_ops EctAppl_ops = {EctAppl_call_fsm, EctAppl_sdl_fsm_debug_get_state_name,
                                       EctAppl_sdl_fsm_debug_get_last_state_name,
                                       EctAppl_sdl_fsm_debug_get_message_name};

// The application and its machine share one block. Both sizes are rounded up to 4 so that the
// machine placed behind the record starts aligned.
static vorn_u32 record_size(void) {
  return VORN_KOVA_ROUND4(sizeof(ect_application)) + VORN_KOVA_ROUND4(EctAppl_get_fsm_size());
}

int ect_appl_emulation_active(const vorn_kova_adapter* adapter) { return adapter->Emulation != 0; }

ect_application* ect_appl_create(vorn_kova_adapter* adapter, const vorn_u8* request, int length) {
  ect_application* a = (ect_application*)vorn_os_malloc(nullptr, record_size());
  if (!a)
    return nullptr;
  memset(a, 0, record_size());
  a->fsm = (vorn_kova_fsm*)((char*)a + VORN_KOVA_ROUND4(sizeof(ect_application)));
  // The client's request is kept only when Emulation is above 1, cut to KOVA_IE_LIST_SIZE.
  // Otherwise the zeroed length makes ect_appl_send_ect_request send an empty element list.
  if (adapter->Emulation > 1 && request && length > 0) {
    if (length > KOVA_IE_LIST_SIZE)
      length = KOVA_IE_LIST_SIZE;
    memcpy(a->saved_request.data, request, length);
    a->saved_request.length = (vorn_u16)length;
  }
  return a;
}

// The back pointers must be set before a request goes out, since ect_entity_callback is given only
// the vorn_entity and finds its party through them.
static void init_party(ect_application* a, int index, vorn_kova_xdi_entity* xdi) {
  ect_party* party = &a->party[index];
  party->application = a;
  party->xdi = xdi;
  party->sig.party = party;
  party->net.party = party;
  party->sig.e.callback = ect_entity_callback;
  party->net.e.callback = ect_entity_callback;
}

// At least one of the two calls must be given, because the adapter comes from the initiator or
// else from the peer. The assign goes last, when machine, parties and list entry are ready for its
// answer.
void ect_appl_start(ect_application* a, vorn_kova_xdi_entity* initiator, vorn_kova_xdi_entity* peer) {
  vorn_kova_adapter* adapter = initiator ? initiator->adapter : peer->adapter;
  DBG_LOG(("KOVA(%d) start ECT application xdi:%p peer xdi:%p [%p]", (int)adapter->logical_number, (void*)initiator,
           (void*)peer, (void*)a));
  a->adapter = adapter;
  EctAppl_init_fsm(EctSigAssignPending, a->fsm, a);
  init_party(a, ECT_INITIATOR, initiator);
  init_party(a, ECT_PEER, peer);
  vorn_q_add_tail(&adapter->ect_applications, &a->link);
  ect_appl_send_sig_assign(0, a);
}

ect_party* ect_appl_other(ect_party* party) {
  ect_application* a = party->application;
  return party == &a->party[ECT_INITIATOR] ? &a->party[ECT_PEER] : &a->party[ECT_INITIATOR];
}

int ect_appl_exception_w_line(vorn_u32 message, ect_application* a, vorn_i32 line) {
  VORN_KOVA_FSM_NOTE(EctAppl, a->fsm, &a->exception, message, line);
  const vorn_kova_fsm_exception* x = &a->exception;
  DBG_ERR(("KOVA(%d) exception(%s : %s)(%s,%s) at %d [%p]", (int)a->adapter->logical_number, x->state, x->message,
           x->prev_state, x->prev_message, (int)line, (void*)a));
  return KOVA_DIVERT;
}

// The old state name is fetched first because the run changes the state. The application must
// still exist after the run, as the second trace and the entity callbacks go on using it.
void ect_appl_delivery_message(vorn_u32 message, ect_application* a) {
  int number = (int)a->adapter->logical_number;
  const char* before = EctAppl_sdl_fsm_debug_get_state_name(a->fsm);
  const char* name = EctAppl_sdl_fsm_debug_get_message_name(message);
  if (a->adapter->FsmTrace)
    DBG_TRC(("KOVA(%d) EctAppl(%s : %s)[%p]", number, before, name, (void*)a));
  EctAppl_call_fsm(message, a->fsm);
  if (a->adapter->FsmTrace)
    DBG_TRC(("KOVA(%d) EctAppl(%s -> %s : %s)[%p]", number, before, EctAppl_sdl_fsm_debug_get_state_name(a->fsm),
             name, (void*)a));
}

/* The message an indication stands for, 0 for one the machine does not take. */
static vorn_u32 indication_message(const vorn_entity* e, int network) {
  if (network)
    return (e->Ind & N_CODE_MASK) == N_UDATA ? (vorn_u32)NET_USR_TUNNELING_IND : 0u;
  switch (e->Ind) {
    case HANGUP: return SIG_XDI_HANGUP_IND;
    case ECT_IND_RETRIEVE_ACK:
    case ECT_IND_RETRIEVE_REJ: return SIG_USR_TUNNELING_IND;
    default: return 0;
  }
}

void ect_entity_callback(vorn_entity* e) {
  ect_party* party = ((ect_entity*)e)->party;
  ect_application* a = party->application;
  int network = e == &party->net.e;
  if (!network && a->vswitch_active) {
    ect_appl_vswitch_callback(party, e);
    return;
  }
  a->current = party;
  a->current_is_network = (vorn_u32)network;
  if (e->complete == COMPLETE_RC) {
    a->current_rc = e->Rc;
    e->Rc = 0;
    ect_appl_delivery_message(a->current_rc == OK ? (vorn_u32)SIG_XDI_RC_OK : (vorn_u32)SIG_XDI_RC_FAILED, a);
  } else {
    e->RNum = 0;
    e->RNR = RNR_DISCARD;
    vorn_u32 message = indication_message(e, network);
    if (!a->indications_off && e->complete == COMPLETE_PHASE1_WHOLE && message) {
      static const vorn_u8 empty[1] = {0};
      a->current_ind = e->Ind;
      a->data = e->RBuffer ? e->RBuffer + 2 : empty;
      // The buffer starts with its length, low byte first, and the data follows: bytes 2 and 1
      // give 2 + 1 * 256 = 258.
      a->length = e->RBuffer ? (vorn_u16)(e->RBuffer[0] | e->RBuffer[1] << 8) : 0;
      ect_appl_delivery_message(message, a);
    }
    e->Ind = 0;
  }
  a->current = nullptr;
  a->current_ind = 0;
  a->data = nullptr;
  a->length = 0;
}

// Runs at once when the application is idle or the relay has no request under way. Otherwise only
// the flag is set; while the relay runs, return_code delivers the disconnect once neither party
// has a request outstanding.
void ect_appl_management_disconnect(ect_application* a) {
  int quiet = !a->party[ECT_INITIATOR].request_outstanding && !a->party[ECT_PEER].request_outstanding;
  if (a->idle || (a->vswitch_active && quiet))
    ect_appl_delivery_message(ECT_APPLICATION_DISCONNECT, a);
  else
    a->disconnect_requested = 1;
}
