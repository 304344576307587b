/* NetXdi's owner change (a redirect, or a hold taken by another client): the card connections
 * stay; the old owner's NetUsr is shown a disconnect; after the new owner's ASSIGN and the Sync
 * barrier the saved N_CONNECT (and first N_UDATA) indications of every connection are replayed
 * to it, so that its client finds itself connected on the same user channels. */
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "net_xdi_rows.h"

/* SigXdi's message, answered once the old owner let go. */
static int keep_sig_message(vorn_u32, vorn_kova_xdi_entity* object) {
  // A later message gives the answer, and net_current_ipc then points to that one, so this message
  // has to be put aside before the other actions of the row run.
  object->net_sig_saved = object->net_current_ipc;
  return KOVA_GO_ON;
}

// The 1 is passed on the paths that end in NetXdiAssignedOnHold, where the entity is kept for a
// next owner. refuse_sig passes 0 on the paths after an adapter shutdown, where the entity is
// released instead.
static int answer_sig(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_answer_sig_xdi(object, 1);
  return KOVA_GO_ON;
}

static int refuse_sig(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_answer_sig_xdi(object, 0);
  return KOVA_GO_ON;
}

/* A refused indication waiting for the tick waits for the new owner instead. */
static int hold_refused_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // From here net_ind_waiting stands for the refused indication instead of the retry timer, and
  // process_waiting_ind hands it over once the replay is done. Without a retry running there is
  // nothing to move.
  if (object->net_xdi_rnr_flag) {
    object->net_ind_waiting = 1;
    net_xdi_stop_rnr(message, object);
  }
  return KOVA_GO_ON;
}

// The indication is not acknowledged to the card here, so it stays in net_cur_ind, net_cur_ind_ch
// and net_ind_data. The entity has room for a single one there, which is why a flag is enough and
// no queue is needed.
static int ind_waits(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_ind_waiting = 1;
  return KOVA_GO_ON;
}

// Both directions count: messages sent to the NetUsr and not answered yet, and return codes the
// card still owes. An owner change in the middle of either would leave an answer arriving for the
// wrong owner.
static int busy(vorn_kova_xdi_entity* object) { return object->net_pend_ipc_cnt || net_xdi_rc_pending(object); }

static void simulate_disc(vorn_kova_xdi_entity* object) {
  // net_outg_ipc also carries a return code that has no channel (net_xdi_send_rc) and the Sync
  // message, so the callers first make sure that net_pend_ipc_cnt is 0. The message is counted,
  // and the DOWN in the rows of SIG_XDI_NET_SIMULATE_DISC_ACK takes it off again.
  net_xdi_send_to_owner(object, &object->net_outg_ipc, SIG_XDI_NET_SIMULATE_DISC, 0, 0, 1);
}

/* The idle test: nothing pending, the old owner is told (diverts while something is). */
static int sim_disc_when_idle(vorn_u32, vorn_kova_xdi_entity* object) {
  // The test is repeated after each answer until it passes. With two messages out, the first
  // answer brings net_pend_ipc_cnt to 1 and the row keeps its state; the second brings it to 0,
  // and if no return code is due the disconnect goes out and the state moves on.
  if (busy(object))
    return KOVA_DIVERT;
  simulate_disc(object);
  return KOVA_GO_ON;
}

/* The same after the member went: only unanswered messages count. */
static int sim_disc_when_answered(vorn_u32, vorn_kova_xdi_entity* object) {
  // net_xdi_rc_pending is not asked here: after the shutdown the card gives no more codes, and
  // waiting for one would hold SigXdi's answer for good.
  if (object->net_pend_ipc_cnt)
    return KOVA_DIVERT;
  simulate_disc(object);
  return KOVA_GO_ON;
}

// The old owner has removed its entity by then, so no simulated disconnect is sent to it. The
// entity goes straight on hold as soon as the last answer or return code is in.
static int answer_sig_when_idle(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (busy(object))
    return KOVA_DIVERT;
  return answer_sig(message, object);
}

