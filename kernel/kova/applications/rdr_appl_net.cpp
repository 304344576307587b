/* RdrApplNet: the redirector's network entity. Started once the new call is connected: it
 * assigns a network entity like the owner's, waits at most 10 s for the data connection, takes it
 * (N_CONNECT_ACK: a connection left half-open would refuse the owner's data after the swap), repeats
 * the owner's last data command on it and disconnects it when the owner's is down, so that the
 * swap finds two calls in the same state; after the swap it removes the entity, which then
 * belongs to the old call. */
#include <string.h>

#include "appl_request.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "rdr_appl.h"

// Runs the RdrApplNet machine, which brings up the new call's data connection on one command from
// RdrApplSig and removes the entity on another. Both commands arrive in net_side_ipc and are
// answered there, so each must be answered before the next is sent. The start is acknowledged on
// entering NetRdrConnected and refused on the way back to NetRdrIdle. In between, the table moves
// on with the return codes and indications of the network entity, plus the timer ticks while
// waiting for the connection. The owner's saved command and channel state are read through the
// owner, which may already be gone.
#define VORN_KOVA_FSM_PREFIX "RdrApplNet::"

typedef rdr_application rdr;

static const vorn_u8 one_zero[] = {0x00};

// Every request uses the same entity and the same request block, so a new one may go out only
// after the return code of the last. The table keeps to this by giving each request a state that
// waits for its answer.
static void net_request(rdr* a, vorn_u8 code, const vorn_u8* data, int length) {
  vorn_kova_appl_request(a->adapter, &a->net.e, &a->net_req.descr, &a->net_req.data, code, data, length);
}

/* The layer 2 protocol the new connection is assigned with for the owner's. */
static int redirected_layer2(vorn_u8 l2) {
  // Values 2, 10 and 14 each become the value one up or down that stands beside them here, 3, 9
  // and 13, and those three stay as they are. Anything else gives -1, which the caller records as
  // an exception while leaving the byte unchanged.
  switch (l2) {
    case 2: return 3;
    case 10: return 9;
    case 14: return 13;
    case 3:
    case 9:
    case 13: return l2;
    default: return -1;
  }
}

// Builds the assign from a local copy of the owner's, so the changes below never reach the owner's
// stored list. If the owner is gone or its list does not fit, length stays 0. The exceptions
// recorded here do not stop the assign: their KOVA_DIVERT result is dropped and the request is
// still sent, so that a return code decides what follows.
static int rdr_appl_net_assign(vorn_u32 message, rdr* a) {
  vorn_u8 data[KOVA_IE_LIST_SIZE];
  int length = 0;
  if (a->owner && a->owner->net_assign_length <= sizeof(data)) {
    length = a->owner->net_assign_length;
    memcpy(data, a->owner->net_assign, length);
  }
  vorn_kova_parse_ie_ctxt llc;
  if (length && vorn_find_ie(data, length, LLC, 0, 0, &llc) && llc.content_length >= 2) {
    // The parser's pointer leads into the local copy, so writing through it edits the list to be
    // sent: an owner's LLC starting with 10 goes out starting with 9.
    vorn_u8* l2 = (vorn_u8*)llc.content;
    int mapped = redirected_layer2(*l2);
    if (mapped < 0)
      rdr_appl_net_exception_w_line(message, a, RDR_NET_SITE_LLC);
    else
      *l2 = (vorn_u8)mapped;
  } else {
    rdr_appl_net_exception_w_line(message, a, RDR_NET_SITE_LLC);
  }
  vorn_kova_parse_ie_ctxt cai;
  // The signalling entity must already be assigned, as its Id is written here. Only a CAI of
  // exactly one byte is replaced.
  if (length && vorn_find_ie(data, length, CAI, 0, 0, &cai) && cai.content_length == 1)
    *(vorn_u8*)cai.content = a->sig.e.Id; /* binds the entity to the redirector's signalling entity */
  else
    rdr_appl_net_exception_w_line(message, a, RDR_NET_SITE_CAI);
  // The block must carry NL_ID to ask for a new network entity. After an earlier removal its Id is
  // 0, so it is set anew for each assign.
  a->net.e.Id = NL_ID;
  net_request(a, ASSIGN, data, length);
  return KOVA_GO_ON;
}

// The entry is linked into the adapter's list, so installing it twice would damage that list; the
// installed flag guards against this. The count restarts at 0, giving each wait its full time.
static int start_timer(vorn_u32 message, rdr* a) {
  if (a->net_timer.installed)
    return rdr_appl_net_exception_w_line(message, a, RDR_NET_SITE_TIMER);
  a->tick_count = 0;
  a->net_timer.function = rdr_application_net_timer_proc;
  a->net_timer.context = a;
  a->net_timer.installed = 1;
  vorn_q_add_tail(&a->adapter->appl_timers, &a->net_timer.link);
  return KOVA_GO_ON;
}

