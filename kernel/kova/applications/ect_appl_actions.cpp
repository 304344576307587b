/* EctAppl's requests, the answers it keeps and its guards. Every request goes through the
 * virtual adapter's own request entry, as a client's would. */
#include "ect_appl_actions.h"

#include <string.h>

#include "appl_request.h"
#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

/* KEY "+ECT", a calling number, CAI, and in codeset 6 an LLI asking for wide ids and profile
 * notifications. */
static const vorn_u8 sigparms_wide_id[] = {0x2C, 0x04, '+', 'E', 'C', 'T', 0x6C, 0x01, 0xFD, 0x10, 0x01,
                                           0xC0, 0x96, 0x01, 0x02, 0x00, 0x00, 0x19, 0x02, 0x02, 0x06, 0x00};
// Each element is a code byte, a length byte and that many bytes of contents; the closing 0x00
// ends the list. Changing the text means changing the 0x04 before it too.
static const vorn_u8 resources_data[] = {0x10, 0x01, 0x14, 0x2D, 0x04, '+', 'E', 'C', 'T', 0x00};
// Ten bytes are written out and the language zeroes the other eleven; sizeof sends all 21, so the
// array bound is part of the message.
static const vorn_u8 set_bri_mixer_coefficients[21] = {0x18, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80};
static const vorn_u8 set_pri_mixer_coefficients[] = {0x19, 0x00, 0x00};
// A request without elements still carries the byte that ends the list.
static const vorn_u8 retrieve_data[] = {0x00};
static const vorn_u8 hangup_data[] = {0x00};

#define ECT_RETRIEVE 35
#define ECT_IND_RETRIEVE_ACK 37
#define ECT_IND_RETRIEVE_REJ 39
#define ECT_LI_QUERY 0x1C
#define ECT_LI_ACTIVATE 0x1D
// The copy of an endpoint reads bytes 0 to 12 of the answer, so this minimum also keeps that read
// inside the data.
#define ECT_ENDPOINT_ANSWER_MIN 17

/* ---- requests ---- */

static void send(ect_party* party, vorn_entity* e, vorn_u8 code, const vorn_u8* data, int length) {
  // The request storage belongs to the party, so its sig and net entities share it. The two
  // parties have separate storage, which lets for_both issue two requests in a row.
  vorn_kova_appl_request(party->application->adapter, e, &party->req_descr, &party->req, code, data, length);
}

// The outcome of the requests is not known here: the row goes on, and the return codes come back
// later through the entity callbacks.
static int for_both(ect_appl* application, void (*request)(ect_party* party)) {
  request(&application->party[ECT_INITIATOR]);
  request(&application->party[ECT_PEER]);
  return KOVA_GO_ON;
}

// Outside an entity callback there is no current party; then nothing is sent and the row still
// goes on.
static int for_current(ect_appl* application, void (*request)(ect_party* party)) {
  if (application->current)
    request(application->current);
  return KOVA_GO_ON;
}

// Addresses the party that is not calling back, for instance to take down the second entity when
// the first one's answer calls for it.
static int for_peer(ect_appl* application, void (*request)(ect_party* party)) {
  if (application->current)
    request(ect_appl_other(application->current));
  return KOVA_GO_ON;
}

static void sig_assign(ect_party* party) {
  // ASSIGN is addressed to the signalling id, so the id has to be set before the request goes out.
  party->sig.e.Id = DSIG_ID;
  send(party, &party->sig.e, ASSIGN, sigparms_wide_id, sizeof(sigparms_wide_id));
}

static void net_assign(ect_party* party) {
  // The network entity is tied to its signalling entity by that entity's id, so the signalling
  // assign must have succeeded first. The id goes low byte first: 0x0123 becomes 0x23, 0x01.
  vorn_u16 wide = vorn_entity_id(&party->sig.e);
  const vorn_u8 data[] = {CAI, 0x02, (vorn_u8)wide, (vorn_u8)(wide >> 8), LLI, 0x01, 0x31, LLC, 0x02, 0x02, 0x04, 0x00};
  party->net.e.Id = NL_ID;
  send(party, &party->net.e, ASSIGN, data, sizeof(data));
}

static void sig_remove(ect_party* party) { send(party, &party->sig.e, REMOVE, nullptr, 0); }
static void net_remove(ect_party* party) { send(party, &party->net.e, REMOVE, nullptr, 0); }
static void resources(ect_party* party) { send(party, &party->sig.e, RESOURCES, resources_data, sizeof(resources_data)); }
static void retrieve(ect_party* party) { send(party, &party->sig.e, ECT_RETRIEVE, retrieve_data, sizeof(retrieve_data)); }
static void hangup(ect_party* party) { send(party, &party->sig.e, HANGUP, hangup_data, sizeof(hangup_data)); }

