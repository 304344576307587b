/* The redirector's life: made for the owner of a connected call, its two request blocks calling
 * back into its machines, its messages, the network timer, and the swap of the two calls. */
#include <string.h>

#include "kova_diag.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "rdr_appl.h"
#include "sig_usr_delivery.h"
#include "vorn_dbg.h"

// Builds the redirector as one memory block holding the application and its two state machines,
// then feeds those machines from entity callbacks, messages between machines and a timer. Each
// input is turned into a message number and stepped through rdr_appl_sig_run or rdr_appl_net_run.
// The swap is a callback on the adapter's list: it gives up without changing anything until both
// users and both calls are quiet, then exchanges the calls and asks for the application to be
// stopped. Creation has to come first, because it sets the back pointers and machine pointers that
// the other entry points use.
const vorn_kova_fsm_ops RdrApplSig_ops = {RdrApplSig_call_fsm, RdrApplSig_sdl_fsm_debug_get_state_name,
                                          RdrApplSig_sdl_fsm_debug_get_last_state_name,
                                          RdrApplSig_sdl_fsm_debug_get_message_name};
const vorn_kova_fsm_ops RdrApplNet_ops = {RdrApplNet_call_fsm, RdrApplNet_sdl_fsm_debug_get_state_name,
                                          RdrApplNet_sdl_fsm_debug_get_last_state_name,
                                          RdrApplNet_sdl_fsm_debug_get_message_name};

// The application, the signalling machine and the network machine share one allocation, each part
// rounded up so that the next starts aligned. With sizes of 101, 50 and 30 bytes the machines
// would start at 104 and 156, and the record would take 188.
static vorn_u32 sig_offset(void) { return VORN_KOVA_ROUND4(sizeof(rdr_application)); }
static vorn_u32 net_offset(void) { return sig_offset() + VORN_KOVA_ROUND4(RdrApplSig_get_fsm_size()); }
static vorn_u32 record_size(void) { return net_offset() + VORN_KOVA_ROUND4(RdrApplNet_get_fsm_size()); }

/* The first content byte of an element, when it has content, becomes '+'. */
static void mark_internal(vorn_u8* data, int length, vorn_u8 code) {
  // An absent or empty element leaves the list as it is. The edit is made in place and keeps the
  // length.
  vorn_kova_parse_ie_ctxt found;
  if (vorn_find_ie(data, length, code, 0, 0, &found) && found.content_length > 0)
    *(vorn_u8*)found.content = '+';
}

rdr_application* vorn_kova_create_rdr_application(vorn_kova_usr_entity* owner) {
  rdr_application* a = (rdr_application*)vorn_os_malloc(nullptr, record_size());
  if (!a)
    return nullptr;
  // The zeroes matter: discard, swap_done, saved_owner_msg and the installed flags are tested
  // before anything sets them.
  memset(a, 0, record_size());
  a->sig_fsm = (vorn_kova_fsm*)((char*)a + sig_offset());
  a->net_fsm = (vorn_kova_fsm*)((char*)a + net_offset());
  RdrApplSig_init_fsm(SigRdrAssignPending, a->sig_fsm, a);
  RdrApplNet_init_fsm(NetRdrIdle, a->net_fsm, a);
  a->owner = owner;
  a->adapter = owner->adapter;
  a->sig.application = a;
  a->net.application = a;
  if (owner->trigger.length)
    a->trigger = owner->trigger;
  // The owner's ASSIGN elements are copied first, so the marks below change this request and not
  // the owner's own list.
  vorn_u8* data = a->sig_req.data.data;
  int length = owner->sig_assign_length;
  memcpy(data, owner->sig_assign, length);
  mark_internal(data, length, KEY);
  mark_internal(data, length, UID);
  a->sig_req.data.length = (vorn_u16)length;
  a->sig_req.descr.length = (vorn_u16)length;
  a->sig_req.descr.data = data;
  a->sig.e.Req = ASSIGN;
  a->sig.e.Id = DSIG_ID;
  a->sig.e.XNum = 1;
  a->sig.e.X = &a->sig_req.descr;
  a->sig.e.callback = vorn_kova_appl_callback;
  // The network entity gets only its callback here; the one request sent at creation is the
  // signalling ASSIGN.
  a->net.e.callback = vorn_kova_appl_callback;
  // Everything a callback needs is in place before the request goes out. rdr_appl_sig_delete takes
  // the record off this list again.
  vorn_q_add_tail(&a->adapter->rdr_applications, &a->link);
  vorn_kova_user_request(a->adapter, &a->sig.e);
  return a;
}