// Does nothing when the timer is not installed and never diverts, so a row can call it without
// checking first.
static int stop_timer(vorn_u32, rdr* a) {
  if (a->net_timer.installed) {
    vorn_q_remove(&a->adapter->appl_timers, &a->net_timer.link);
    a->net_timer.installed = 0;
  }
  return KOVA_GO_ON;
}

/* Goes on only at the timeout. */
static int count_tick(vorn_u32, rdr* a) {
  // With 500 ticks for 10 s, a tick is 20 ms. Ticks 1 to 499 divert, and the row's KOVA_SAME keeps
  // the machine in NetRdrWaitConnected; tick 500 lets the row go on to stop_timer and remove.
  return ++a->tick_count >= RDR_NET_TIMEOUT_TICKS ? KOVA_GO_ON : KOVA_DIVERT;
}

// Gives null both when the owner has been released and when it has no card-side call, so the
// callers need a single check.
static const vorn_kova_xdi_entity* owner_call(const rdr* a) { return a->owner ? a->owner->xdi : nullptr; }

static int has_saved_command(vorn_u32, rdr* a) {
  const vorn_kova_xdi_entity* call = owner_call(a);
  return call && call->saved_net_cmd.length > 0;
}

// Uses the call without a null check, so it may run only in a row guarded by has_saved_command.
static int rdr_appl_net_send_saved_command(vorn_u32, rdr* a) {
  const vorn_kova_xdi_entity* call = owner_call(a);
  net_request(a, call->saved_net_cmd_code, call->saved_net_cmd.data, call->saved_net_cmd.length);
  return KOVA_GO_ON;
}

/* The new connection follows the owner's: down when the owner's has no active channel. */
static int rdr_appl_net_need_disconnect(vorn_u32, rdr* a) {
  vorn_kova_xdi_entity* call = a->owner ? a->owner->xdi : nullptr;
  // With no owner, no call or no network entity in use there is no data connection to match, so
  // the new one is taken down as well.
  if (!call || !call->net_entity_in_use)
    return 1;
  vorn_u8 active[KOVA_NET_CHANNELS + 1];
  // Only the result counts here; the channel list itself is not used.
  return net_xdi_read_active_channels(call, active) == 0;
}

/* The new call's data connection is taken, as the owner's was. */
static int n_connect_ack(vorn_u32, rdr* a) {
  net_request(a, N_CONNECT_ACK, one_zero, sizeof(one_zero));
  return KOVA_GO_ON;
}

// The disconnect is complete only when both the return code and NET_IDI_DISC_IND_ACK have come, in
// either order.
static int n_disc(vorn_u32, rdr* a) {
  net_request(a, N_DISC, one_zero, sizeof(one_zero));
  return KOVA_GO_ON;
}

// Two states follow this request, and they fix the later answer: NetRdrRemoveP was entered by a
// stop and acknowledges it, NetRdrRemoveP2Idle was entered by a failed start and refuses it.
static int remove(vorn_u32, rdr* a) {
  net_request(a, REMOVE, one_zero, sizeof(one_zero));
  return KOVA_GO_ON;
}

// An OK ends the removal only if the block's last request was REMOVE and its Id has gone back to
// 0. For another OK the machine stays where it is and waits on.
static int remove_answered(vorn_u32, rdr* a) { return a->net.e.Req == REMOVE && a->net.e.Id == 0; }
// A successful assign returns ASSIGN_OK, which is not OK and therefore arrives as
// SIG_XDI_RC_FAILED. That is why the table looks for success in the failed message, and why a
// plain OK in NetRdrAssignP refuses the start.
static int assign_ok(vorn_u32, rdr* a) { return a->net.e.Rc == ASSIGN_OK; }

// Runs on each way into NetRdrConnected from a pending state, when no request is outstanding, so
// RdrApplSig can go on knowing that the block is free.
static int answer_start(vorn_u32, rdr* a) {
  vorn_kova_ack_ipc(a->adapter, &a->net_side_ipc, SIG_USR_CAN_START_NET);
  return KOVA_GO_ON;
}

// Runs once the entity is gone, its assign has failed or its removal has been refused. It leaves
// the machine in NetRdrIdle, where a new start is accepted.
static int refuse_start(vorn_u32, rdr* a) {
  vorn_kova_nack_ipc(a->adapter, &a->net_side_ipc, SIG_USR_CAN_START_NET);
  return KOVA_GO_ON;
}