/* A basic-rate member interconnects on port 0, a primary-rate one on the call's B channel. */
static int basic_rate(const ect_party* party) {
  // Without a call object or a member the answer is 0, so such a party is handled as primary rate
  // by mixer().
  const vorn_kova_xdi_adapter* member = party->xdi ? party->xdi->member : nullptr;
  return member && member->channels <= 2;
}

static vorn_u16 li_port(const ect_party* party) {
  // With 2 channels the port is 0 whatever the B channel; with 30 channels and B channel 5 it is
  // 5. The test of xdi also guards the read of b_channel.
  return basic_rate(party) || !party->xdi ? 0 : party->xdi->b_channel;
}

static void li_query(ect_party* party) {
  vorn_u16 port = li_port(party);
  // Port 5 gives 1C 05 00. The answer starts with the same code, which is how
  // ect_appl_save_li_endpoint_info recognises it.
  const vorn_u8 data[] = {ECT_LI_QUERY, (vorn_u8)port, (vorn_u8)(port >> 8)};
  send(party, &party->net.e, N_UDATA, data, sizeof(data));
}

static void li_activate(ect_party* party) {
  vorn_u16 port = li_port(party);
  // 17 bytes: the code at 0, the endpoint at 1 to 12, the port at 13 and 14 low byte first, then
  // 0x80 and 0x00.
  vorn_u8 data[4 + ECT_LI_ENDPOINT_SIZE + 1];
  data[0] = ECT_LI_ACTIVATE;
  // Each side is given the other side's endpoint, which is what joins them. Both endpoints must
  // have been saved before this runs, or a party would be sent one that was not filled in.
  memcpy(data + 1, ect_appl_other(party)->endpoint, ECT_LI_ENDPOINT_SIZE);
  data[1 + ECT_LI_ENDPOINT_SIZE] = (vorn_u8)port;
  data[2 + ECT_LI_ENDPOINT_SIZE] = (vorn_u8)(port >> 8);
  data[3 + ECT_LI_ENDPOINT_SIZE] = 0x80;
  data[4 + ECT_LI_ENDPOINT_SIZE] = 0x00;
  send(party, &party->net.e, N_UDATA, data, sizeof(data));
}

static void mixer(ect_party* party) {
  if (basic_rate(party))
    send(party, &party->net.e, N_UDATA, set_bri_mixer_coefficients, sizeof(set_bri_mixer_coefficients));
  else
    send(party, &party->net.e, N_UDATA, set_pri_mixer_coefficients, sizeof(set_pri_mixer_coefficients));
}

int ect_appl_send_sig_assign(vorn_u32, ect_appl* a) { return for_both(a, sig_assign); }
int ect_appl_net_assign(vorn_u32, ect_appl* a) { return for_both(a, net_assign); }
int ect_appl_sig_remove(vorn_u32, ect_appl* a) { return for_both(a, sig_remove); }
int ect_appl_net_remove(vorn_u32, ect_appl* a) { return for_both(a, net_remove); }
int ect_appl_change_resources(vorn_u32, ect_appl* a) { return for_both(a, resources); }
int ect_appl_send_disconnect(vorn_u32, ect_appl* a) { return for_both(a, hangup); }
int ech_appl_get_line_interconnect_endpoints(vorn_u32, ect_appl* a) { return for_both(a, li_query); }
int ect_appl_activate_li(vorn_u32, ect_appl* a) { return for_both(a, li_activate); }
int ect_appl_send_set_mixer_coefficients(vorn_u32, ect_appl* a) { return for_both(a, mixer); }
int ect_appl_send_net_remove_to_current_instance(vorn_u32, ect_appl* a) { return for_current(a, net_remove); }
int ect_appl_send_sig_remove_to_current_instance(vorn_u32, ect_appl* a) { return for_current(a, sig_remove); }
int ect_appl_send_net_remove_to_peer_instance(vorn_u32, ect_appl* a) { return for_peer(a, net_remove); }
int ect_appl_send_sig_remove_to_peer_instance(vorn_u32, ect_appl* a) { return for_peer(a, sig_remove); }

// Gives exactly 0 or 1, which ect_appl_one_call_held relies on when it compares two results. A
// party without a call object counts as not held.
static int held(const ect_party* party) { return party->xdi && party->xdi->held; }

int ect_appl_change_resources_for_active_sig_xdi(vorn_u32 message, ect_appl* a) {
  // The initiator is looked at first and the search stops at the first call not held, so at most
  // one RESOURCES request goes out.
  for (ect_party& party : a->party)
    if (!held(&party)) {
      resources(&party);
      return KOVA_GO_ON;
    }
  // Reached when both calls are held; the value of the exception call decides how the row
  // continues.
  return ect_appl_exception_w_line(message, a, ECT_SITE_NO_ACTIVE_CALL);
}

