/*
 * Carries out the steps and tests of a state machine for a watchdog entity, each taking the
 * message and the entity. Requests are built in the entity's req_data and sent to the card; the
 * indications that come back are copied from cur_ind_data into the member record the entity points
 * to. The tests compare that record with the adapter's settings to steer the machine. An entity
 * may have no member, so steps that use the record check for that first. Creation sends the ASSIGN
 * itself and takes the entity down again in the same call if it is not accepted.
 */
#include "sig_xdi_wathdog_actions.h"

#include <string.h>

#include "kova_member.h"
#include "kova_profile.h"
#include "kova_xdi_entity.h"
#include "listen_actions.h"
#include "vorn_dbg.h"

// These numbers are passed as the line argument of sig_xdi_exception_w_line. They are fixed by
// hand, so moving code about does not change what is reported for a site.
#define SIG_XDI_SITE_WATHDOG_NOT_ACCEPTED 2404
#define SIG_XDI_SITE_DEAD_WITHOUT_MEMBER 1123
#define SIG_XDI_SITE_REMOVED_WITHOUT_MEMBER 1139
#define SIG_XDI_ESC_STATUS 0x00
#define SIG_XDI_ESC_LAYER1 0x1C
#define SIG_XDI_LAYER1_CONTROL 0xFF

// The arrays have no closing NUL, so sizeof yields exactly the bytes that go into the ASSIGN: 4, 1
// and 6.
static const vorn_u8 wathdog_key[] = {'K', 'O', 'V', 'A'};
static const vorn_u8 wathdog_cai[] = {0xC0};
static const vorn_u8 wathdog_uid[] = {'K', 'o', 'v', 'a', '2', '0'};
/* Services a card that refuses S_SUPPORTED is taken to have: none. */
static const vorn_u8 no_supp_services[] = {CAI, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

// A request with nothing to say still carries one zero byte, so its length is 1 and not 0.
static int send_empty(vorn_kova_xdi_entity* object, vorn_u8 req) {
  object->req_data.data[0] = 0;
  object->req_data.length = 1;
  sig_xdi_send_card_request(object, req);
  return KOVA_GO_ON;
}

int sig_xdi_send_internal_law_req(vorn_u32, vorn_kova_xdi_entity* object) { return send_empty(object, LAW_REQ); }

int sig_xdi_send_get_supported_services(vorn_u32, vorn_kova_xdi_entity* object) {
  return send_empty(object, S_SUPPORTED);
}

int sig_xdi_send_internal_status_request(vorn_u32, vorn_kova_xdi_entity* object) {
  return send_empty(object, STATUS_REQ);
}

int sig_xdi_send_internal_layer1_fty_req(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_xdi_adapter* member = object->member;
  if (!member)
    return KOVA_GO_ON;
  // Remember the value being sent. sig_xdi_update_layer1_state later compares it with the
  // adapter's setting, which may have changed in the meantime.
  member->layer1_requested = object->adapter->layer1_requested;
  const vorn_u8 control[] = {SIG_XDI_LAYER1_CONTROL, member->layer1_requested};
  // Start from an empty list, as req_data still holds the previous request.
  object->req_data.length = 0;
  add_ie(&object->req_data, SIG_XDI_ESC_LAYER1, control, sizeof(control));
  sig_xdi_send_card_request(object, SIG_CTRL);
  return KOVA_GO_ON;
}

int sig_xdi_update_layer1_state(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_xdi_adapter* member = object->member;
  // The sent value counts as current only if the adapter still wants it. If 2 was sent and the
  // adapter still asks for 2, current becomes 2. If the adapter has moved on to 3, current becomes
  // 0, and sig_xdi_layer1_state_change_requested then reports a difference (3 against 0), so that
  // the new value can be sent.
  if (member)
    member->layer1_current =
        member->layer1_requested == object->adapter->layer1_requested ? member->layer1_requested : 0;
  return KOVA_GO_ON;
}

int sig_xdi_layer1_state_change_requested(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->member && object->adapter->layer1_requested != object->member->layer1_current;
}

static void store(vorn_kova_ie_list* list, const vorn_u8* data, int length) {
  memcpy(list->data, data, length);
  list->length = (vorn_u16)length;
}

int sig_xdi_store_law_profile_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_xdi_adapter* member = object->member;
  if (!member)
    return KOVA_GO_ON;
  vorn_kova_adapter* adapter = object->adapter;
  int length = object->cur_ind_length;
  // Compare before storing, because store() overwrites the old profile.
  int changed = vorn_mem_cmp(member->law_ind.data, member->law_ind.length, object->cur_ind_data, length) != 0;
  store(&member->law_ind, object->cur_ind_data, length);
  vorn_u32 channels;
  member->learned_features = profile2features(member->law_ind.data, member->law_ind.length, &channels,
                                              &member->cross_board_support, &member->cross_board_features);
  // A profile that yields no channel count leaves the member's earlier count in place.
  if (channels)
    member->channels = (vorn_u8)channels;
  // The merge comes after the member's features and channels have been refreshed, and it runs even
  // when the profile is the same as before.
  vorn_kova_merge_profile_features(adapter);
  // Polling brings the same profile again and again; only a different one is logged and marked for
  // notification.
  if (changed) {
    DBG_TRC(("LAW_PROFILE IND (features=%08x):", member->learned_features));
    DBG_BLK(((char*)member->law_ind.data, member->law_ind.length));
    adapter->profile_notification_pending = 1;
  }
  return KOVA_GO_ON;
}