static int number(const rdr_application* a) { return (int)a->adapter->logical_number; }

void rdr_appl_sig_run(rdr_application* a, vorn_u32 message, const char* tag, int arrow) {
  vorn_kova_fsm_step(a->adapter, &RdrApplSig_ops, a->sig_fsm, message, tag, a, arrow, 1);
}

void rdr_appl_net_run(rdr_application* a, vorn_u32 message, const char* tag, int arrow) {
  vorn_kova_fsm_step(a->adapter, &RdrApplNet_ops, a->net_fsm, message, tag, a, arrow, 1);
}

// Records the failing state and message together with the previous ones, then returns KOVA_DIVERT
// so that an action can hand the result straight back to the machine.
static int exception(const vorn_kova_fsm_ops* ops, vorn_kova_fsm* fsm, vorn_kova_fsm_exception* x, vorn_u32 message,
                     rdr_application* a, vorn_i32 line) {
  vorn_kova_fsm_note_exception(x, ops->state_name(fsm), ops->message_name(message), line, ops->last_state_name(fsm),
                               ops->message_name(fsm->last_message));
  DBG_ERR(("KOVA(%d) exception(%s : %s)(%s,%s) at %d [%p]", number(a), x->state, x->message, x->prev_state,
           x->prev_message, (int)line, (void*)a));
  return KOVA_DIVERT;
}

int rdr_appl_sig_exception_w_line(vorn_u32 message, rdr_application* a, vorn_i32 line) {
  return exception(&RdrApplSig_ops, a->sig_fsm, &a->sig_exception, message, a, line);
}

int rdr_appl_net_exception_w_line(vorn_u32 message, rdr_application* a, vorn_i32 line) {
  return exception(&RdrApplNet_ops, a->net_fsm, &a->net_exception, message, a, line);
}

void vorn_kova_rdr_appl_ipc_input(vorn_kova_ipc* slot) {
  rdr_application* a = (rdr_application*)slot->destination;
  // The slot is visible to actions only during this step. An action that answers later has to keep
  // the pointer itself, as save_owner_message does.
  a->current_sig_msg = slot;
  rdr_appl_sig_run(a, slot->msg, "RdrApplSigMsg", 0);
  a->current_sig_msg = nullptr;
}

void vorn_kova_rdr_appl_ipc_ack(vorn_kova_ipc* slot) {
  rdr_application* a = (rdr_application*)slot->source;
  // The answer is read and the slot freed before the step, because the action may send through the
  // same slot. NET_OK, for example, can lead straight to stop_network, which reuses net_side_ipc.
  vorn_u32 answer = slot->msg;
  slot->busy = KOVA_IPC_FREE;
  rdr_appl_sig_run(a, answer, "RdrApplSigAck", 0);
}

void vorn_kova_rdr_appl_net_ipc_input(vorn_kova_ipc* slot) {
  rdr_application* a = (rdr_application*)slot->destination;
  a->current_net_msg = slot;
  rdr_appl_net_run(a, slot->msg, "RdrApplNetMsg", 0);
  a->current_net_msg = nullptr;
}

/* The message a network indication stands for, 0 for one the machine does not take. */
static vorn_u32 net_indication(vorn_u8 ind) {
  switch (ind & N_CODE_MASK) {
    case N_CONNECT: return NET_IDI_CONNECT_IND;
    case N_DISC: return NET_IDI_DISC_IND;
    case N_DISC_ACK: return NET_IDI_DISC_IND_ACK;
    default: return 0;
  }
}