int ect_appl_send_retrieve_to_sig_xdi(vorn_u32, ect_appl* a) {
  // With both calls held only the initiator's is retrieved; with none held nothing is sent and the
  // row goes on.
  for (ect_party& party : a->party)
    if (held(&party)) {
      retrieve(&party);
      break;
    }
  return KOVA_GO_ON;
}

int ect_appl_change_resources_for_retrieved_sig_xdi(vorn_u32 message, ect_appl* a) {
  // Goes by the recorded acknowledgement, not by the held flag, so ect_appl_mark_retrieve must
  // have run before.
  for (ect_party& party : a->party)
    if (party.retrieve_ack) {
      resources(&party);
      return KOVA_GO_ON;
    }
  return ect_appl_exception_w_line(message, a, ECT_SITE_NO_RETRIEVED_CALL);
}

/* The user-side entities the core made for the application's signalling entities take the two
 * calls over, as if they had placed them. */
int ect_appl_move_sig_usr_to_connected_state(vorn_u32 message, ect_appl* a) {
  for (ect_party& party : a->party) {
    // The lookup goes by the signalling entity, so its assign must be complete.
    vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(a->adapter, &party.sig.e);
    if (!user || !user->sig_usr) {
      ect_appl_exception_w_line(message, a, ECT_SITE_NO_USER_ENTITY);
      // One party without a user entity is recorded, but the other one is still moved.
      continue;
    }
    // Call and user entity are linked in both directions, and the ownership flag is set, before
    // the SigUsr machine is stepped, so the step finds them in place.
    user->xdi = party.xdi;
    if (party.xdi)
      party.xdi->owner = user;
    user->transfer_owned = 1;
    vorn_kova_fsm_step(a->adapter, &SigUsr_ops, user->sig_usr, SIG_USR_MOVE_TO_CONNECTED, "EctSigUsr", user, 1, 1);
  }
  return KOVA_GO_ON;
}

/* ---- answers ---- */

int ect_appl_save_li_endpoint_info(vorn_u32 message, ect_appl* a) {
  ect_party* party = a->current;
  if (!party)
    return KOVA_GO_ON;
  // The length is tested first, so data[0] is not read from an empty indication. A 10-byte answer
  // is recorded with site 321, a 20-byte one with another code with site 326.
  if (a->length < ECT_ENDPOINT_ANSWER_MIN || a->data[0] != ECT_LI_QUERY) {
    if (myDriverDebugHandle.mask & DBG_MASK_BLK)
      DBG_BLK(((const char*)a->data, a->length));
    return ect_appl_exception_w_line(message, a,
                                     a->length < ECT_ENDPOINT_ANSWER_MIN ? ECT_SITE_SHORT_ENDPOINT : ECT_SITE_WRONG_ENDPOINT);
  }
  memcpy(party->endpoint, a->data + 1, ECT_LI_ENDPOINT_SIZE);
  // Set after the copy; ect_appl_need_both_endpoints waits for this flag on both parties.
  party->endpoint_received = 1;
  return KOVA_GO_ON;
}

int ect_appl_set_li_return_code(vorn_u32 message, ect_appl* a) {
  // Indications other than an activation answer are passed over without an exception, as the row
  // may also see unrelated data.
  if (!a->current || a->length < 3 || a->data[0] != ECT_LI_ACTIVATE)
    return KOVA_GO_ON;
  // Marks that the answer came, not that it was good: 1D 00 01 sets the flag, records an exception
  // and lets the row go on.
  a->current->li_result = 1;
  if (a->data[1] | a->data[2])
    ect_appl_exception_w_line(message, a, ECT_SITE_LI_RESULT);
  return KOVA_GO_ON;
}

int ect_appl_set_mixer_return_code(vorn_u32, ect_appl* a) {
  // The contents of the indication are not examined; its arrival counts as the result.
  if (a->current)
    a->current->mixer_result = 1;
  return KOVA_GO_ON;
}

int ect_appl_mark_retrieve(vorn_u32, ect_appl* a) {
  // Does not check the indication itself; ect_appl_retrieve_acknowledged is the guard that does.
  if (a->current)
    a->current->retrieve_ack = 1;
  return KOVA_GO_ON;
}

/* ---- flags ---- */

int ect_appl_disable(vorn_u32, ect_appl* a) {
  a->indications_off = 1;
  return KOVA_GO_ON;
}