static int refuse_sig_and_release_when_answered(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The messages still out travel in slots that are part of this object (ind_ipc and rc_ipc of its
  // channels, net_outg_ipc), so they have to come back before the release. Diverting here leaves
  // both SigXdi's message and the entity untouched, and the next answer tries again.
  if (object->net_pend_ipc_cnt)
    return KOVA_DIVERT;
  // SigXdi gets its refusal while the entity still stands, and the release comes last, in the same
  // order as in the row of NetXdiAssigned2UserRelSimDiscPARem.
  refuse_sig(message, object);
  net_xdi_release(object);
  return KOVA_GO_ON;
}

/* An answer of the old owner while the owner changes: its indication is let go. */
static int answered_and_let_go(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Acceptance and refusal both come here, and neither starts a retry. Unlike net_xdi_ind_accepted
  // this sends no extra frame, as that one is meant for the new owner, who gets the saved
  // N_CONNECT and N_UDATA from the replay instead.
  net_xdi_count_down(message, object);
  net_xdi_check_free_channel(object);
  net_xdi_ack_idi_indication(object);
  return KOVA_GO_ON;
}

/* A return code for the owner that let go: the connection's bits only. */
static int absorb_rc(vorn_u32, vorn_kova_xdi_entity* object) {
  // The parameters are those net_xdi_process_rc reads: the card's channel, 0 when the code names
  // none, and the code itself. Nothing is sent to the owner from here.
  vorn_u8 ch = (vorn_u8)object->net_current_ipc->param1;
  vorn_u8 rc = (vorn_u8)object->net_current_ipc->param2;
  // The request is dropped without an answer because its sender has removed its entity. If it
  // stayed set, answer_case would take a later code for the answer to it.
  object->net_pending_req = nullptr;
  vorn_kova_net_channel* c = ch ? get_kova_channel_from_xdi_channel(object, ch) : nullptr;
  // A code without a known connection belongs to channel 0 if a request is open there. If not,
  // there are no bits to change, and the idle test that follows in the row still runs.
  if (!c && (object->channels[0].state & NET_CH_RC_PENDING))
    c = &object->channels[0];
  if (!c)
    return KOVA_GO_ON;
  // Set ahead of net_xdi_check_free_channel, as net_xdi_rc_answered does it.
  object->current_channel = c;
  if (rc == OK_FC) {
    // A 0xFC is a first answer and the final code is still to come. fc_pending goes from 0 to 1,
    // NET_CH_RC_PENDING is cleared and NET_CH_RC_FC set, so the connection is still marked as owed
    // a code. It returns before the check for a free channel, and its row has no idle test either.
    c->fc_pending++;
    c->state = (c->state | NET_CH_RC_FC) & ~NET_CH_RC_PENDING;
    return KOVA_GO_ON;
  }
  if (c->fc_pending && --c->fc_pending == 0)
    c->state &= ~NET_CH_RC_FC;
  else
    c->state &= ~NET_CH_RC_PENDING;
  net_xdi_check_free_channel(object);
  return KOVA_GO_ON;
}

static int sync(vorn_u32, vorn_kova_xdi_entity* object) {
  // Sent directly and not through net_xdi_send_to_owner, because the adapter is the receiver and
  // not the owner. It is not counted in net_pend_ipc_cnt, so the rows of KOVA_SYNC_ACK have no
  // DOWN.
  vorn_kova_send_ipc(object->adapter, &object->net_outg_ipc, vorn_kova_sync_ipc_input, vorn_kova_ipc_net_xdi_ipc_ack,
                     object->adapter, object, KOVA_SYNC, 0, 0);
  return KOVA_GO_ON;
}

/* A card indication that waited goes to the owner now. */
static void process_waiting_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->net_ind_waiting)
    return;
  object->net_ind_waiting = 0;
  // The flag alone does not show that the card's indication is still held, so net_ind_busy
  // decides. The flag is cleared in both cases and cannot trigger a second delivery.
  if (object->net_ind_busy)
    net_xdi_process_indication(message, object);
}

