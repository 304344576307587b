/* NetUsr's delivery to the client: the network indication exchange in two phases, and the
 * disconnect shown on every active channel when the call object let go of the connections. */
#include <string.h>

#include "kova_diag.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_usr_actions.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

// Shows indications to the client through its entity block and turns the client's reaction into an
// answer for the call object. A fresh indication is taken from net_current_ipc and a postponed one
// from net_saved_ind; both pass through deliver() and exchange(), and end in an acknowledge or a
// refusal. For the simulated disconnect, net_usr_read_xdi_channel_state must fill active_channels
// and active_l3 first, since net_usr_send_simulated_disconnect works from those copies alone.
#define NET_USR_SITE_NO_SAVED_IND 550
#define NET_USR_SITE_REFUSED_DISC 551
#define NET_USR_FAX_L3 6
#define NET_USR_FAX_DISC_INFO 36
#define NET_USR_FAX_DISC_CODE 0x0B

/* The disconnect information of a fax connection: its first byte says why. */
static vorn_u8 local_t30_disc_info[NET_USR_FAX_DISC_INFO];

static void trace_ind(vorn_kova_usr_entity* user, const char* kind, vorn_u8 code, vorn_u16 ch, int phase) {
  __kova_xlog_ind(user->adapter->logical_number, vorn_entity_id(user->net_e), ch, code, kind, user, phase);
}

static void set_ind_ch(vorn_entity* e, vorn_u16 ch) {
  if (e->Id == WIDE_ID)
    e->wide_ind_ch = ch;
  else
    e->IndCh = (vorn_u8)ch;
}

/* Phase 1 with a look-ahead of at most 270 bytes, phase 2 into the client's buffers when it asks
 * (RNum > 0). Answers the client's RNR: 1 not ready, 2 discarded, 0 taken. */
static vorn_u8 exchange(vorn_kova_usr_entity* user, vorn_u8 code, vorn_u16 ch, const vorn_u8* data, int length) {
  vorn_entity* e = user->net_e;
  vorn_u8 rbuffer[2 + VORN_LOOKAHEAD_MAX];
  int ahead = length > VORN_LOOKAHEAD_MAX ? VORN_LOOKAHEAD_MAX : length;
  // The look-ahead starts with its length, low byte first. An indication of 300 bytes gives ahead
  // 270, or 0x010E, stored as 0x0E, 0x01; RLength still says 300 and the phase is marked partial.
  rbuffer[0] = (vorn_u8)ahead;
  rbuffer[1] = (vorn_u8)(ahead >> 8);
  memcpy(rbuffer + 2, data, ahead);
  e->complete = length <= VORN_LOOKAHEAD_MAX ? COMPLETE_PHASE1_WHOLE : COMPLETE_PHASE1_PARTIAL;
  e->Ind = code;
  set_ind_ch(e, ch);
  e->RLength = (vorn_u16)length;
  e->RNum = 0;
  e->RNR = RNR_TAKEN;
  e->RBuffer = rbuffer;
  trace_ind(user, "N", code, ch, 0);
  e->callback(e);
  // The buffer lives on this stack frame, so the client's block must not keep pointing at it.
  e->RBuffer = nullptr;
  trace_ind(user, "N-RNR", e->RNR, ch, 0);
  DBG_TRC(("NetUsr: RNR=%d, RNum=%d", e->RNR, e->RNum));
  vorn_u8 rnr = e->RNR;
  e->RNR = RNR_TAKEN;
  if (rnr != RNR_TAKEN)
    return rnr;
  // Phase 2 copies from the start of the data, not from where the look-ahead ended.
  if (e->RNum) {
    e->Ind = code;
    vorn_copy_ind_to_user(e, data, length);
    e->complete = COMPLETE_PHASE2;
    trace_ind(user, "N", code, ch, 2);
    e->callback(e);
  } else {
    trace_ind(user, "N", code, ch, 1);
  }
  return RNR_TAKEN;
}