static vorn_u32 sig_indication(vorn_u8 ind) {
  switch (ind) {
    case CALL_CON: return SIG_XDI_CALL_CON_IND;
    case HANGUP: return SIG_XDI_HANGUP_IND;
    // Every other indication becomes this one message, which the signalling rows ignore wherever
    // they list it.
    default: return SIG_USR_TUNNELING_IND;
  }
}

static void sig_event(rdr_application* a, vorn_entity* e) {
  if (e->complete == COMPLETE_RC) {
    // Any return code but OK counts as failed, and that includes ASSIGN_OK. The assign_ok guard
    // sorts it out by reading e->Rc.
    rdr_appl_sig_run(a, e->Rc == OK ? (vorn_u32)SIG_XDI_RC_OK : (vorn_u32)SIG_XDI_RC_FAILED, "RdrApplSigIdi", 1);
    return;
  }
  e->RNum = 0;
  e->RNR = RNR_DISCARD;
  // Once discard is set, indications are dropped here, while return codes above still reach the
  // machine.
  if (!a->discard && e->complete == COMPLETE_PHASE1_WHOLE) {
    // The first two bytes are the length, low byte first: 0x05 0x01 gives 261. No buffer counts as
    // length 0, and a longer list is cut to the size of last_ind_data.
    int length = e->RBuffer ? (e->RBuffer[0] | e->RBuffer[1] << 8) : 0;
    if (length > KOVA_IE_LIST_SIZE)
      length = KOVA_IE_LIST_SIZE;
    a->last_ind = e->Ind;
    a->last_ind_data.length = (vorn_u16)length;
    if (length)
      memcpy(a->last_ind_data.data, e->RBuffer + 2, length);
    rdr_appl_sig_run(a, sig_indication(e->Ind), "RdrApplSigIdi", 1);
  }
  e->Ind = 0;
}

static void net_event(rdr_application* a, vorn_entity* e) {
  if (e->complete == COMPLETE_RC) {
    rdr_appl_net_run(a, e->Rc == OK ? (vorn_u32)SIG_XDI_RC_OK : (vorn_u32)SIG_XDI_RC_FAILED, "RdrApplNetIdi", 1);
    return;
  }
  e->RNum = 0;
  e->RNR = RNR_DISCARD;
  vorn_u32 message = net_indication(e->Ind);
  // A zero message means the network machine has no use for the indication; it is still cleared
  // below.
  if (e->complete == COMPLETE_PHASE1_WHOLE && message)
    rdr_appl_net_run(a, message, "RdrApplNetIdi", 1);
  e->Ind = 0;
}

void vorn_kova_appl_callback(vorn_entity* e) {
  // The cast relies on the entity being the first member of vorn_kova_appl_entity. Both entities
  // share this callback and are told apart by address.
  rdr_application* a = ((vorn_kova_appl_entity*)e)->application;
  if (e == &a->sig.e)
    sig_event(a, e);
  else
    net_event(a, e);
}

void rdr_application_net_timer_proc(void* context) {
  rdr_appl_net_run((rdr_application*)context, IDI_RNR_TO, "RdrApplNet", 0);
}

/* ---- the swap ---- */

static int net_usr_quiet(const vorn_kova_usr_entity* user) {
  return user->net_ipc.busy == KOVA_IPC_FREE && !user->n_reset_pending && (!user->net_e || user->net_idle);
}

static int net_xdi_quiet(vorn_kova_xdi_entity* call) {
  if (!call)
    return 1;
  // An outstanding request, a queued message or a missing return code would still belong to the
  // old pairing of user and call, so any of them holds the swap off.
  if (call->net_outg_ipc.busy != KOVA_IPC_FREE || call->net_pend_ipc_cnt > 0 || net_xdi_rc_pending(call))
    return 0;
  /* The indications a connection keeps for a new owner count only while they are replayed: kept
   * ones (every connection keeps its N_CONNECT) would hold the swap off for good. */
  for (const vorn_kova_net_channel& c : call->channels)
    if (c.rc_ipc.busy != KOVA_IPC_FREE || c.ind_ipc.busy != KOVA_IPC_FREE ||
        (call->simulated_conn_state && c.cur_sim_ind < c.sim_ind_cnt))
      return 0;
  return 1;
}