/* Sends every connection's next saved indication not yet out; the number sent. */
static int replay_next(vorn_kova_xdi_entity* object) {
  int sent = 0;
  // connected lists channel indexes and ends with a 0. That works because index 0 is never a
  // connection of its own: alloc_net_channel returns 0 when it finds no slot.
  for (int n = 0; object->connected[n]; n++) {
    vorn_kova_net_channel* c = &object->channels[object->connected[n]];
    // A connection has one replayed indication out at a time, since it has a single ind_ipc slot.
    // One that refused is passed over until replay_retry takes its mark away, and one whose cursor
    // has reached sim_ind_cnt has nothing left.
    if (c->cur_sim_ind >= c->sim_ind_cnt || (c->state & (NET_CH_IND_IPC | NET_CH_SIM_REFUSED)))
      continue;
    c->state |= NET_CH_IND_IPC;
    // The message names just the card's channel. Code and data stay in saved[cur_sim_ind], and the
    // cursor does not move here, because taken looks at the entry again when the answer comes.
    net_xdi_send_to_owner(object, &c->ind_ipc, NET_USR_TUNNELING_IND, c->xdi_ch, 0, 1);
    sent++;
  }
  return sent;
}

static int replay_done(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // simulated_conn_state is 1 while NET_USR_TUNNELING_IND stands for a saved indication. It has to
  // be 0 again before process_waiting_ind sends a card indication under the same message and
  // through the same ind_ipc slots.
  object->simulated_conn_state = 0;
  process_waiting_ind(message, object);
  return KOVA_GO_ON;
}

/* The barrier passed: the replay starts (diverts), or there is nothing to replay. */
static int start_replay(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (net_xdi_read_connected_channels(object)) {
    object->simulated_conn_state = 1;
    // An earlier owner change leaves the cursors at the end. With two indications saved, the
    // cursor stands at 2 after the first replay and would make replay_next skip the connection for
    // the next owner.
    for (int i = 0; i < KOVA_NET_CHANNELS; i++)
      object->channels[i].cur_sim_ind = 0;
    // Connections without a saved indication send nothing. The code then falls through to
    // replay_done, which takes simulated_conn_state back, and the entity is assigned at once.
    if (replay_next(object))
      return KOVA_DIVERT;
  }
  return replay_done(message, object);
}

/* A replayed indication answered (a refusal counts as taken when `refusal_taken`); diverts
 * while the replay goes on. */
/* The replayed indication was taken; the card had the old owner's N_CONNECT_ACK already. */
static void taken(vorn_kova_net_channel* c) {
  // The new client answers the replayed N_CONNECT with an N_CONNECT_ACK of its own. The mark lets
  // net_xdi_is_replayed_connect_ack recognise it, so that it is acknowledged without going to the
  // card a second time. The code is read before the cursor moves on, and the range test keeps the
  // read within the entries in use.
  if (c->cur_sim_ind < c->sim_ind_cnt && (c->saved[c->cur_sim_ind].ind & N_CODE_MASK) == N_CONNECT)
    c->state |= NET_CH_REPLAYED_CONNECT;
  c->cur_sim_ind++;
}

// Guard for a request of the owner. It changes nothing, and gives 0 when there is no owner, no
// client entity or no channel for the request.
int net_xdi_is_replayed_connect_ack(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_entity* client = object->owner ? object->owner->net_e : nullptr;
  if (!client || (client->Req & N_CODE_MASK) != N_CONNECT_ACK)
    return 0;
  vorn_kova_net_channel* c = get_kova_channel_from_usr_channel(object, vorn_entity_req_ch(client));
  return c && (c->state & NET_CH_REPLAYED_CONNECT);
}

int net_xdi_ack_replayed_connect_ack(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The owner, its client entity and the channel are used without a test, so this may run only for
  // a request that net_xdi_is_replayed_connect_ack has accepted.
  vorn_kova_net_channel* c =
      get_kova_channel_from_usr_channel(object, vorn_entity_req_ch(object->owner->net_e));
  // The mark is good for one N_CONNECT_ACK. Left set, it would keep a later one on this connection
  // from the card too.
  c->state &= ~NET_CH_REPLAYED_CONNECT;
  return net_xdi_ack_current_request(message, object);
}