static void store_supp_srv(vorn_kova_xdi_entity* object, const vorn_u8* data, int length) {
  vorn_kova_xdi_adapter* member = object->member;
  if (!member)
    return;
  // Has to be read before store() sets the length. Only the first answer is logged, so that
  // repeated polls do not fill the trace.
  int first = member->supp_srv_ind.length == 0;
  store(&member->supp_srv_ind, data, length);
  if (first) {
    DBG_TRC(("SUPP. SRV IND:"));
    DBG_BLK(((char*)member->supp_srv_ind.data, member->supp_srv_ind.length));
  }
}

int sig_xdi_store_supp_srv_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  store_supp_srv(object, object->cur_ind_data, object->cur_ind_length);
  return KOVA_GO_ON;
}

// Stores the 7-byte substitute in place of an answer: element code, length 4, four zero bytes and
// a final zero. The stored length is then no longer 0, so a real answer that arrives later is not
// logged as the first.
int sig_xdi_clear_supp_srv_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  store_supp_srv(object, no_supp_services, sizeof(no_supp_services));
  return KOVA_GO_ON;
}

const vorn_u8* sig_xdi_line_status_of_ind(vorn_kova_xdi_entity* object) {
  vorn_kova_parse_ie_ctxt found;
  // The order matters: found is read only after vorn_find_ie reports a hit. At least two content
  // bytes are required because sig_xdi_process_status_ind reads both status[0] and status[1].
  if (object->cur_ind != INFO_IND || !object->cur_ind_length ||
      !vorn_find_ie(object->cur_ind_data, object->cur_ind_length, SIG_XDI_ESC_STATUS, ESC, 0, &found) ||
      !found.content || found.content_length < 2)
    return nullptr;
  return found.content;
}

int sig_xdi_process_status_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  const vorn_u8* status = sig_xdi_line_status_of_ind(object);
  // An indication without a line status leaves both layer values as they were.
  if (!object->member || !status)
    return KOVA_GO_ON;
  object->member->layer1_status = status[0];
  object->member->layer2_status = status[1];
  return KOVA_GO_ON;
}

// True from the 1000th tick on: a counter of 999 gives 0, 1000 gives 1. DisableWatchdog holds the
// result at 0 however high the counter is.
int sig_xdi_wathdog_timeout(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->wathdog_counter >= KOVA_WATHDOG_TICKS && !object->adapter->DisableWatchdog;
}