int ect_appl_set_idle(vorn_u32, ect_appl* a) {
  a->idle = 1;
  return KOVA_GO_ON;
}

int ect_appl_clear_idle(vorn_u32, ect_appl* a) {
  a->idle = 0;
  return KOVA_GO_ON;
}

int ect_appl_activate_vswitch(vorn_u32, ect_appl* a) {
  a->vswitch_active = 1;
  return KOVA_GO_ON;
}

int ect_appl_deactivate_vswitch(vorn_u32, ect_appl* a) {
  a->vswitch_active = 0;
  return KOVA_GO_ON;
}

int ect_appl_start_ect_request(vorn_u32, ect_appl* a) {
  ect_appl_send_ect_request(a);
  return KOVA_GO_ON;
}

int ect_appl_free(vorn_u32, ect_appl* a) {
  // Taken off the list first, so a walk of the adapter's applications no longer meets it. The free
  // is deferred because the machine running this action still uses the application. The link is
  // the first member, so its address is that of the whole block.
  vorn_q_remove(&a->adapter->ect_applications, &a->link);
  vorn_kova_defer_free(a->adapter, &a->link);
  return KOVA_GO_ON;
}

int ect_appl_exception(vorn_u32 message, ect_appl* a) { return ect_appl_exception_w_line(message, a, ECT_SITE_UNEXPECTED); }
/* The exception of a row that goes on after it. */
int ect_appl_note_exception(vorn_u32 message, ect_appl* a) {
  // The value of the exception is dropped on purpose, so that the row's later actions still run.
  ect_appl_exception(message, a);
  return KOVA_GO_ON;
}
int ect_appl_note_both_held(vorn_u32 message, ect_appl* a) {
  ect_appl_exception_w_line(message, a, ECT_SITE_BOTH_HELD);
  return KOVA_GO_ON;
}

/* ---- guards ---- */

int ect_appl_assign_ok(vorn_u32, ect_appl* a) { return a->current_rc == ASSIGN_OK; }
int ect_appl_assign_bad(vorn_u32, ect_appl* a) { return a->current_rc != ASSIGN_OK; }
// True for exactly one held call; none held and both held give 0.
int ect_appl_one_call_held(vorn_u32, ect_appl* a) { return held(&a->party[0]) != held(&a->party[1]); }
int ect_appl_both_calls_held(vorn_u32, ect_appl* a) { return held(&a->party[0]) && held(&a->party[1]); }
int ect_appl_assign_ok_one_held(vorn_u32 m, ect_appl* a) { return ect_appl_assign_ok(m, a) && ect_appl_one_call_held(m, a); }
int ect_appl_assign_ok_both_held(vorn_u32 m, ect_appl* a) { return ect_appl_assign_ok(m, a) && ect_appl_both_calls_held(m, a); }
int ect_appl_both_endpoints(vorn_u32, ect_appl* a) { return a->party[0].endpoint_received && a->party[1].endpoint_received; }
int ect_appl_both_li_results(vorn_u32, ect_appl* a) { return a->party[0].li_result && a->party[1].li_result; }
int ect_appl_both_mixer_results(vorn_u32, ect_appl* a) { return a->party[0].mixer_result && a->party[1].mixer_result; }
// Any indication other than 37 or 39 satisfies neither this guard nor the next.
int ect_appl_retrieve_acknowledged(vorn_u32, ect_appl* a) { return a->current_ind == ECT_IND_RETRIEVE_ACK; }
int ect_appl_retrieve_rejected(vorn_u32, ect_appl* a) { return a->current_ind == ECT_IND_RETRIEVE_REJ; }
int ect_appl_any_retrieve_acknowledged(vorn_u32, ect_appl* a) { return a->party[0].retrieve_ack || a->party[1].retrieve_ack; }
int ect_appl_is_disconnect_requested(vorn_u32, ect_appl* a) { return (int)a->disconnect_requested; }
int ect_appl_has_saved_request(vorn_u32, ect_appl* a) { return a->saved_request.length > 0; }

// The first party's answer finds the other flag at 0 and diverts; the second finds both set and
// goes on. The action that saves the answer must therefore come earlier in the row.
int ect_appl_need_both_endpoints(vorn_u32 m, ect_appl* a) { return ect_appl_both_endpoints(m, a) ? KOVA_GO_ON : KOVA_DIVERT; }
int ect_appl_need_both_li_results(vorn_u32 m, ect_appl* a) { return ect_appl_both_li_results(m, a) ? KOVA_GO_ON : KOVA_DIVERT; }
int ect_appl_need_both_mixer_results(vorn_u32 m, ect_appl* a) {
  return ect_appl_both_mixer_results(m, a) ? KOVA_GO_ON : KOVA_DIVERT;
}