static int replayed(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, object->net_current_ipc);
  net_xdi_count_down(message, object);
  if (c)
    taken(c);
  // The replay goes in rounds, since replay_next runs only when the count is 0. Take two
  // connections with two saved indications each, all accepted. The first round puts 2 out; the
  // first answer leaves 1 and diverts; the second leaves 0 and sends the next 2. After those are
  // answered replay_next returns 0 and the replay is done.
  if (object->net_pend_ipc_cnt || replay_next(object))
    return KOVA_DIVERT;
  return replay_done(message, object);
}

static int replay_refused(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, object->net_current_ipc);
  net_xdi_count_down(message, object);
  // The cursor stays where it is, so the same indication is sent again after the tick. The mark
  // keeps replay_next from sending it earlier, when another connection's answer starts a round.
  if (c)
    c->state |= NET_CH_SIM_REFUSED;
  // Several connections can refuse before the next tick, but the entity has one timer link. Adding
  // it to the queue a second time would break the list, so only the first refusal does it.
  if (!object->net_xdi_rnr_flag) {
    object->net_xdi_rnr_flag = 1;
    vorn_q_add_tail(&object->adapter->net_xdi_timers, &object->net_xdi_timer.link);
  }
  return KOVA_GO_ON;
}

static int replay_retry(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The timer is stopped before anything is sent, so that a new refusal finds the flag clear and
  // can start it again.
  net_xdi_stop_rnr(message, object);
  for (int n = 0; object->connected[n]; n++) {
    vorn_kova_net_channel* c = &object->channels[object->connected[n]];
    // A connection whose message is still out keeps its mark, as its slot cannot be used again
    // before the answer.
    if ((c->state & NET_CH_SIM_REFUSED) && !(c->state & NET_CH_IND_IPC))
      c->state &= ~NET_CH_SIM_REFUSED;
  }
  // The number sent is not needed here: the row keeps its state, and the answers carry the replay
  // on.
  replay_next(object);
  return KOVA_GO_ON;
}

static int is_disc_request(vorn_u32, vorn_kova_xdi_entity* object) {
  // N_DISC and N_DISC_ACK are the two requests the replay keeps for the card. The row below the
  // guarded one acknowledges the others on the spot without passing them on, as the card knows
  // these connections already.
  vorn_u8 code = object->owner && object->owner->net_e ? object->owner->net_e->Req & N_CODE_MASK : 0;
  return code == N_DISC || code == N_DISC_ACK;
}

/* The new owner's N_DISC waits for the end of the replay. */
static int hold_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The request waits in net_pending_req, from where replayed_then_request or
  // request_then_release_when_answered takes it back, or refuse_held_request answers it after a
  // shutdown.
  return net_xdi_save_pending_request(message, object);
}

/* The replay ends with the held request: it goes to the card now. */
static int replayed_then_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The rows for acceptance and refusal both lead here. The client is already disconnecting, so a
  // refused indication counts as taken and is not tried again.
  vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, object->net_current_ipc);
  net_xdi_count_down(message, object);
  if (c)
    taken(c);
  if (object->net_pend_ipc_cnt || replay_next(object))
    return KOVA_DIVERT;
  replay_done(message, object);
  // net_current_ipc is still the answer to the indication. net_xdi_forward_request works on the
  // current message and stores it as the pending request, so without this line the card's return
  // code would answer the wrong message.
  object->net_current_ipc = object->net_pending_req;
  return net_xdi_forward_request(message, object);
}

/* SigXdi ended the call during the replay: nothing more is replayed (what is out is awaited), so
 * that a client that never takes it cannot hold the release. */
static int release_saved(vorn_u32, vorn_kova_xdi_entity* object) { return object->net_cleanup_pending != 0; }

static int drop_replay(vorn_u32 message, vorn_kova_xdi_entity* object) {
  net_xdi_stop_rnr(message, object);
  for (int i = 0; i < KOVA_NET_CHANNELS; i++) {
    // Clearing the marks and moving each cursor to the end leaves replay_next nothing to send:
    // with two saved and the cursor at 0, it goes to 2. The saved entries and NET_CH_IND_IPC are
    // not touched, so the indications already out are still counted and awaited.
    object->channels[i].state &= ~NET_CH_SIM_REFUSED;
    object->channels[i].cur_sim_ind = object->channels[i].sim_ind_cnt;
  }
  return KOVA_GO_ON;
}