int sig_xdi_adapter_enabled(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->member && !object->member->disabled;
}

// True if no other entity is left on the member: there is no member, the queue is empty, or this
// object is its sole entry. If the queue holds this object and one more, or just a different one,
// the result is 0.
int sig_xdi_last_xdi_entity(vorn_u32, vorn_kova_xdi_entity* object) {
  if (!object->member)
    return 1;
  vorn_q_link* head = vorn_q_get_head(&object->member->call_objects);
  return !head || (head == &object->link && !vorn_q_get_next(head));
}

// Common path for both kinds of removal. A dead member is logged as an error and has its request
// kept as rejection mark; an orderly removal is only logged. Without a member there is nothing to
// drop, and the site number reported tells which caller it was.
static int remove_member(vorn_u32 message, vorn_kova_xdi_entity* object, int dead) {
  vorn_kova_xdi_adapter* member = object->member;
  if (!member) {
    sig_xdi_exception_w_line(message, object,
                             dead ? SIG_XDI_SITE_DEAD_WITHOUT_MEMBER : SIG_XDI_SITE_REMOVED_WITHOUT_MEMBER);
    return KOVA_GO_ON;
  }
  if (dead) {
    DBG_ERR(("KOVA(%d) internal 'adapter removed' A(%d) SN:%d [%p]", number(object), (int)member->logical_number,
             (int)member->serial, (void*)object));
    // Set ahead of the drop below, which is given the same request; the member is not touched
    // after that call.
    member->rejection_mark = member->request;
  } else {
    DBG_LOG(("KOVA(%d) internal 'adapter removed' A(%d) SN:%d [%p]", number(object), (int)member->logical_number,
             (int)member->serial, (void*)object));
  }
  vorn_kova_drop_xdi_adapter(object->adapter, member->request);
  return KOVA_GO_ON;
}

int sig_xdi_issue_internal_adapter_removed(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return remove_member(message, object, 1);
}

int sig_xdi_issue_internal_adapter_removed_ok(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return remove_member(message, object, 0);
}

void sig_xdi_create_xdi_adapter_wathdog(vorn_kova_xdi_adapter* member) {
  vorn_kova_xdi_entity* object = vorn_kova_alloc_xdi_entity(member->adapter, member);
  if (!object) {
    DBG_ERR(("can not alloc xdi wathdog"));
    return;
  }
  // The machine gets its starting state before the timer runs and before the ASSIGN goes out.
  SigXdi_init_fsm(SXdiWathdogAssignP, object->sig_xdi, object);
  object->wathdog_active = 1;
  sig_xdi_start_timer(0, object);
  vorn_entity* e = &object->sig_e;
  e->Id = DSIG_ID;
  e->wide_id_high = 0;
  vorn_kova_ie_list* list = &object->req_data;
  list->length = 0;
  add_ie(list, KEY, wathdog_key, sizeof(wathdog_key));
  add_ie(list, CAI, wathdog_cai, sizeof(wathdog_cai));
  add_ie(list, UID, wathdog_uid, sizeof(wathdog_uid));
  sig_xdi_send_card_request(object, ASSIGN);
  // Acceptance is tested as soon as the send returns. On success the entity stays, with its timer
  // running.
  if (sig_xdi_assign_req_accepted(0, object))
    return;
  sig_xdi_exception_w_line(0, object, SIG_XDI_SITE_WATHDOG_NOT_ACCEPTED);
  sig_xdi_stop_timer(0, object);
  sig_xdi_error_info(0, object);
  // Takes the dead path of remove_member, so the member is dropped with its rejection mark set. It
  // needs object->member and therefore comes before the entity itself is cleaned up.
  sig_xdi_issue_internal_adapter_removed(0, object);
  sig_xdi_move_to_cleanup_list(0, object);
  sig_xdi_delete(0, object);
  SigXdi_init_fsm(SigXdiDeleted, object->sig_xdi, object);
}