static int sig_usr_idle(const vorn_kova_usr_entity* user) {
  return user->sig_ipc.busy == KOVA_IPC_FREE && !user->pending_ind && !user->rnr_ind;
}

static int quiet(vorn_kova_usr_entity* user) {
  return sig_usr_idle(user) && net_usr_quiet(user) && !sig_usr_appl_ipc_pending(user) && net_xdi_quiet(user->xdi);
}

/* The user channels of two calls' connections change places with the calls. */
static void exchange_user_channels(vorn_kova_xdi_entity* one, vorn_kova_xdi_entity* other) {
  // Channel numbers belong to the user, so they stay with it: if the owner's old call has 4 at an
  // index and the new one 9, the new call has 4 afterwards.
  for (int i = 0; i < KOVA_NET_CHANNELS; i++) {
    vorn_u8 channel = one->channels[i].usr_ch;
    one->channels[i].usr_ch = other->channels[i].usr_ch;
    other->channels[i].usr_ch = channel;
  }
}

void rdr_application_callback_proc(void* context) {
  rdr_application* a = (rdr_application*)context;
  vorn_kova_usr_entity* owner = a->owner;
  vorn_kova_usr_entity* own = vorn_get_user_entity_from_id(a->adapter, &a->sig.e);
  // Nothing has been changed at this point, so a later call can simply try again. swap_done covers
  // the time between the swap and the handling of STOP_APPLICATION, while the callback is still
  // installed.
  if (a->swap_done || !owner || !own || !owner->xdi || !own->xdi || !quiet(owner) || !quiet(own))
    return;
  vorn_kova_xdi_entity* old_call = owner->xdi;
  vorn_kova_xdi_entity* new_call = own->xdi;
  // Both directions of the link change together, user to call and call to owner. From here on the
  // application's own entity stands for the old call.
  owner->xdi = new_call;
  own->xdi = old_call;
  new_call->owner = owner;
  old_call->owner = own;
  exchange_user_channels(old_call, new_call);
  DBG_LOG(("KOVA(%d) RdrApplComplete (%p:%p):(%p:%p) -> (%p:%p):(%p:%p) [%p]", number(a), (void*)owner,
           (void*)old_call, (void*)own, (void*)new_call, (void*)owner, (void*)new_call, (void*)own, (void*)old_call,
           (void*)a));
  a->swap_done = 1;
  // The machine answers this stop by ending its network side and hanging up, which now clears the
  // old call.
  sig_user_stop_application(owner);
}

/* ---- the owner's side ---- */

#define SIG_USR_SITE_STOP_PENDING 1081
#define SIG_USR_SITE_NO_APPLICATION 1084

void sig_user_stop_application(vorn_kova_usr_entity* owner) {
  // There is one appl_ipc slot for each owner, so a second stop is noted as an exception and not
  // sent.
  if (!owner->application || owner->appl_stop_pending) {
    vorn_i32 site = owner->application ? SIG_USR_SITE_STOP_PENDING : SIG_USR_SITE_NO_APPLICATION;
    if (owner->sig_usr)
      VORN_KOVA_FSM_NOTE(SigUsr, owner->sig_usr, &owner->sig_usr_exception, STOP_APPLICATION, site);
    DBG_ERR(("KOVA(%d) SigUsr exception at %d [%p]", (int)owner->adapter->logical_number, (int)site, (void*)owner));
    return;
  }
  // Set before sending. It also makes quiet() fail for this owner, so no swap starts while a stop
  // is on its way.
  owner->appl_stop_pending = 1;
  vorn_kova_send_ipc(owner->adapter, &owner->appl_ipc, vorn_kova_rdr_appl_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     owner->application, owner, STOP_APPLICATION, 0, 0);
}

int sig_usr_appl_ipc_pending(const vorn_kova_usr_entity* user) { return (int)user->appl_stop_pending; }