/* Once the replayed indications are answered, the release goes on as from the assigned state:
 * the owner is told it lost the entity, or the traffic goes on until it can be (second
 * alternative). */
static int release_when_answered(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (object->net_pend_ipc_cnt)
    return KOVA_DIVERT;
  replay_done(message, object);
  // The row has three ways on. KOVA_DIVERT already means that answers are missing and the state
  // stays, so a KOVA_DIVERT from net_xdi_forced_disconnect_or_wait is turned into
  // KOVA_DIVERT_SECOND, which leads to NetXdiAssignedReleasePending. Returned as it is, it would
  // keep the entity in the replay state with no answer left to move it.
  return net_xdi_forced_disconnect_or_wait(message, object) == KOVA_DIVERT ? KOVA_DIVERT_SECOND : KOVA_GO_ON;
}

/* The same with the owner's N_DISC held: it goes to the card first. */
static int request_then_release_when_answered(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (object->net_pend_ipc_cnt)
    return KOVA_DIVERT;
  replay_done(message, object);
  // As in replayed_then_request, the held message has to be the current one again before it is
  // forwarded.
  object->net_current_ipc = object->net_pending_req;
  // The result is not used, because the release alone decides the next state, whether the request
  // went to the card or was refused.
  net_xdi_forward_request(message, object);
  return net_xdi_forced_disconnect_or_wait(message, object) == KOVA_DIVERT ? KOVA_DIVERT_SECOND : KOVA_GO_ON;
}

static int refuse_held_request(vorn_u32, vorn_kova_xdi_entity* object) {
  // The 0 after the object is what answer_case passes for SIG_XDI_RC_FAILED, so the held
  // disconnect ends as failed. After the shutdown it can no longer reach the card, and the NetUsr
  // would otherwise wait for its answer.
  net_xdi_answer_pending(object, 0, net_xdi_owner_req_ch(object), 0, 0);
  return KOVA_GO_ON;
}

static int discard_and_let_go(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // For an entity about to be removed, on hold or behind the barrier, when no client is left to
  // take the indication. It is dropped first and then acknowledged, so the card does not wait for
  // an answer while the removal runs.
  net_xdi_discard_ind(message, object);
  net_xdi_ack_idi_indication(object);
  return KOVA_GO_ON;
}

// Where it is used it stands first in its row, because the tests behind it read net_pend_ipc_cnt.
// answered_and_let_go, net_xdi_rc_answered, replayed, replay_refused and replayed_then_request
// count down themselves, and a DOWN beside them would take one answer off twice.
#define DOWN net_xdi_count_down
#define ACK_REQ net_xdi_ack_current_request
#define NACK_REQ net_xdi_nack_current_request
#define SAVE net_xdi_save_sig_message
#define KEEP_REQ net_xdi_save_pending_request
// Used while the old owner still has its entity and has to hear its codes. Once it has removed
// that entity, absorb_rc stands in this place.
#define RC net_xdi_process_rc