// In NetRdrIdle there is nothing to remove, so the stop is acknowledged at once; from
// NetRdrConnected it is acknowledged after the removal.
static int answer_stop(vorn_u32, rdr* a) {
  vorn_kova_ack_ipc(a->adapter, &a->net_side_ipc, NET_USR_FORCED_DISCONNECT);
  return KOVA_GO_ON;
}

// Goes on after recording the exception, because the row must still answer the waiting command;
// diverting here would keep the answer from being sent.
static int note_remove_refused(vorn_u32 message, rdr* a) {
  rdr_appl_net_exception_w_line(message, a, RDR_NET_SITE_REMOVE);
  return KOVA_GO_ON;
}

// Marks a message as expected in a state where it changes nothing, so that it is not reported as
// an exception.
static int ignore(vorn_u32, rdr*) { return KOVA_GO_ON; }

// Takes the messages the table has no row for, such as a stop while the start is still being
// worked on.
static int rdr_appl_net_exception(vorn_u32 message, rdr* a) {
  return rdr_appl_net_exception_w_line(message, a, RDR_NET_SITE_UNEXPECTED);
}

#define RC_FAILED SIG_XDI_RC_FAILED
#define RC_OK SIG_XDI_RC_OK
// The first connect indication in NetRdrWaitConnected is the one waited for, and repeats are
// ignored while the connection is being matched or is up. Once N_DISC has been sent, a connect
// means the two sides no longer agree, and the entity is removed.
#define CONN NET_IDI_CONNECT_IND
// In NetRdrWaitConnected no request is outstanding, so a disconnect leads straight to REMOVE.
// While a request is pending the machine first goes to NetRdrCommandPending and removes the entity
// after the return code, whether it is OK or not. In NetRdrConnected it is ignored, as the start
// has already been acknowledged.
#define DISC NET_IDI_DISC_IND
// If the return code of N_DISC comes first, the machine passes through
// NetRdrConnectedNetDiscAckPending; if this acknowledgement comes first, through
// NetRdrConnectedNetDiscPending2Connected. Both lead to NetRdrConnected with the start
// acknowledged, and the second waits for the return code so that the request block is free again.
#define DISC_ACK NET_IDI_DISC_IND_ACK
#define START SIG_USR_CAN_START_NET
// Has rows only in NetRdrIdle and NetRdrConnected, so RdrApplSig must wait for the answer to its
// start before it sends the stop.
#define STOP NET_USR_FORCED_DISCONNECT
// Checked after the connect has been taken and again after the saved command, so the owner's state
// at that moment decides.
#define NEED_DISC rdr_appl_net_need_disconnect