int net_usr_delivery_ind_w_rnr(vorn_kova_usr_entity* user, const vorn_kova_ipc* message) {
  vorn_u8 code = 0;
  vorn_u16 ch = 0;
  const vorn_u8* data = nullptr;
  int length = net_xdi_get_current_ind(user->xdi, message, &code, &ch, &data);
  // A code of 0 means there is nothing to show; the result 0 then lets the caller acknowledge the
  // message.
  if (!code)
    return 0;
  DBG_TRC(("NetUsrInd: Ind:%02x, IndCh:%02x, length=%d", code, ch, length));
  user->last_net_ind = code;
  // Only RNR 1 counts as a refusal. A discarded indication, RNR 2, is acknowledged like one that
  // was taken, so it is not offered again.
  return exchange(user, code, ch, data, length) == RNR_NOT_READY;
}

/* Delivered: the indication is acknowledged; refused: NetXdi offers it again on the tick. */
static int deliver(vorn_u32 message, vorn_kova_usr_entity* user, vorn_kova_ipc* slot) {
  if (net_usr_delivery_ind_w_rnr(user, slot))
    return KOVA_DIVERT;
  if (user->last_net_ind == N_RESET_ACK)
    net_usr_clear_n_reset_pending(message, user);
  return KOVA_GO_ON;
}

int net_usr_deliver_or_refuse(vorn_u32 message, vorn_kova_usr_entity* user) {
  // The divert is turned into a refusal here and the row still goes on to its normal next state.
  if (deliver(message, user, user->net_current_ipc) == KOVA_DIVERT) {
    net_usr_nack_current_message(message, user);
    return KOVA_GO_ON;
  }
  return net_usr_ack_current_message(message, user);
}

int net_usr_deliver_saved_or_refuse(vorn_u32 message, vorn_kova_usr_entity* user) {
  // The slot stays saved during the client's callback; both answers below empty it.
  if (!user->net_saved_ind) {
    net_usr_exception_w_line(message, user, NET_USR_SITE_NO_SAVED_IND);
    return KOVA_GO_ON;
  }
  if (deliver(message, user, user->net_saved_ind) == KOVA_DIVERT)
    return net_usr_nack_net_message(message, user);
  return net_usr_ack_net_message(message, user);
}

int net_usr_read_xdi_channel_state(vorn_u32, vorn_kova_usr_entity* user) {
  int n = user->xdi ? net_xdi_read_active_channels(user->xdi, user->active_channels) : 0;
  // An empty list is a 0 in the first place, because the disconnect loop stops at the first zero
  // channel.
  if (!user->xdi)
    user->active_channels[0] = 0;
  user->active_l3 = n ? user->xdi->L3 : 0;
  DBG_TRC(("KOVA(%d) NetUsr read %d active channels [%p]", (int)user->adapter->logical_number, n, (void*)user));
  return KOVA_GO_ON;
}

int net_usr_send_simulated_disconnect(vorn_u32 message, vorn_kova_usr_entity* user) {
  static const vorn_u8 no_cause[1] = {0};
  // With channels 2, 5, 0 the client sees two disconnects. A refusal is recorded and the loop
  // moves on, without a second try.
  for (const vorn_u8* ch = user->active_channels; *ch; ch++) {
    DBG_TRC(("KOVA(%d) NetUsr simulate N_DISC for Ch:%02x [%p]", (int)user->adapter->logical_number, *ch,
             (void*)user));
    const vorn_u8* data = no_cause;
    int length = sizeof(no_cause);
    // Fax gets 36 bytes, the first 0x0B and the rest zero; other protocols get a single zero byte.
    // Both fit the look-ahead, so phase 1 shows them whole.
    if (user->active_l3 == NET_USR_FAX_L3) {
      local_t30_disc_info[0] = NET_USR_FAX_DISC_CODE;
      data = local_t30_disc_info;
      length = sizeof(local_t30_disc_info);
    }
    if (exchange(user, N_DISC, *ch, data, length) == RNR_NOT_READY)
      net_usr_exception_w_line(message, user, NET_USR_SITE_REFUSED_DISC);
  }
  return KOVA_GO_ON;
}