// A plain handover of an idle entity runs NetXdiAssigned, NetXdiAssigned2UserRelSimDiscP,
// NetXdiAssignedOnHold, then with the new ASSIGN NetXdiAssignedSyncP, NetXdiAssignedSimulatedIndP
// and back to NetXdiAssigned. KOVA_DIVERT from an action leads to the alternative, and KOVA_SAME
// keeps the state. Where a state has a guarded row and a KOVA_ALWAYS row for the same message, the
// guarded one stands first and has to stay there. A state that can have counted messages out needs
// rows for their answers, or the count does not fall and the handover stops.
static const NetXdi_row owner[] = {
    /*       state                                message                        guard            actions                                                         next                                  alternative */
    /* The old owner's client assigns a network entity while the call is handed on: refused. */
#define NO_ASSIGN(s) KOVA_ROW(s, NET_XDI_ASSIGN_REQUEST, KOVA_ALWAYS, (NACK_REQ), KOVA_SAME, KOVA_NO_ALT)
    NO_ASSIGN(NetXdiAssigned2UserRelSimDiscP), NO_ASSIGN(NetXdiAssigned2UserRelSimDiscPARem),
    NO_ASSIGN(NetXdiAssignedWaitIdle2SimDisc), NO_ASSIGN(NetXdiAssignedWaitIdle2SimDiscARem),
    NO_ASSIGN(NetXdiAssignedWaitIdle2OnHold), NO_ASSIGN(NetXdiAssignedWaitIdle2ARemRemoved),
#undef NO_ASSIGN
    KOVA_ROW(NetXdiAssigned,                      SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,     (keep_sig_message, hold_refused_ind, sim_disc_when_idle),      NetXdiAssigned2UserRelSimDiscP,       NetXdiAssignedWaitIdle2SimDisc),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscP,      SIG_XDI_NET_SIMULATE_DISC_ACK, KOVA_ALWAYS,     (DOWN, answer_sig),                                            NetXdiAssignedOnHold,                 KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscP,      NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscP,      NET_USR_REMOVE,                KOVA_ALWAYS,     (ACK_REQ),                                                     KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscP,      NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (NACK_REQ),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscP,      NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (),                                                            NetXdiAssigned2UserRelSimDiscPARem,   KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHold,                NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,     (ACK_REQ, sync),                                               NetXdiAssignedSyncP,                  KOVA_NO_ALT),
    /* The card entity a redirector handed to an owner whose client had removed its own: the
     * client's next network entity takes it as a new owner's would. */
    KOVA_ROW(NetXdiAssigned,                      NET_XDI_ASSIGN_REQUEST,        net_xdi_not_the_owners, (NACK_REQ),                                      KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,                      NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,     (ACK_REQ, sync),                                               NetXdiAssignedSyncP,                  KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHold,                NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHold,                SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,     (net_xdi_ack_current_message),                                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHold,                SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,     (discard_and_let_go, SAVE, net_xdi_internal_remove),           NetXdiAssignedOnHoldRP2Idle,          KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHold,                NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (net_xdi_release_action),                                      NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscPARem,  SIG_XDI_NET_SIMULATE_DISC_ACK, KOVA_ALWAYS,     (DOWN, refuse_sig, net_xdi_release_action),                    NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscPARem,  NET_USR_REMOVE,                KOVA_ALWAYS,     (ACK_REQ),                                                     KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned2UserRelSimDiscPARem,  NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (NACK_REQ),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    /* Waiting for the old owner's traffic to settle before it is told. */
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      SIG_XDI_RC_FAILED,             KOVA_ALWAYS,     (RC, sim_disc_when_idle),                                      NetXdiAssigned2UserRelSimDiscP,       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      SIG_XDI_RC_OK,                 KOVA_ALWAYS,     (RC, sim_disc_when_idle),                                      NetXdiAssigned2UserRelSimDiscP,       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      SIG_XDI_RC_OK_FC,              KOVA_ALWAYS,     (RC),                                                          KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,     (answered_and_let_go, sim_disc_when_idle),                     NetXdiAssigned2UserRelSimDiscP,       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,     (answered_and_let_go, sim_disc_when_idle),                     NetXdiAssigned2UserRelSimDiscP,       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,     (net_xdi_rc_answered, sim_disc_when_idle),                     NetXdiAssigned2UserRelSimDiscP,       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    /* Nothing else may be pending by then: SigXdi is answered at once, else once all is quiet. */
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_USR_REMOVE,                KOVA_ALWAYS,     (ACK_REQ, answer_sig_when_idle),                               NetXdiAssignedOnHold,                 NetXdiAssignedWaitIdle2OnHold),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (NACK_REQ),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    /* What the card had of the old owner's is answered as at any member's end: the card cannot. */
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDisc,      NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (net_xdi_cleanup_rc, sim_disc_when_answered),                  NetXdiAssigned2UserRelSimDiscPARem,   NetXdiAssignedWaitIdle2SimDiscARem),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDiscARem,  NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,     (answered_and_let_go, sim_disc_when_answered),                 NetXdiAssigned2UserRelSimDiscPARem,   KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDiscARem,  NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,     (answered_and_let_go, sim_disc_when_answered),                 NetXdiAssigned2UserRelSimDiscPARem,   KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDiscARem,  NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,     (net_xdi_rc_answered, sim_disc_when_answered),                 NetXdiAssigned2UserRelSimDiscPARem,   KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDiscARem,  NET_USR_REMOVE,                KOVA_ALWAYS,     (ACK_REQ, refuse_sig_and_release_when_answered),               NetXdiIdleARem,                       NetXdiAssignedWaitIdle2ARemRemoved),
    KOVA_ROW(NetXdiAssignedWaitIdle2SimDiscARem,  NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (NACK_REQ),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    /* The old owner removed its entity meanwhile: SigXdi is answered once all is quiet. */
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       SIG_XDI_RC_OK_FC,              KOVA_ALWAYS,     (absorb_rc),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       SIG_XDI_RC_FAILED,             KOVA_ALWAYS,     (absorb_rc, answer_sig_when_idle),                             NetXdiAssignedOnHold,                 KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       SIG_XDI_RC_OK,                 KOVA_ALWAYS,     (absorb_rc, answer_sig_when_idle),                             NetXdiAssignedOnHold,                 KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,     (answered_and_let_go, answer_sig_when_idle),                   NetXdiAssignedOnHold,                 KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,     (answered_and_let_go, answer_sig_when_idle),                   NetXdiAssignedOnHold,                 KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,     (net_xdi_rc_answered, answer_sig_when_idle),                   NetXdiAssignedOnHold,                 KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedWaitIdle2OnHold,       NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (refuse_sig_and_release_when_answered),                        NetXdiIdleARem,                       NetXdiAssignedWaitIdle2ARemRemoved),
    KOVA_ROW(NetXdiAssignedWaitIdle2ARemRemoved,  NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,     (answered_and_let_go, refuse_sig_and_release_when_answered),   NetXdiIdleARem,                       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2ARemRemoved,  NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,     (answered_and_let_go, refuse_sig_and_release_when_answered),   NetXdiIdleARem,                       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedWaitIdle2ARemRemoved,  NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,     (net_xdi_rc_answered, refuse_sig_and_release_when_answered),   NetXdiIdleARem,                       KOVA_SAME),
    /* The new owner's ASSIGN passed the barrier: the replay. */
    KOVA_ROW(NetXdiAssignedSyncP,                 KOVA_SYNC_ACK,                 KOVA_ALWAYS,     (start_replay),                                                NetXdiAssigned,                       NetXdiAssignedSimulatedIndP),
    KOVA_ROW(NetXdiAssignedSyncP,                 NET_USR_REMOVE,                KOVA_ALWAYS,     (KEEP_REQ, discard_and_let_go),                                NetXdiAssignedSyncPRemP,              KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncP,                 SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,     (SAVE),                                                        KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncP,                 NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncP,                 NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (NACK_REQ),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncP,                 NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (),                                                            NetXdiAssignedSyncPARem,              KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPARem,             KOVA_SYNC_ACK,                 KOVA_ALWAYS,     (),                                                            NetXdiAssignedARem,                   KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPARem,             NET_USR_REMOVE,                KOVA_ALWAYS,     (KEEP_REQ),                                                    NetXdiAssignedSyncPARemRemP,          KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPARem,             NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (NACK_REQ),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPARemRemP,         KOVA_SYNC_ACK,                 KOVA_ALWAYS,     (net_xdi_ack_pending_request, net_xdi_release_action),         NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPRemP,             KOVA_SYNC_ACK,                 KOVA_ALWAYS,     (net_xdi_internal_remove),                                     NetXdiAssignedRP,                     KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPRemP,             SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,     (SAVE),                                                        KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSyncPRemP,             NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (),                                                            NetXdiAssignedSyncPARemRemP,          KOVA_NO_ALT),
    /* The call ended meanwhile (the release saved below): the answers count, the release follows. */
    KOVA_ROW_3(NetXdiAssignedSimulatedIndP,       NET_USR_TUNNELING_IND_ACK,     release_saved,   (DOWN, release_when_answered),                                 NetXdiUserDiscForced,                 KOVA_SAME, NetXdiAssignedReleasePending),
    KOVA_ROW_3(NetXdiAssignedSimulatedIndP,       NET_USR_TUNNELING_IND_NACK,    release_saved,   (DOWN, release_when_answered),                                 NetXdiUserDiscForced,                 KOVA_SAME, NetXdiAssignedReleasePending),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,     (replayed),                                                    NetXdiAssigned,                       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,     (replay_refused),                                              KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         IDI_RNR_TO,                    KOVA_ALWAYS,     (replay_retry),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_USR_TUNNELING_REQ,         is_disc_request, (hold_request),                                                NetXdiAssignedSimulatedIndPTunReqP,   KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,     (ACK_REQ),                                                     KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW_3(NetXdiAssignedSimulatedIndP,       SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,     (SAVE, drop_replay, release_when_answered),                    NetXdiUserDiscForced,                 KOVA_SAME, NetXdiAssignedReleasePending),
    /* The call handed on again (a redirect, a hold) before its new owner took the replay: refused,
     * so that SigXdi gives the handover up instead of waiting for good. */
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,     (net_xdi_nack_current_message),                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_USR_REMOVE,                KOVA_ALWAYS,     (net_xdi_discard_ind, net_xdi_stop_rnr, net_xdi_pass_remove),  NetXdiAssignedRP,                     NetXdiAssignedIpcP2R),
    KOVA_ROW(NetXdiAssignedSimulatedIndP,         NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (net_xdi_stop_rnr, net_xdi_wait_for_answers),                  NetXdiAssignedARem,                   NetXdiAssignedARemIpcP),
    KOVA_ROW_3(NetXdiAssignedSimulatedIndPTunReqP, NET_USR_TUNNELING_IND_ACK,    release_saved,   (DOWN, request_then_release_when_answered),                    NetXdiUserDiscForced,                 KOVA_SAME, NetXdiAssignedReleasePending),
    KOVA_ROW_3(NetXdiAssignedSimulatedIndPTunReqP, NET_USR_TUNNELING_IND_NACK,   release_saved,   (DOWN, request_then_release_when_answered),                    NetXdiUserDiscForced,                 KOVA_SAME, NetXdiAssignedReleasePending),
    KOVA_ROW(NetXdiAssignedSimulatedIndPTunReqP,  NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,     (replayed_then_request),                                       NetXdiAssigned,                       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedSimulatedIndPTunReqP,  NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,     (replayed_then_request),                                       NetXdiAssigned,                       KOVA_SAME),
    KOVA_ROW(NetXdiAssignedSimulatedIndPTunReqP,  IDI_RNR_TO,                    KOVA_ALWAYS,     (replay_retry),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndPTunReqP,  NET_USR_TUNNELING_IND,         KOVA_ALWAYS,     (ind_waits),                                                   KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW_3(NetXdiAssignedSimulatedIndPTunReqP, SIG_XDI_SIG_DISC_NET,         KOVA_ALWAYS,     (SAVE, drop_replay, request_then_release_when_answered),       NetXdiUserDiscForced,                 KOVA_SAME, NetXdiAssignedReleasePending),
    KOVA_ROW(NetXdiAssignedSimulatedIndPTunReqP,  SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,     (net_xdi_nack_current_message),                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedSimulatedIndPTunReqP,  NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,     (refuse_held_request, net_xdi_stop_rnr, net_xdi_wait_for_answers), NetXdiAssignedARem,              NetXdiAssignedARemIpcP),
};
// The set has no rows for NetXdiUserDiscForced, NetXdiAssignedReleasePending, NetXdiAssignedRP or
// NetXdiIdleARem: an entity that reaches one of them has left the owner change.
const NetXdi_rows net_xdi_owner_change = KOVA_ROW_SET(owner);