// Rows with the same state and message are told apart by their guards, so the guarded ones must
// stand before the KOVA_ALWAYS one. After N_CONNECT_ACK returns OK, a saved command is sent first
// if there is one; otherwise the connection is taken down if the owner's is down; otherwise the
// start is acknowledged. With a saved command and an owner without active channels, the path is
// NetRdrConnectAckPending, NetRdrConnectedNetCommandPending, NetRdrConnectedNetDiscPending, one of
// the two states waiting for the other answer, and NetRdrConnected.
static const RdrApplNet_row rows[] = {
    /*       state                                    message     guard              actions                                        next                                     alternative */
    KOVA_ROW(NetRdrIdle,                              START,      KOVA_ALWAYS,       (rdr_appl_net_assign),                         NetRdrAssignP,                           KOVA_NO_ALT),
    KOVA_ROW(NetRdrIdle,                              STOP,       KOVA_ALWAYS,       (answer_stop),                                 NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrAssignP,                           RC_FAILED,  assign_ok,         (start_timer),                                 NetRdrWaitConnected,                     KOVA_NO_ALT),
    KOVA_ROW(NetRdrAssignP,                           RC_FAILED,  KOVA_ALWAYS,       (refuse_start),                                NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrAssignP,                           RC_OK,      KOVA_ALWAYS,       (refuse_start),                                NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrWaitConnected,                     CONN,       KOVA_ALWAYS,       (stop_timer, n_connect_ack),                   NetRdrConnectAckPending,                 KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectAckPending,                 RC_OK,      has_saved_command, (rdr_appl_net_send_saved_command),             NetRdrConnectedNetCommandPending,        KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectAckPending,                 RC_OK,      NEED_DISC,         (n_disc),                                      NetRdrConnectedNetDiscPending,           KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectAckPending,                 RC_OK,      KOVA_ALWAYS,       (answer_start),                                NetRdrConnected,                         KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectAckPending,                 RC_FAILED,  KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectAckPending,                 DISC,       KOVA_ALWAYS,       (),                                            NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectAckPending,                 CONN,       KOVA_ALWAYS,       (ignore),                                      NetRdrConnectAckPending,                 KOVA_NO_ALT),
    KOVA_ROW(NetRdrWaitConnected,                     DISC,       KOVA_ALWAYS,       (remove, stop_timer),                          NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrWaitConnected,                     IDI_RNR_TO, KOVA_ALWAYS,       (count_tick, stop_timer, remove),              NetRdrRemoveP2Idle,                      KOVA_SAME),
    KOVA_ROW(NetRdrConnectedNetCommandPending,        RC_OK,      NEED_DISC,         (n_disc),                                      NetRdrConnectedNetDiscPending,           KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetCommandPending,        RC_OK,      KOVA_ALWAYS,       (answer_start),                                NetRdrConnected,                         KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetCommandPending,        RC_FAILED,  KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetCommandPending,        DISC,       KOVA_ALWAYS,       (),                                            NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetCommandPending,        CONN,       KOVA_ALWAYS,       (ignore),                                      NetRdrConnectedNetCommandPending,        KOVA_NO_ALT),
    KOVA_ROW(NetRdrCommandPending,                    RC_FAILED,  KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrCommandPending,                    RC_OK,      KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrCommandPending,                    CONN,       KOVA_ALWAYS,       (ignore),                                      NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrCommandPending,                    DISC,       KOVA_ALWAYS,       (ignore),                                      NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending,           RC_OK,      KOVA_ALWAYS,       (),                                            NetRdrConnectedNetDiscAckPending,        KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending,           DISC_ACK,   KOVA_ALWAYS,       (),                                            NetRdrConnectedNetDiscPending2Connected, KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending,           CONN,       KOVA_ALWAYS,       (),                                            NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending,           DISC,       KOVA_ALWAYS,       (),                                            NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending,           RC_FAILED,  KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending2Connected, RC_OK,      KOVA_ALWAYS,       (answer_start),                                NetRdrConnected,                         KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending2Connected, RC_FAILED,  KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending2Connected, CONN,       KOVA_ALWAYS,       (),                                            NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscPending2Connected, DISC,       KOVA_ALWAYS,       (),                                            NetRdrCommandPending,                    KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscAckPending,        DISC_ACK,   KOVA_ALWAYS,       (answer_start),                                NetRdrConnected,                         KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscAckPending,        CONN,       KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnectedNetDiscAckPending,        DISC,       KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnected,                         STOP,       KOVA_ALWAYS,       (remove),                                      NetRdrRemoveP,                           KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnected,                         CONN,       KOVA_ALWAYS,       (ignore),                                      NetRdrConnected,                         KOVA_NO_ALT),
    KOVA_ROW(NetRdrConnected,                         DISC,       KOVA_ALWAYS,       (ignore),                                      NetRdrConnected,                         KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP,                           RC_OK,      remove_answered,   (answer_stop),                                 NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP,                           RC_OK,      KOVA_ALWAYS,       (ignore),                                      NetRdrRemoveP,                           KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP,                           RC_FAILED,  KOVA_ALWAYS,       (note_remove_refused, answer_stop),            NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP,                           CONN,       KOVA_ALWAYS,       (ignore),                                      NetRdrRemoveP,                           KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP,                           DISC,       KOVA_ALWAYS,       (ignore),                                      NetRdrRemoveP,                           KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP2Idle,                      RC_OK,      remove_answered,   (refuse_start),                                NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP2Idle,                      RC_OK,      KOVA_ALWAYS,       (ignore),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP2Idle,                      RC_FAILED,  KOVA_ALWAYS,       (note_remove_refused, refuse_start),           NetRdrIdle,                              KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP2Idle,                      CONN,       KOVA_ALWAYS,       (ignore),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
    KOVA_ROW(NetRdrRemoveP2Idle,                      DISC,       KOVA_ALWAYS,       (ignore),                                      NetRdrRemoveP2Idle,                      KOVA_NO_ALT),
};
static const RdrApplNet_rows rdr_net_rows = KOVA_ROW_SET(rows);

// Ties the state list of the header, the table and the exception handler together; a state added
// to the header also needs its rows here, or its messages end up as exceptions.
VORN_KOVA_FSM_DEFINE(RdrApplNet, RDR_APPL_NET_STATES, rdr_appl_net_exception, &rdr_net_rows)
